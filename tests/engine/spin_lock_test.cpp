#include "engine/spin_lock.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wait.h"
#include "tests/support/eventually.h"

namespace orvane {
namespace {

// Far more processor time than starting a thread and reaching a lock take, even under the
// sanitizers.
constexpr std::chrono::milliseconds kSpun{30};

TEST(SpinLock, KeepsEveryIncrementOfAPlainCounter) {
    SpinLock lock;
    long counter = 0;  // deliberately not atomic: the lock alone must protect it
    constexpr int kThreads = 4, kIncrements = 50'000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kIncrements; ++i) {
                std::lock_guard guard(lock);
                ++counter;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, long(kThreads) * kIncrements);
}

TEST(SharedSpinLock, ReadersShareTheLock) {
    SharedSpinLock lock;
    constexpr int kReaders = 4;
    std::atomic<int> inside{0};
    std::atomic<bool> allInside{false};
    // A lock that lets one reader in at a time would keep the others waiting for good: the
    // readers give up at a deadline, and the test fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            SharedLockGuard guard(lock);
            inside.fetch_add(1);
            // `inside` counts the readers holding the lock now: all of them only if they hold
            // it at the same time.
            while (!allInside.load() && std::chrono::steady_clock::now() < deadline) {
                if (inside.load() == kReaders)
                    allInside = true;
                else
                    YieldProcessor();
            }
            inside.fetch_sub(1);
        });
    }
    for (auto& t : readers)
        t.join();
    EXPECT_TRUE(allInside.load()) << "readers did not hold the lock together";
}

// The processor time a thread has used. A thread refused by a spin lock keeps probing it and
// so keeps using time; one that has not reached the lock yet uses next to none.
std::chrono::nanoseconds CpuTimeOf(std::thread& thread) {
    clockid_t clock;
    timespec used{};
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 ||
        clock_gettime(clock, &used) != 0)
        return {};
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// Waits until `thread` has spun for a while or `done` holds. False only at the deadline.
template <typename Done>
bool SpinsOrIsDone(std::thread& thread, Done done) {
    return test::Eventually([&] { return done() || CpuTimeOf(thread) > kSpun; });
}

TEST(SharedSpinLock, WriterWaitsForReadersAndLaterReadersWaitForWriter) {
    SharedSpinLock lock;
    std::mutex orderLock;
    std::vector<std::string> order;
    auto note = [&](const char* what) {
        std::lock_guard guard(orderLock);
        order.push_back(what);
    };
    std::atomic<bool> writerIn{false}, lateReaderIn{false};

    // Each thread is checked once it has been seen spinning on the lock, however long a
    // loaded machine takes to run it that far.
    lock.LockShared();
    std::thread writer([&] {
        lock.LockExclusive();
        writerIn = true;
        note("writer");
        lock.UnlockExclusive();
    });
    ASSERT_TRUE(SpinsOrIsDone(writer, [&] { return writerIn.load(); }));
    EXPECT_FALSE(writerIn.load()) << "a writer got in while a reader held the lock";

    std::thread lateReader([&] {
        lock.LockShared();
        lateReaderIn = true;
        note("late reader");
        lock.UnlockShared();
    });
    ASSERT_TRUE(SpinsOrIsDone(lateReader, [&] { return lateReaderIn.load(); }));
    EXPECT_FALSE(lateReaderIn.load()) << "a reader overtook the waiting writer";

    note("first reader leaves");
    lock.UnlockShared();
    writer.join();
    lateReader.join();
    EXPECT_EQ(order, (std::vector<std::string>{"first reader leaves", "writer", "late reader"}));
}

TEST(SharedSpinLock, WritersExcludeEachOtherAndReaders) {
    SharedSpinLock lock;
    long a = 0, b = 0;  // a writer keeps them equal; a reader must never see them differ
    std::atomic<bool> mismatch{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20'000; ++i) {
                ExclusiveLockGuard guard(lock);
                ++a;
                ++b;
            }
        });
        threads.emplace_back([&] {
            for (int i = 0; i < 20'000; ++i) {
                SharedLockGuard guard(lock);
                if (a != b)
                    mismatch = true;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(mismatch.load());
    EXPECT_EQ(a, 40'000);
}

}  // namespace
}  // namespace orvane
