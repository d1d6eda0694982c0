#include "engine/recording_clock.h"

#include <gtest/gtest.h>

#include "tests/support/manual_clock.h"

namespace orvane {
namespace {

using test::ManualClock;

double Seconds(int64_t ticks) {
    return double(ticks) / ManualClock::kFrequency;
}

TEST(RecordingClock, PausesAreLeftOutOfTheRecordingTime) {
    ManualClock wall;
    RecordingClock clock(wall);
    wall.SetSeconds(100);  // the counter's origin is arbitrary
    clock.Begin();
    wall.SetSeconds(110);
    EXPECT_DOUBLE_EQ(Seconds(clock.ElapsedTicks()), 10);
    clock.Pause();
    wall.SetSeconds(118);
    EXPECT_DOUBLE_EQ(Seconds(clock.ElapsedTicks()), 10) << "the clock stands still while paused";
    clock.Pause();  // a second pause changes nothing
    wall.SetSeconds(125);
    clock.Resume();
    clock.Resume();  // nor does a second resume
    wall.SetSeconds(130);
    EXPECT_DOUBLE_EQ(Seconds(clock.ElapsedTicks()), 15);
    wall.SetSeconds(140);
    clock.MarkStopped();
    EXPECT_TRUE(clock.Stopped());
    EXPECT_DOUBLE_EQ(Seconds(clock.StopTicks()), 25);
    wall.SetSeconds(150);
    clock.MarkStopped();  // the first stop time stays
    EXPECT_DOUBLE_EQ(Seconds(clock.StopTicks()), 25);
}

TEST(RecordingClock, StopWhilePausedEndsAtThePauseStart) {
    ManualClock wall;
    RecordingClock clock(wall);
    clock.Begin();
    wall.SetSeconds(20);
    clock.Pause();
    wall.SetSeconds(30);
    clock.MarkStopped();
    EXPECT_FALSE(clock.Paused());
    EXPECT_DOUBLE_EQ(Seconds(clock.StopTicks()), 20);
}

TEST(RecordingClock, ConvertsTicksToTimeBaseUnitsRoundingToNearest) {
    ManualClock wall;
    RecordingClock clock(wall);
    struct Case {
        int64_t ticks;
        int num, den;
        int64_t units;
    };
    const Case cases[] = {
        {1'000'000'000, 1, 10240, 10240},  // one second in an MP4 video time base
        {49'999'999, 1, 20, 1},            // 0.99999998 of a 1/20 s unit
        {24'999'999, 1, 20, 0},            // just under half a unit
        {int64_t(36'000) * 1'000'000'000, 1, 48000, int64_t(36'000) * 48000},  // ten hours
        {-50'000'000, 1, 20, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clock.TicksToUnits(c.ticks, c.num, c.den), c.units)
            << c.ticks << " @ 1/" << c.den;
    }
}

}  // namespace
}  // namespace orvane
