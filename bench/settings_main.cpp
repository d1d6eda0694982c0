// orvane-bench-settings: the encoder settings orvane-record ends up with for a frame rate and
// quality, read back from the opened encoder, so that the peer's command is built from what we
// really use rather than from a copy of our formulas.
//
//   orvane-bench-settings [--fps N] [--video-quality Q] [--audio-quality Q] [--size WxH]
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "engine/encoding/audio_format.h"
#include "engine/sources/desktop_stream.h"
#include "engine/encoding/video_encoder.h"

namespace {

std::string OptionText(void* object, const char* name) {
    uint8_t* value = nullptr;
    if (av_opt_get(object, name, 0, &value) < 0 || !value)
        return "";
    std::string text(reinterpret_cast<char*>(value));
    av_free(value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    int fps = 30, videoQuality = 55, audioQuality = 50, width = 1920, height = 1080;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--fps")
            fps = std::atoi(argv[i + 1]);
        else if (a == "--video-quality")
            videoQuality = std::atoi(argv[i + 1]);
        else if (a == "--audio-quality")
            audioQuality = std::atoi(argv[i + 1]);
        else if (a == "--size")
            std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        else {
            std::fprintf(stderr, "orvane-bench-settings: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    // As cli/main.cpp and AddDesktopVideoStream set up a desktop recording.
    const orvane::DesktopVideoOptions defaults;
    std::string why;
    orvane::CodecContextPtr codec = orvane::OpenVideoEncoder(
        av_guess_format("mp4", nullptr, nullptr), orvane::QpFromSlider(videoQuality),
        &defaults.bitrates, fps, width, height, &why);
    if (!codec) {
        std::fprintf(stderr, "orvane-bench-settings: %s\n", why.c_str());
        return 1;
    }
    AVCodecContext* c = codec.get();
    // A desktop recording's sound is MP3; sound alone goes into an M4A as AC-3.
    const char* audioEncoder = "libmp3lame";
    const char* m4aEncoder = "ac3";
    std::printf(
        "{\"qp\": %d, \"encoder\": \"%s\", \"preset\": \"%s\", \"crf\": \"%s\", \"profile\": "
        "\"%s\", "
        "\"pix_fmt\": \"%s\", \"gop\": %d, \"max_b_frames\": %d, \"threads\": %d, "
        "\"audio_encoder\": \"%s\", \"audio_bit_rate\": %lld, \"m4a_audio_encoder\": \"%s\", "
        "\"m4a_audio_bit_rate\": %lld}\n",
        orvane::QpFromSlider(videoQuality), c->codec->name,
        OptionText(c->priv_data, "preset").c_str(), OptionText(c->priv_data, "crf").c_str(),
        OptionText(c->priv_data, "profile").c_str(), av_get_pix_fmt_name(c->pix_fmt), c->gop_size,
        c->max_b_frames, c->thread_count, audioEncoder,
        (long long)orvane::AudioBitRate(audioEncoder, audioQuality), m4aEncoder,
        (long long)orvane::AudioBitRate(m4aEncoder, audioQuality));
    return 0;
}
