#include "engine/writing/packet_pool.h"

#include <cstring>
#include <new>

namespace orvane {

namespace {

void ResetPacket(PacketNode* node) {
    std::memset(&node->packet, 0, sizeof node->packet);
}

}  // namespace

PacketPool::~PacketPool() {
    while (PacketNode* node = free_.PopFront())
        delete node;
}

PacketPool& PacketPool::Instance() {
    // Never destroyed: encoders of a recording that outlives static destruction (a crash
    // path, a detached report thread) must still find their pool.
    static PacketPool* pool = new PacketPool;
    return *pool;
}

PacketNode* PacketPool::Acquire() {
    lock_.Lock();
    PacketNode* node = free_.PopFront();
    lock_.Unlock();
    if (!node) {
        node = new (std::nothrow) PacketNode;
        if (!node)
            return nullptr;
    }
    ResetPacket(node);
    return node;
}

void PacketPool::Release(PacketNode* node) {
    lock_.Lock();
    free_.PushBack(node);
    lock_.Unlock();
}

}  // namespace orvane
