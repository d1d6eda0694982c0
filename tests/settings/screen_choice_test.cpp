#include "settings/screen_choice.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Two monitors side by side, the primary one on the right, as a laptop beside a smaller
// screen; the stored choice names one of them, all, or something that is not there.
TEST(ScreenChoice, TheStoredMonitorWhileItIsThereElseThePrimaryOne) {
    const std::vector<ScreenMonitor> two = {{"DP-2", {0, 0, 1280, 1024}, false},
                                            {"DP-1", {1280, 0, 1920, 1080}, true}};
    const std::vector<ScreenMonitor> noPrimary = {{"DP-2", {0, 0, 1280, 1024}, false},
                                                  {"DP-1", {1280, 0, 1920, 1080}, false}};
    const std::vector<ScreenMonitor> one = {{"screen", {0, 0, 1920, 1080}, true}};
    struct Case {
        const char* stored;
        const std::vector<ScreenMonitor>* monitors;
        ScreenRect rect;
        const char* name;
        bool missing;
        const char* words;
    };
    const Case cases[] = {
        {"", &two, {1280, 0, 1920, 1080}, "DP-1", false, "the monitor DP-1 (1920x1080+1280+0)"},
        {"DP-2", &two, {0, 0, 1280, 1024}, "DP-2", false, "the monitor DP-2 (1280x1024+0+0)"},
        {"all", &two, {0, 0, 3200, 1080}, "all", false, "all monitors (3200x1080+0+0)"},
        {"HDMI-1",
         &two,
         {1280, 0, 1920, 1080},
         "DP-1",
         true,
         "the monitor DP-1 (1920x1080+1280+0)"},
        {"dp-2", &two, {1280, 0, 1920, 1080}, "DP-1", true, "the monitor DP-1 (1920x1080+1280+0)"},
        {"", &noPrimary, {0, 0, 1280, 1024}, "DP-2", false, "the monitor DP-2 (1280x1024+0+0)"},
        {"all", &one, {0, 0, 1920, 1080}, "screen", false, "the monitor screen (1920x1080+0+0)"},
        {"DP-2", &one, {0, 0, 1920, 1080}, "screen", true, "the monitor screen (1920x1080+0+0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("stored '") + c.stored + "' on " +
                     std::to_string(c.monitors->size()) + " monitors");
        const ScreenChoice choice = ResolveScreenChoice(c.stored, *c.monitors);
        EXPECT_EQ(choice.rect.x, c.rect.x);
        EXPECT_EQ(choice.rect.y, c.rect.y);
        EXPECT_EQ(choice.rect.width, c.rect.width);
        EXPECT_EQ(choice.rect.height, c.rect.height);
        EXPECT_EQ(choice.name, c.name);
        EXPECT_EQ(choice.storedMissing, c.missing);
        EXPECT_EQ(ScreenChoiceWords(choice), c.words);
    }
    EXPECT_TRUE(ResolveScreenChoice("DP-1", {}).rect.Empty()) << "no monitors, nothing chosen";
}

// The countdown and the floating bar go on the monitor that shows most of what is recorded.
TEST(ScreenChoice, TheMonitorHoldingARectangleIsTheOneWithMostOfIt) {
    const std::vector<ScreenMonitor> two = {{"DP-2", {0, 0, 1280, 1024}, false},
                                            {"DP-1", {1280, 0, 1920, 1080}, true}};
    struct Case {
        ScreenRect rect;
        const char* monitor;
    };
    const Case cases[] = {
        {{100, 100, 640, 480}, "DP-2"}, {{1300, 100, 640, 480}, "DP-1"},
        {{1000, 0, 400, 300}, "DP-2"},  // 280 pixels wide on DP-2, 120 on DP-1
        {{1180, 0, 200, 300}, "DP-1"},  // as much on each: the primary one
        {{0, 1030, 200, 40}, "DP-1"},   // below DP-2, on no monitor
        {{0, 0, 3200, 1080}, "DP-1"},   // all of them: the larger part
    };
    for (const Case& c : cases) {
        const ScreenMonitor* m = MonitorHolding(two, c.rect);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->name, c.monitor) << c.rect.x << "," << c.rect.y;
    }
    EXPECT_EQ(MonitorHolding({}, {0, 0, 10, 10}), nullptr);
}

}  // namespace
}  // namespace orvane
