// The encoder a picture source talks to: libavcodec's send/receive pair, plus which blocks of
// each picture changed, for an encoder that can use that.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace orvane {

class ChangedBlocks;

class PictureEncoder {
  public:
    virtual ~PictureEncoder() = default;
    // Sends a stamped picture; null sends the end of the stream. `changed` lists the blocks
    // that differ from the picture sent before, or is null when that is not known.
    // avcodec_send_frame's results.
    virtual int Send(const AVFrame* picture, const ChangedBlocks* changed) = 0;
    // avcodec_receive_packet's results: 0, AVERROR(EAGAIN), AVERROR_EOF or an error.
    virtual int Receive(AVPacket* packet) = 0;
    // Sends the end of the stream for a recording stopped at `stopPts`, and returns where the
    // stream's last picture is to end: the stop itself unless the encoder keeps its pictures
    // on a grid of its own.
    virtual int64_t EndStream(int64_t stopPts) {
        Send(nullptr, nullptr);
        return stopPts;
    }
};

// An opened libavcodec encoder, which the caller keeps alive; pictures are uploaded first
// when it takes them in GPU memory. It has no use for the changed blocks.
std::unique_ptr<PictureEncoder> WrapCodecEncoder(AVCodecContext* codec);

}  // namespace orvane
