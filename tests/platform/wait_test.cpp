/*
 * Exercises events, semaphores and a worker thread through the same wait calls, first on one
 * thread with a zero or short time-out and then with other threads that signal or wait. Time-outs
 * are counted in 100 ns units, so 10'000 is one millisecond. A successful wait may also consume
 * the signal, so the order of the expectations within a test matters.
 */
#include "platform/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/worker_thread.h"
#include "tests/support/eventually.h"

namespace orvane {
namespace {

constexpr int64_t kShort100ns = 20 * 10'000;  // 20 ms: long enough to see that nothing comes

TEST(Event, AutoResetWakesOneWaitThenResets) {
    auto event = Event::Create(Event::Reset::Auto);
    ASSERT_TRUE(event);
    EXPECT_FALSE(WaitOne(*event, 0));
    event->Set();
    event->Set();  // two sets before a wait still give one wake-up
    EXPECT_TRUE(WaitOne(*event, 0));
    EXPECT_FALSE(WaitOne(*event, kShort100ns));
}

TEST(Event, ManualResetStaysSetUntilCleared) {
    auto event = Event::Create(Event::Reset::Manual);
    ASSERT_TRUE(event);
    event->Set();
    EXPECT_TRUE(WaitOne(*event, 0));
    EXPECT_TRUE(WaitOne(*event, 0));
    event->Clear();
    EXPECT_FALSE(WaitOne(*event, 0));
    auto preset = Event::Create(Event::Reset::Manual, true);
    EXPECT_TRUE(WaitOne(*preset, 0));
}

TEST(Semaphore, EachReleasedCountAdmitsOneWait) {
    auto semaphore = Semaphore::Create(1);
    ASSERT_TRUE(semaphore);
    // The initial count of 1 plus the 2 released here admits three waits; the fourth finds
    // nothing.
    semaphore->Release(2);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(WaitOne(*semaphore, 0)) << "count " << i;
    EXPECT_FALSE(WaitOne(*semaphore, kShort100ns));
}

TEST(WaitAny, ReportsTheFirstSignalledObjectInListOrderAndTakesOnlyIt) {
    auto a = Event::Create();
    auto b = Event::Create();
    auto c = Semaphore::Create();
    WaitHandle* all[] = {a.get(), b.get(), c.get()};
    EXPECT_EQ(WaitAny(all, 0), kWaitTimeout);
    // The semaphore is signalled first, yet the event wins below because it stands earlier in the
    // list: index 1 before index 2.
    c->Release(1);
    b->Set();
    EXPECT_EQ(WaitAny(all, 0), 1);
    EXPECT_EQ(WaitAny(all, 0), 2) << "the semaphore's count is still there";
    EXPECT_EQ(WaitAny(all, kShort100ns), kWaitTimeout);
}

TEST(WaitAny, AnotherThreadsSignalEndsAnEndlessWaitAndATimeoutEndsAFiniteOne) {
    auto event = Event::Create();
    std::thread setter([&] {
        SleepMs(30);
        event->Set();
    });
    EXPECT_TRUE(WaitOne(*event, kInfinite));
    setter.join();

    const Clock& clock = SystemClock();
    const int64_t before = clock.Now();
    // The wait above consumed the signal, so this one runs its full 50 ms, which the clock reports
    // as 50'000'000 ns.
    EXPECT_FALSE(WaitOne(*event, 50 * 10'000));
    EXPECT_GE(clock.Now() - before, 50'000'000) << "a time-out must not end the wait early";
}

TEST(Event, OneSetReleasesExactlyOneOfTwoWaiters) {
    auto event = Event::Create();
    std::atomic<int> woken{0};
    auto waiter = [&] {
        if (WaitOne(*event, kInfinite))
            woken.fetch_add(1);
    };
    std::thread first(waiter), second(waiter);
    event->Set();
    // The second set must not come before a waiter has taken the first: two sets on a still
    // signalled event merge into one, and a waiter would then block join() for ever.
    EXPECT_TRUE(test::Eventually([&] { return woken.load() >= 1; }));
    event->Set();
    first.join();
    second.join();
    EXPECT_EQ(woken.load(), 2);
    // Each signal was taken by one waiter: had the first released both, the second would
    // still be pending now.
    EXPECT_FALSE(event->TryTake()) << "one signal released two waiters";
}

TEST(WorkerThread, CanBeWaitedOnWithATimeoutThenJoined) {
    auto release = Event::Create();
    WorkerThread thread;
    ASSERT_TRUE(thread.Start([&] { WaitOne(*release, kInfinite); }));
    EXPECT_FALSE(thread.WaitFinished(kShort100ns));
    release->Set();
    EXPECT_TRUE(thread.WaitFinished(kInfinite));
    thread.Join();
    EXPECT_FALSE(thread.Started());
}

}  // namespace
}  // namespace orvane
