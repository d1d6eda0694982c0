/*
 * Runs two capture rules over tables of inputs: which part of a 1920 by 1080 screen a requested
 * region covers, and which frame rate a text setting gives. Inputs are plain values, so results do
 * not depend on the machine's own screen.
 */
#include <gtest/gtest.h>

#include "engine/sources/desktop_stream.h"
#include "engine/sources/display.h"

namespace orvane {
namespace {

TEST(EffectiveCaptureRect, ClipsToTheScreenAndFallsBackToTheWholeScreen) {
    struct Case {
        RegionRect requested;
        ScreenRect expected;
    };
    // A request holds left, top, right and bottom edges; the result holds a position and a size.
    // In the second case the far edges are cut to the screen, leaving 1920 - 100 = 1820 by 1080 -
    // 100 = 980.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 1920, 1080}},
        {{100, 100, 5000, 5000}, {100, 100, 1820, 980}},
        {{2000, 10, 2100, 110}, {0, 10, 1920, 100}},  // left beyond the screen: full width
        {{10, 1080, 110, 1200}, {10, 0, 100, 1080}},  // top at the bottom edge: full height
        {{100, 100, 1465, 867}, {100, 100, 1365, 767}},
    };
    for (const Case& c : cases) {
        const ScreenRect r = EffectiveCaptureRect(c.requested, 1920, 1080);
        EXPECT_EQ(r.x, c.expected.x) << c.requested.left << "," << c.requested.top;
        EXPECT_EQ(r.y, c.expected.y) << c.requested.left << "," << c.requested.top;
        EXPECT_EQ(r.width, c.expected.width) << c.requested.left << "," << c.requested.top;
        EXPECT_EQ(r.height, c.expected.height) << c.requested.left << "," << c.requested.top;
    }
}

TEST(DesktopFrameRate, TakesOneToSixtyAndOtherwiseTwentyFour) {
    // "30x" shows that the leading 30 is not used when other characters follow it.
    const std::pair<const char*, int> cases[] = {{"1", 1},   {"20", 20},  {"60", 60},
                                                 {"61", 24}, {"0", 24},   {"-5", 24},
                                                 {"", 24},   {"30x", 24}, {nullptr, 24}};
    for (auto [text, fps] : cases)
        EXPECT_EQ(DesktopFrameRate(text), fps) << (text ? text : "(none)");
}

}  // namespace
}  // namespace orvane
