#include "cli/plan_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

// A region on a 1920×1080 screen: one that overlaps it is clipped; one that does not is
// refused when --region gave it, and gives way to the whole screen when it was stored.
TEST(FitRegionToScreen, ClipsOverlappingRegionsAndRefusesOrDropsOthers) {
    struct Case {
        RegionRect region;
        bool stored;
        bool accepted;
        RegionRect result;
        const char* mentions;  // in the error or the notice
    };
    const Case cases[] = {
        {{0, 0, 1280, 720}, false, true, {0, 0, 1280, 720}, ""},
        {{1800, 1000, 2100, 1200}, false, true, {1800, 1000, 1920, 1080}, ""},
        {{1919, 1079, 1920, 1080}, false, true, {1919, 1079, 1920, 1080}, ""},
        {{-5, 0, 1919, 1079}, true, true, {0, 0, 1919, 1079}, ""},
        {{3000, 3000, 3100, 3100},
         false,
         false,
         {},
         "--region 3000,3000,100,100 is not on the 1920x1080 screen"},
        {{3000, 0, 3100, 100}, false, false, {}, "1920x1080"},
        {{100, 1500, 400, 1700}, false, false, {}, "1920x1080"},
        {{1920, 0, 1930, 10}, false, false, {}, "1920x1080"},
        {{0, 1080, 10, 1090}, false, false, {}, "1920x1080"},
        {{3000, 3000, 3100, 3100},
         true,
         true,
         {},
         "the stored region 3000,3000,100,100 is not on the 1920x1080 screen: recording the whole "
         "screen"},
        {{100, 1500, 400, 1700}, true, true, {}, "whole screen"},
        {{500, 500, 400, 600}, true, true, {}, "whole screen"},  // empty
    };
    for (const Case& c : cases) {
        RecordingPlan plan;
        plan.region = c.region;
        plan.regionStored = c.stored;
        std::string error, notice;
        const std::string label = std::to_string(c.region.left) + "," +
                                  std::to_string(c.region.top) + (c.stored ? " stored" : "");
        EXPECT_EQ(FitRegionToScreen(plan, 1920, 1080, &error, &notice), c.accepted) << label;
        EXPECT_NE((c.accepted ? notice : error).find(c.mentions), std::string::npos)
            << label << ": '" << error << "' '" << notice << "'";
        EXPECT_EQ(notice.empty(), !(c.stored && c.result.right == 0)) << label;
        if (!c.accepted)
            continue;
        EXPECT_EQ(plan.region.left, c.result.left) << label;
        EXPECT_EQ(plan.region.top, c.result.top) << label;
        EXPECT_EQ(plan.region.right, c.result.right) << label;
        EXPECT_EQ(plan.region.bottom, c.result.bottom) << label;
    }
}

// --screen on two monitors side by side, the primary one on the right: by name, by place, the
// primary, all of them; a name that is no monitor is refused with the monitors listed.
TEST(ChooseScreen, TakesAMonitorByNameOrPlaceOrAllAndListsThemWhenNoneMatches) {
    const std::vector<ScreenMonitor> monitors = {{"DP-2", {0, 0, 1280, 1024}, false},
                                                 {"DP-1", {1280, 0, 1920, 1080}, true}};
    struct Case {
        const char* screen;
        bool accepted;
        RegionRect region;
    };
    const Case cases[] = {
        {"DP-2", true, {0, 0, 1280, 1024}},
        {"1", true, {1280, 0, 3200, 1080}},
        {"primary", true, {1280, 0, 3200, 1080}},
        {"all", true, {}},
        {"2", false, {}},
        {"HDMI-1", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        RecordingPlan plan;
        plan.region = {1, 1, 2, 2};
        plan.regionStored = true;
        std::string error;
        ASSERT_EQ(ChooseScreen(plan, c.screen, monitors, 3200, 1080, &error), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(error, std::string("no screen '") + c.screen +
                                 "'; the screens are: 0 DP-2  1280x1024+0+0; 1 DP-1  "
                                 "1920x1080+1280+0 (primary); and 'all'");
            continue;
        }
        EXPECT_EQ(plan.region.left, c.region.left);
        EXPECT_EQ(plan.region.right, c.region.right);
        EXPECT_EQ(plan.region.bottom, c.region.bottom);
        EXPECT_FALSE(plan.regionStored) << "the option wins over a stored region";
        EXPECT_EQ(plan.screenChosenBy, std::string("--screen ") + c.screen);
    }
}

// Without --screen or a region, the window's stored monitor choice: the primary monitor by
// default and with --whole-screen, a stored one while it is there, and a word when it is gone.
// A region (given or stored) is left alone.
TEST(ApplyStoredScreen, RecordsTheStoredMonitorOrThePrimaryOne) {
    const std::vector<ScreenMonitor> monitors = {{"DP-2", {0, 0, 1280, 1024}, false},
                                                 {"DP-1", {1280, 0, 1920, 1080}, true}};
    struct Case {
        const char* stored;
        bool wholeScreen;
        RegionRect before;
        RegionRect after;
        const char* text;
        const char* notice;
    };
    const Case cases[] = {
        {"", false, {}, {1280, 0, 3200, 1080},
         "the monitor DP-1 (1920x1080+1280+0) (default)", ""},
        {"DP-2", false, {}, {0, 0, 1280, 1024},
         "the monitor DP-2 (1280x1024+0+0) (stored by the main window; --screen chooses another)",
         ""},
        {"all", false, {}, {}, "all monitors (3200x1080+0+0) (stored by the main window; --screen "
         "chooses another)", ""},
        {"DP-2", true, {}, {1280, 0, 3200, 1080}, "the monitor DP-1 (1920x1080+1280+0) (default)",
         ""},
        {"HDMI-1", false, {}, {1280, 0, 3200, 1080},
         "the monitor DP-1 (1920x1080+1280+0) (the stored monitor is not there)",
         "the stored monitor HDMI-1 is not there: recording the monitor DP-1 (1920x1080+1280+0)"},
        {"DP-2", false, {10, 10, 110, 110}, {10, 10, 110, 110},
         "the region 10,10,100,100 of the 3200x1080 screen (default)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("stored '") + c.stored + (c.wholeScreen ? "' --whole-screen" : "'"));
        RecordingPlan plan;
        plan.region = c.before;
        std::string notice;
        ApplyStoredScreen(plan, c.stored, c.wholeScreen, monitors, 3200, 1080, &notice);
        EXPECT_EQ(plan.region.left, c.after.left);
        EXPECT_EQ(plan.region.top, c.after.top);
        EXPECT_EQ(plan.region.right, c.after.right);
        EXPECT_EQ(plan.region.bottom, c.after.bottom);
        EXPECT_EQ(ScreenChoiceText(plan, 3200, 1080), c.text);
        EXPECT_EQ(notice, c.notice);
    }
}

}  // namespace
}  // namespace orvane
