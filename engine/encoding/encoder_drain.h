// Moving packets from an encoder into the recording's queue, in the two ways the engine
// needs: as they come (sound), or each held back until its successor exists (pictures).
#pragma once

#include <cstdint>

#include "engine/capture_stream.h"

namespace orvane {

struct PacketNode;
class PictureEncoder;

// Pushes every packet the encoder has ready, converted from the encoder's time base to the
// stream's. False when no node could be had or the encoder failed; EAGAIN and end of stream
// are success.
bool DrainEncoder(CaptureStream& stream);

// For picture streams whose frames are stamped in the stream's own time base: a packet is
// queued only once the next one exists, so that its duration reaches the next picture, and
// the last one is given a duration that ends exactly at the stop time. This is what makes a
// still screen cost one packet however long it stays still.
class HeldPacketDrain {
  public:
    HeldPacketDrain() = default;
    HeldPacketDrain(const HeldPacketDrain&) = delete;
    HeldPacketDrain& operator=(const HeldPacketDrain&) = delete;
    ~HeldPacketDrain();

    // Receives at most one packet that others depend on when `onePacket`, else all that are ready: from `encoder`,
    // or when null from the stream's own libavcodec encoder.
    bool Drain(CaptureStream& stream, bool onePacket, PictureEncoder* encoder = nullptr);
    // Queues the held packet with a duration up to `endPts` (stream units).
    void Finish(CaptureStream& stream, int64_t endPts);

  private:
    PacketNode* held_ = nullptr;
};

}  // namespace orvane
