#include "engine/ffmpeg_ptr.h"

extern "C" {
#include <libavutil/error.h>
}

namespace orvane {

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace orvane
