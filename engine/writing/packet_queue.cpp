/*
 * Passes encoded packets to the writer under a spin lock that is held only for pointer moves.
 */
#include "engine/writing/packet_queue.h"

namespace orvane {

bool PacketQueue::CreateEvent() {
    event_ = Event::Create(Event::Reset::Auto);
    return event_ != nullptr;
}

void PacketQueue::Push(PacketNode* node) {
    lock_.Lock();
    nodes_.PushBack(node);
    lock_.Unlock();
    // Signalled after the unlock, so the woken consumer need not spin on a lock still held here.
    if (event_)
        event_->Set();
}

bool PacketQueue::TakeAll(PacketList& out) {
    lock_.Lock();
    if (nodes_.Empty()) {
        lock_.Unlock();
        return false;
    }
    out.SpliceBack(nodes_);
    lock_.Unlock();
    return true;
}

}  // namespace orvane
