// orvane-engine-demo: records a few seconds of the test pattern with a tone into an MP4, to
// show the engine working on a machine without a screen or sound devices.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/capture.h"
#include "engine/test_pattern_video.h"
#include "engine/tone_audio.h"
#include "platform/wait.h"

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    std::string folder = argc > 1 ? argv[1] : ".";
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    std::string error;
    auto job = orvane::CCapture::Create(orvane::RecordMode::Desktop, folder, orvane::SystemClock(), &error);
    if (!job) {
        std::fprintf(stderr, "orvane-engine-demo: %s\n", error.c_str());
        return 1;
    }
    // Sound first: in files with pictures the audio stream is stream 0.
    if (!orvane::AddToneAudioStream(*job, orvane::ToneOptions{}, &error) ||
        !orvane::AddTestPatternVideoStream(*job, orvane::TestPatternOptions{}, &error)) {
        std::fprintf(stderr, "orvane-engine-demo: %s\n", error.c_str());
        return 1;
    }
    if (!job->Start()) {
        std::fprintf(stderr, "orvane-engine-demo: %s\n", job->LastError().c_str());
        return 1;
    }
    orvane::SleepMs(int64_t(seconds > 0 ? seconds : 5) * 1000);
    const std::string file = std::filesystem::absolute(job->FileName()).string();
    job.reset();  // the stop sequence finishes the file
    std::printf("%s\n", file.c_str());
    return 0;
}
