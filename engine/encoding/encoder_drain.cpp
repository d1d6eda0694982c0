#include "engine/encoding/encoder_drain.h"

#include "engine/capture.h"
#include "engine/writing/packet_pool.h"
#include "engine/encoding/picture_encoder.h"

namespace orvane {

namespace {

// Receives one packet into a fresh node. Null with `ok` true when the encoder has nothing
// ready (EAGAIN or end of stream), null with `ok` false on failure.
PacketNode* Receive(CaptureStream& s, PictureEncoder* encoder, bool& ok) {
    PacketPool& pool = PacketPool::Instance();
    PacketNode* node = pool.Acquire();
    if (!node) {
        ok = false;
        return nullptr;
    }
    const int rc = encoder ? encoder->Receive(&node->packet)
                           : avcodec_receive_packet(s.codec.get(), &node->packet);
    if (rc < 0) {
        pool.Release(node);
        ok = rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
        return nullptr;
    }
    node->packet.stream_index = s.stream->index;
    ok = true;
    return node;
}

}  // namespace

bool DrainEncoder(CaptureStream& s) {
    for (;;) {
        bool ok = false;
        PacketNode* node = Receive(s, nullptr, ok);
        if (!node)
            return ok;
        av_packet_rescale_ts(&node->packet, s.codec->time_base, s.stream->time_base);
        s.owner->Push(s, node);
    }
}

HeldPacketDrain::~HeldPacketDrain() {
    if (held_) {
        av_packet_unref(&held_->packet);
        PacketPool::Instance().Release(held_);
    }
}

bool HeldPacketDrain::Drain(CaptureStream& s, bool onePacket, PictureEncoder* encoder) {
    for (;;) {
        bool ok = false;
        PacketNode* node = Receive(s, encoder, ok);
        if (!node)
            return ok;
        if (held_) {
            held_->packet.duration = node->packet.pts - held_->packet.pts;
            s.owner->Push(s, held_);
        }
        held_ = node;
        // Pictures no other picture refers to (the fillers of a constant frame rate) come
        // beside the encoder's one picture, not instead of it.
        if (onePacket && !(node->packet.flags & AV_PKT_FLAG_DISPOSABLE))
            return true;
    }
}

void HeldPacketDrain::Finish(CaptureStream& s, int64_t endPts) {
    if (!held_)
        return;
    // A stop inside the last picture's own slot still gives it a visible duration.
    held_->packet.duration = endPts > held_->packet.pts ? endPts - held_->packet.pts : 1;
    s.owner->Push(s, held_);
    held_ = nullptr;
}

}  // namespace orvane
