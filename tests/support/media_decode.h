// The decoding loop under the read-back helpers of the tests and the benchmarks: the best
// stream of a kind, frame by frame, with its time base.
#pragma once

#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct SwrContext;

namespace orvane::test {

// Decodes the best stream of `type` (or stream `wanted` when it is one of that type): `onOpen`
// sees the opened decoder first, then `onFrame` each decoded frame with the stream's time base
// until it returns false. `threads` as for the decoder (0: as many as it likes). False when the
// file has no such stream.
bool DecodeBestStream(const std::string& path, AVMediaType type, int threads,
                      const std::function<void(AVCodecContext*)>& onOpen,
                      const std::function<bool(AVFrame*, AVRational)>& onFrame, int wanted = -1);

// A decoded frame's presentation time in seconds (0 when it has none).
double FrameSeconds(const AVFrame* frame, AVRational tb);

// Mixes decoded sound down to mono floats.
class MonoMixdown {
  public:
    MonoMixdown() = default;
    MonoMixdown(const MonoMixdown&) = delete;
    MonoMixdown& operator=(const MonoMixdown&) = delete;
    ~MonoMixdown();

    // For the decoder's format and rate; false when no converter can be made for it.
    bool Open(AVCodecContext* decoder);
    // Appends the frame's samples to `samples`.
    void Append(const AVFrame& frame, std::vector<float>& samples);

  private:
    SwrContext* swr_ = nullptr;
};

// Converts decoded sound to floats channel by channel, in the decoder's own layout.
class ChannelSplit {
  public:
    ChannelSplit() = default;
    ChannelSplit(const ChannelSplit&) = delete;
    ChannelSplit& operator=(const ChannelSplit&) = delete;
    ~ChannelSplit();

    // For the decoder's format, layout and rate; false when no converter can be made for it.
    bool Open(AVCodecContext* decoder);
    // Appends the frame's samples to `channels`, one vector per channel of the layout.
    void Append(const AVFrame& frame, std::vector<std::vector<float>>& channels);

  private:
    SwrContext* swr_ = nullptr;
};

}  // namespace orvane::test
