// The one queue of encoded packets of a recording: every encoder pushes, the writer thread
// takes everything at each wake-up. Unbounded by design: a slow disk makes the queue grow,
// it never drops a packet or stalls an encoder.
#pragma once

#include <memory>

#include "engine/writing/packet_pool.h"
#include "platform/wait.h"

namespace orvane {

using PacketList = IntrusiveList<PacketNode>;

class PacketQueue {
  public:
    // Creates the consumer's wake-up event; false when it cannot be created.
    bool CreateEvent();
    Event* WakeEvent() const { return event_.get(); }

    // Appends and wakes the consumer. Pushes before the consumer runs collapse into one
    // wake-up; the consumer always takes all.
    void Push(PacketNode* node);

    // Moves the whole queue, in push order, to the tail of `out`. False when it was empty.
    bool TakeAll(PacketList& out);

  private:
    SpinLock lock_;
    PacketList nodes_;
    std::unique_ptr<Event> event_;
};

}  // namespace orvane
