// The window on a Wayland desktop of two outputs, as the program runs there through Xwayland:
// the display with two monitors stands in for Xwayland (a 1280 x 1024 monitor left of a
// 1920 x 1080 one), and the Wayland desktop has the same layout, its right output a
// 3840 x 2160 mode at scale 2. The desktop's dialog shares the right one: the selection shows
// it where it lies, the left one as nothing to see, and a region dragged on it is recorded in
// its device pixels.
#include <gtest/gtest.h>

#include <QTest>

#include "tests/app/wayland_window_test.h"
#include "tests/support/portal_chooser.h"
#include "tests/support/test_monitors.h"
#include "ui/sel_rgn_wnd.h"

namespace orvane {
namespace {

using WaylandMonitors = test::WaylandWindowTest;

TEST_F(WaylandMonitors, TheSharedScaledOutputIsShownWhereItLiesAndARegionOnItIsRecorded) {
    const test::TestMonitor& right = test::PrimaryMonitor();
    const test::TestMonitor& left = test::SecondMonitor();
    ASSERT_EQ(left.x, 0);
    ASSERT_EQ(right.x, left.width);
    const test::PortalChooser chooser("HEADLESS-2");
    ASSERT_NO_FATAL_FAILURE(StartDesktop({chooser.Env()}));
    ASSERT_TRUE(desktop_->AddSecondOutput(
        "resolution " + left.mode + " position 0 0",
        "resolution 3840x2160 position " + std::to_string(right.x) + " 0 scale 2"));
    ASSERT_TRUE(desktop_->Sway({"focus output HEADLESS-2"}));
    ASSERT_NO_FATAL_FAILURE(RecordARegionWhereTheWindowsMeet(
        QRect(right.x, right.y, right.width, right.height), "wayland_two_outputs_selection.png"));
    // The left output was not shared: the selection had nothing of it to show.
    ASSERT_NE(OpenSelection(), nullptr);
    const QImage& frozen = Area()->SelectionWindow()->Screenshot();
    EXPECT_EQ(frozen.pixel(left.CenterX(), left.CenterY()) & 0xFFFFFF, 0x303030u);
    test::RunCommand("xdotool key Escape");
    EXPECT_TRUE(WaitSelectionClosed());
}

}  // namespace
}  // namespace orvane
