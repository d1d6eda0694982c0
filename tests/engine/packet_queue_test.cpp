/*
 * Checks the path of a packet node: acquired from a pool, filled, pushed on a queue, taken in a
 * batch as a list, popped and released back to the pool. The first tests run on one thread and pin
 * down order, reuse and the wake-up event; the last runs four producers against one consumer.
 * Nodes travel by pointer, and whoever pops one must release it.
 */
#include "engine/writing/packet_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orvane {
namespace {

TEST(PacketPool, ReusesNodesFirstInFirstOutWithZeroedPackets) {
    PacketPool pool;
    PacketNode* a = pool.Acquire();
    PacketNode* b = pool.Acquire();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    // These values must be gone when the node comes back, or a reused packet would carry an old
    // stamp or stream number.
    a->packet.pts = 42;
    a->packet.dts = 41;
    a->packet.duration = 7;
    a->packet.stream_index = 1;
    a->packet.size = 100;
    pool.Release(a);
    pool.Release(b);

    PacketNode* first = pool.Acquire();
    PacketNode* second = pool.Acquire();
    EXPECT_EQ(first, a);
    EXPECT_EQ(second, b);
    EXPECT_EQ(first->packet.pts, 0);
    EXPECT_EQ(first->packet.dts, 0);
    EXPECT_EQ(first->packet.duration, 0);
    EXPECT_EQ(first->packet.stream_index, 0);
    EXPECT_EQ(first->packet.size, 0);
    EXPECT_EQ(first->packet.data, nullptr);
    EXPECT_EQ(first->packet.buf, nullptr);
    pool.Release(first);
    pool.Release(second);
}

TEST(PacketQueue, TakeAllReturnsEverythingInPushOrderOrReportsEmpty) {
    PacketPool pool;
    PacketQueue queue;
    PacketList out;
    EXPECT_FALSE(queue.TakeAll(out));
    EXPECT_TRUE(out.Empty());

    std::vector<PacketNode*> pushed;
    for (int i = 0; i < 5; ++i) {
        PacketNode* node = pool.Acquire();
        node->packet.pts = i;
        pushed.push_back(node);
        queue.Push(node);
    }
    ASSERT_TRUE(queue.TakeAll(out));
    std::vector<PacketNode*> taken;
    while (PacketNode* node = out.PopFront())
        taken.push_back(node);
    // Pointers are compared, so the very nodes pushed must come out, in the same order.
    EXPECT_EQ(taken, pushed);
    EXPECT_FALSE(queue.TakeAll(out)) << "the queue must be empty after TakeAll";
    for (PacketNode* node : taken)
        pool.Release(node);
}

TEST(PacketQueue, TenPushesBeforeTheConsumerWakesGiveOneWakeUpWithAllTen) {
    PacketPool pool;
    PacketQueue queue;
    ASSERT_TRUE(queue.CreateEvent());
    for (int i = 0; i < 10; ++i)
        queue.Push(pool.Acquire());

    // A timeout of 0 only polls. The first wait uses up the signal, so the second finds none
    // although ten nodes are still queued; a consumer must therefore drain everything at each
    // wake-up.
    EXPECT_TRUE(WaitOne(*queue.WakeEvent(), 0));
    EXPECT_FALSE(WaitOne(*queue.WakeEvent(), 0)) << "ten pushes must collapse into one wake-up";
    PacketList out;
    ASSERT_TRUE(queue.TakeAll(out));
    int count = 0;
    while (PacketNode* node = out.PopFront()) {
        ++count;
        pool.Release(node);
    }
    EXPECT_EQ(count, 10);
}

// Several encoders push while the writer takes: nothing is lost, and each producer's
// packets arrive in the order it pushed them.
TEST(PacketQueue, ManyProducersOneConsumerLoseNothingAndKeepEachProducersOrder) {
    constexpr int kProducers = 4, kPerProducer = 20'000;
    PacketPool& pool = PacketPool::Instance();
    PacketQueue queue;
    ASSERT_TRUE(queue.CreateEvent());

    // These three are plain variables because only the consumer touches them while the threads
    // run; the main thread reads them after join, which makes the final values visible.
    std::vector<int64_t> nextExpected(kProducers, 0);
    bool ordered = true;
    long received = 0;
    std::thread consumer([&] {
        PacketList out;
        while (received < long(kProducers) * kPerProducer) {
            WaitOne(*queue.WakeEvent(), kInfinite);
            // A wake-up that finds the queue empty is not an error: the loop simply waits again
            // until all 80,000 packets are counted.
            if (!queue.TakeAll(out))
                continue;
            while (PacketNode* node = out.PopFront()) {
                const int p = node->packet.stream_index;
                if (node->packet.pts != nextExpected[p])
                    ordered = false;
                nextExpected[p] = node->packet.pts + 1;
                ++received;
                // Releasing here while the producers acquire also exercises the pool across
                // threads.
                pool.Release(node);
            }
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                PacketNode* node = pool.Acquire();
                node->packet.stream_index = p;
                node->packet.pts = i;
                queue.Push(node);
            }
        });
    }
    for (auto& t : producers)
        t.join();
    consumer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(received, long(kProducers) * kPerProducer);
    // Stamps run from 0 to 19,999, so a complete, ordered run leaves 20,000 as the next one
    // expected.
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(nextExpected[p], kPerProducer);
}

}  // namespace
}  // namespace orvane
