#include <gtest/gtest.h>

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "tests/support/device_env.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Encoders describe themselves at length; tests want FFmpeg's errors only.
    av_log_set_level(AV_LOG_ERROR);
    if (!orvane::test::LoadDeviceEnvironment()) {
        std::fprintf(stderr, "cannot read the virtual devices' environment file\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
