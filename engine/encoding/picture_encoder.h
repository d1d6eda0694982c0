// The encoder a picture source talks to: libavcodec's send/receive pair, plus which blocks of
// each picture changed, for an encoder that can use that.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace orvane {

class ChangedBlocks;
namespace h264 {
struct Yuv420View;
}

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
    // Whether every picture sent is ready for Receive as soon as Send returns.
    virtual bool GivesPicturesAtOnce() const { return false; }
    // For a caller that writes pictures of its own against the stream's reference picture:
    // from now on the encoder keeps what a decoder holds as its reference after the last
    // picture the encoder gave out. False where it cannot.
    virtual bool KeepDecodedReference() { return false; }
    // That picture, whole macroblocks of it, until the next Send; null before the first.
    virtual const h264::Yuv420View* DecodedReference() const { return nullptr; }
};

// An opened libavcodec encoder, which the caller keeps alive; pictures are uploaded first
// when it takes them in GPU memory. It has no use for the changed blocks.
std::unique_ptr<PictureEncoder> WrapCodecEncoder(AVCodecContext* codec);

}  // namespace orvane
