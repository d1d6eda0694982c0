/*
 * Reads facts back out of a recorded media file so that they can be measured: its pictures with
 * their times, a number drawn into a picture as black and white blocks, its sound with a clock,
 * and the encoder options stored in its video. Pictures and sound come through a shared decode
 * loop that calls back for each frame, while the options are read from the undecoded packets.
 * CropPicture and ReadPictureCode work on a frame such as ForEachPicture hands out.
 */
#include "bench/media_probe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "engine/sources/test_pattern_video.h"
#include "tests/support/media_decode.h"

namespace orvane::bench {

bool ForEachPicture(const std::string& path,
                    const std::function<bool(const AVFrame& picture, double seconds)>& onPicture) {
    // Analysing a minute of 1080p goes twice as fast on both cores.
    return test::DecodeBestStream(
        path, AVMEDIA_TYPE_VIDEO, 0, [](AVCodecContext*) {},
        [&](AVFrame* frame, AVRational tb) {
            return onPicture(*frame, test::FrameSeconds(frame, tb));
        });
}

// The start is rounded down to even, then moved back so that the crop fits: x = 1901 with a width
// of 64 in a 1920-wide picture becomes 1900, then 1856. Halved chroma planes need an even start to
// line up with the luma, which the clamp keeps when picture and crop sizes are even.
test::DecodedPicture CropPicture(const AVFrame& picture, double seconds, int x, int y, int width,
                                 int height) {
    test::DecodedPicture crop;
    crop.seconds = seconds;
    x = std::clamp(x & ~1, 0, std::max(0, picture.width - width));
    y = std::clamp(y & ~1, 0, std::max(0, picture.height - height));
    width = std::min(width, picture.width);
    height = std::min(height, picture.height);
    crop.width = width;
    crop.height = height;
    // Filled before the format is checked, so an early return still gives a buffer that matches
    // width and height, all zero.
    crop.bgra.assign(size_t(width) * height * 4, 0);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(picture.format));
    // Planar 8-bit formats (what H.264 decodes to) are cropped by moving the plane pointers;
    // only the crop is converted.
    if (!desc || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) || desc->comp[0].depth != 8)
        return crop;
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    // Components 1 and 2 are chroma and may be subsampled. In YUV 4:2:0, a crop at (100, 50)
    // starts at (100, 50) in the luma plane but at (50, 25) in both chroma planes.
    for (int i = 0; i < desc->nb_components && i < 4; ++i) {
        const int plane = desc->comp[i].plane;
        const bool chroma = i == 1 || i == 2;
        const int px = chroma ? x >> desc->log2_chroma_w : x;
        const int py = chroma ? y >> desc->log2_chroma_h : y;
        planes[plane] = picture.data[plane] + size_t(py) * picture.linesize[plane] + px;
        strides[plane] = picture.linesize[plane];
    }
    SwsContext* sws = sws_getContext(width, height, AVPixelFormat(picture.format), width, height,
                                     AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws)
        return crop;
    uint8_t* out[1] = {crop.bgra.data()};
    const int outStride[1] = {width * 4};
    sws_scale(sws, planes, strides, 0, height, out, outStride);
    sws_freeContext(sws);
    return crop;
}

// The leftmost block is the highest bit: white, black, white at the right end adds 5. The picture
// must have 8-bit luma in plane 0 and be large enough to hold all the blocks, as no bounds are
// checked.
uint32_t ReadPictureCode(const AVFrame& picture) {
    uint32_t number = 0;
    for (int bit = 0; bit < kCodeBits; ++bit) {
        // The middle of each block; blocks are black or white, so luma alone decides.
        const int x = bit * kCodeBlock + kCodeBlock / 2, y = kCodeBlock / 2;
        number = (number << 1) | (picture.data[0][y * picture.linesize[0] + x] > 128 ? 1 : 0);
    }
    return number;
}

// Counts on from the last anchor at or before the sample. At 48000 Hz with anchors (0, 0.0) and
// (1024, 0.5), sample 1504 is at 0.5 + 480 / 48000 = 0.51 s.
double TimedSound::SecondsAt(size_t sampleIndex) const {
    if (anchors.empty() || sound.rate <= 0)
        return sound.rate > 0 ? double(sampleIndex) / sound.rate : 0;
    auto it =
        std::upper_bound(anchors.begin(), anchors.end(), sampleIndex,
                         [](size_t i, const std::pair<size_t, double>& a) { return i < a.first; });
    if (it != anchors.begin())
        --it;
    return it->second + (double(sampleIndex) - double(it->first)) / sound.rate;
}

TimedSound DecodeTimedSound(const std::string& path) {
    TimedSound timed;
    test::DecodedSound& sound = timed.sound;
    test::MonoMixdown mono;
    test::DecodeBestStream(
        path, AVMEDIA_TYPE_AUDIO, 0,
        [&](AVCodecContext* decoder) {
            sound.rate = decoder->sample_rate;
            mono.Open(decoder);
        },
        [&](AVFrame* frame, AVRational tb) {
            const size_t at = sound.samples.size();
            const double seconds = test::FrameSeconds(frame, tb);
            // Compared before this frame's own anchor is added; afterwards SecondsAt would find
            // that anchor and the jump would always be zero.
            if (!timed.anchors.empty()) {
                const double expected = timed.SecondsAt(at);
                timed.maxJumpSeconds =
                    std::max(timed.maxJumpSeconds, std::fabs(seconds - expected));
            }
            timed.anchors.emplace_back(at, seconds);
            mono.Append(*frame, sound.samples);
            return true;
        });
    return timed;
}

std::string ReadX264Settings(const std::string& path) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return {};
    std::string settings;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVPacket* packet = av_packet_alloc();
        // x264 puts its options into an SEI message of the first picture.
        bool firstSeen = false;
        while (index >= 0 && !firstSeen && av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == index) {
                firstSeen = true;
                const std::string_view data(reinterpret_cast<const char*>(packet->data),
                                            size_t(packet->size));
                const size_t at = data.find("options: ");
                if (at != std::string_view::npos) {
                    const size_t from = at + std::strlen("options: ");
                    // Without a closing zero byte, find gives npos and the text runs to the
                    // packet's end.
                    const size_t end = std::min(data.find('\0', from), data.size());
                    settings.assign(data.substr(from, end - from));
                }
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&input);
    return settings;
}

}  // namespace orvane::bench
