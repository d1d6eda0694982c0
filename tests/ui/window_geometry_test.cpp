// The countdown's and the floating bar's geometry and clock, without a display.
#include <gtest/gtest.h>

#include "ui/count_down_geometry.h"
#include "ui/float_geometry.h"

namespace orvane {
namespace {

TEST(CountDownGeometry, EachDigitShrinksCentredDuringItsSecondThenTheCountdownEnds) {
    struct Case {
        int64_t elapsedMs, durationMs;
        bool ended;
        int digit;  // shown digit (cell + 1)
        int size;
    };
    // A digit's second includes its end: 1000 ms still shows 3, at size 0, and 1001 ms starts 2.
    // The sizes fit 160 pixels times the share of the second left, cut to an integer: 159.84 gives
    // 159 after 1 ms, 80 after 500. Zero and negative times show the same as the first
    // millisecond.
    const Case cases[] = {
        {1, 3000, false, 3, 159},   {500, 3000, false, 3, 80},   {999, 3000, false, 3, 0},
        {1000, 3000, false, 3, 0},  {0, 3000, false, 3, 159},    {1001, 3000, false, 2, 159},
        {2999, 3000, false, 1, 0},  {3000, 3000, true, 0, 0},    {3049, 3000, true, 0, 0},
        {1, 5000, false, 5, 159},   {4001, 5000, false, 1, 159}, {1, 1000, false, 1, 159},
        {-20, 2000, false, 2, 159},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elapsedMs << " of " << c.durationMs);
        const CountDownFrame f = CountDownFrameAt(c.elapsedMs, c.durationMs);
        EXPECT_EQ(f.ended, c.ended);
        // Once the countdown has ended the digit and size in the table are only fillers and are
        // not compared.
        if (c.ended)
            continue;
        EXPECT_EQ(f.cell + 1, c.digit);
        EXPECT_EQ(f.size, c.size);
        EXPECT_EQ(f.offset, (kCountDownSide - c.size) / 2);
    }
}

TEST(CountDownGeometry, CentredOnTheScreen) {
    // Half a pixel left over is cut: (769 - 160) / 2 = 304.5 gives 304.
    EXPECT_EQ(CountDownPlace({0, 0, 1920, 1080}), QRect(880, 460, 160, 160));
    EXPECT_EQ(CountDownPlace({0, 0, 1366, 769}), QRect(603, 304, 160, 160));
    // A monitor right of another: centred on it, not on the desktop's origin.
    EXPECT_EQ(CountDownPlace({1280, 0, 1920, 1080}), QRect(2160, 460, 160, 160));
    EXPECT_EQ(CountDownPlace({0, 56, 1280, 1024}), QRect(560, 488, 160, 160));
}

// A 1920 × 1080 screen whose work area leaves 40 pixels for a panel at the bottom.
const QRect kWork(0, 0, 1920, 1040);
const QSize kBar(380, 48);

TEST(FloatGeometry, StartsAtTheBottomRightStandingOutByTheStrip) {
    // The right edge lies 8 pixels beyond the work area, at 1928, so the bar starts at x 1548 and
    // y 992. The second work area has its own corner, which shows that its edges count and not its
    // size alone.
    EXPECT_EQ(FloatStartPlace(kWork, kBar), QPoint(1920 + 8 - 380, 1040 - 48));
    EXPECT_EQ(FloatStartPlace(QRect(100, 30, 800, 600), kBar), QPoint(900 + 8 - 380, 630 - 48));
}

TEST(FloatGeometry, ADragStaysInTheWorkAreaWidenedByTheStripSideways) {
    struct Case {
        QPoint wanted, held;
    };
    // The corner is held to x from -8 to 1548 and y from 0 to 992: the bar may stand out 8 pixels
    // at either side, but not at the top or bottom.
    const Case cases[] = {
        {{500, 500}, {500, 500}},
        {{-100, 500}, {-8, 500}},
        {{1700, 500}, {1920 + 8 - 380, 500}},
        {{500, -30}, {500, 0}},
        {{500, 1030}, {500, 1040 - 48}},
        {{-8, 0}, {-8, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampFloatDrag(c.wanted, kBar, kWork), c.held)
            << c.wanted.x() << "," << c.wanted.y();
}

TEST(FloatGeometry, HidesAtTheNearerEdgeLeavingTheStripAndNeverFromTheMiddle) {
    struct Case {
        const char* name;
        int left;
        std::optional<int> hiddenLeft;
    };
    const int right = 1920 - 8;  // left edge of a bar hidden at the right
    const int left = 8 - 380;    // left edge of a bar hidden at the left
    // The gap between the bar and the work area's edge decides, 50 pixels still counting as near:
    // a left of 1490 hides at 1912, 1489 does not hide. A bar already hidden at the right gives no
    // new place.
    const Case cases[] = {
        {"where it starts", 1920 + 8 - 380, right},
        {"right edge 50 px short of the screen's", 1920 - 50 - 380, right},
        {"right edge 51 px short", 1920 - 51 - 380, std::nullopt},
        {"middle", 770, std::nullopt},
        {"at the left", -8, left},
        {"left edge 50 px in", 50, left},
        {"left edge 51 px in", 51, std::nullopt},
        {"already hidden at the right", right, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FloatHiddenLeft(QRect(QPoint(c.left, 500), kBar), kWork), c.hiddenLeft);
    }
}

TEST(FloatGeometry, ComesBackFullyInsideTheWidenedWorkArea) {
    // The reverse of hiding: x is brought back into the range a drag allows, so 1912 becomes 1548
    // and -372 becomes -8, while a bar already inside stays put.
    EXPECT_EQ(FloatShownLeft(QRect(QPoint(1912, 500), kBar), kWork), 1920 + 8 - 380);
    EXPECT_EQ(FloatShownLeft(QRect(QPoint(8 - 380, 500), kBar), kWork), -8);
    EXPECT_EQ(FloatShownLeft(QRect(QPoint(700, 500), kBar), kWork), 700);
}

TEST(FloatGeometry, SlidesMoveAtTheirSpeedAndStopAtTheEnd) {
    // The speed is in pixels per millisecond and has no sign; the direction comes from the two
    // ends. At 6.0, 10 ms move 60 pixels left, from 1912 to 1852, and 100 ms would move 600, more
    // than the 364 between the ends, so the slide stops at 1548.
    EXPECT_EQ(SlideLeftAt(1548, 1912, 1.0, 0), 1548);
    EXPECT_EQ(SlideLeftAt(1548, 1912, 1.0, 100), 1648);
    EXPECT_EQ(SlideLeftAt(1548, 1912, 1.0, 10'000), 1912);
    EXPECT_EQ(SlideLeftAt(1912, 1548, 6.0, 10), 1852);
    EXPECT_EQ(SlideLeftAt(1912, 1548, 6.0, 100), 1548);
}

TEST(FloatGeometry, ClockShowsHoursMinutesSecondsAndWrapsAfter99Hours) {
    using D = std::array<int, 6>;
    // Two digits each for hours, minutes and seconds. Part of a second is dropped, not rounded:
    // 5'999 ms shows 5.
    EXPECT_EQ(FloatClockDigits(0), (D{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(FloatClockDigits(5'999), (D{0, 0, 0, 0, 0, 5}));
    EXPECT_EQ(FloatClockDigits(59'999), (D{0, 0, 0, 0, 5, 9}));
    EXPECT_EQ(FloatClockDigits(3'600'000 + 61'000), (D{0, 1, 0, 1, 0, 1}));
    // The last millisecond before the wrap shows 99:59:59; at 100 hours only the hours start again
    // from 00, and the 7 seconds remain.
    EXPECT_EQ(FloatClockDigits(uint64_t(99) * 3'600'000 + 3'599'999), (D{9, 9, 5, 9, 5, 9}));
    EXPECT_EQ(FloatClockDigits(uint64_t(100) * 3'600'000 + 7'000), (D{0, 0, 0, 0, 0, 7}));
}

}  // namespace
}  // namespace orvane
