// Pooled AVPacket nodes. Encoders take a node per packet and the writer gives it back, so a
// recording in steady state allocates nothing; the pool reuses nodes first in, first out.
#pragma once

extern "C" {
#include <libavcodec/packet.h>
}

#include "engine/intrusive_list.h"
#include "engine/spin_lock.h"

namespace orvane {

struct PacketNode : ListLink {
    AVPacket packet;
};

class PacketPool {
  public:
    PacketPool() = default;
    PacketPool(const PacketPool&) = delete;
    PacketPool& operator=(const PacketPool&) = delete;
    // Frees the nodes it holds. The process-wide pool lives until the process ends.
    ~PacketPool();

    // The pool shared by every recording of the process.
    static PacketPool& Instance();

    // A node whose packet is zeroed (no buffer, all fields 0), or null when memory is
    // exhausted. The oldest released node is reused first.
    PacketNode* Acquire();

    // Gives a node back. The caller unrefs a packet that still holds data first.
    void Release(PacketNode* node);

  private:
    SpinLock lock_;
    IntrusiveList<PacketNode> free_;
};

}  // namespace orvane
