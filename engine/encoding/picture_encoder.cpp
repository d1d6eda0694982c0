/*
 * Adapts a borrowed libavcodec context to PictureEncoder: Send ignores the changed blocks and goes
 * through SendPicture, which uploads if needed, while Receive takes packets directly from the same
 * context, which is not freed here.
 */
#include "engine/encoding/picture_encoder.h"

#include "engine/encoding/hw_frames.h"

namespace orvane {

namespace {

class CodecEncoder final : public PictureEncoder {
  public:
    explicit CodecEncoder(AVCodecContext* codec) : codec_(codec) {}
    int Send(const AVFrame* picture, const ChangedBlocks*) override {
        return SendPicture(codec_, picture);
    }
    int Receive(AVPacket* packet) override { return avcodec_receive_packet(codec_, packet); }

  private:
    AVCodecContext* codec_;
};

}  // namespace

std::unique_ptr<PictureEncoder> WrapCodecEncoder(AVCodecContext* codec) {
    return std::make_unique<CodecEncoder>(codec);
}

}  // namespace orvane
