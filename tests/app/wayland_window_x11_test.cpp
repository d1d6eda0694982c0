// The window on a Wayland desktop, as the program runs there through Xwayland: the test display
// stands in for Xwayland, and a headless Wayland desktop with the screen-cast portal is the
// screen the user sees. The selection's frozen picture and the recording come through the
// portal, not from the X display; windows cannot be picked there, so a click selects the whole
// screen and the selection window says so; a desktop without the global-shortcuts portal has no
// hot keys, and the settings page says so;
// a desktop that refuses to share its screen gets a plain message, and nothing hangs. On an
// output at scale 2 the selection shows the whole output in the window's logical coordinates
// and a region dragged there is recorded in the output's device pixels.
#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/left_tab_bar.h"
#include "settings/screencast_tokens.h"
#include "settings/settings_table.h"
#include "tests/app/message_boxes.h"
#include "tests/app/wayland_window_test.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/media_file.h"
#include "tests/support/wayland_desktop.h"
#include "tests/support/x11_test_client.h"
#include "toolkit/button_ui.h"
#include "toolkit/combo_ui.h"
#include "toolkit/label_ui.h"
#include "ui/record_area.h"
#include "ui/sel_rgn_wnd.h"

namespace orvane {
namespace {

constexpr int kTimeoutMs = test::WaylandWindowTest::kTimeoutMs;
using test::kSettingsTab;
constexpr uint32_t kGreen = 0x00ff00, kBlue = 0x0000ff;

using WaylandWindow = test::WaylandWindowTest;

TEST_F(WaylandWindow, TheSelectionShowsTheWaylandScreenAClickTakesItWholeAndARegionIsRecorded) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop());
    ASSERT_TRUE(desktop_->SetBackground("#00ff00"));
    Open(0);
    ASSERT_EQ(RegionKind(), QStringLiteral("全屏"));

    CSelRgnWnd* selection = OpenSelection();
    ASSERT_NE(selection, nullptr);
    // The frozen picture is the Wayland desktop's screen, not what the X display shows.
    const QImage& frozen = selection->Screenshot();
    ASSERT_EQ(frozen.size(), QSize(1920, 1080));
    EXPECT_EQ(frozen.pixel(960, 540) & 0xFFFFFF, kGreen);
    EXPECT_EQ(frozen.pixel(100, 1000) & 0xFFFFFF, kGreen);
    // No windows to snap to: hovering anywhere offers the whole screen.
    test::MovePointer({500, 700});
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return selection->Selection() == Region{0, 0, 1919, 1079};
        },
        kTimeoutMs));
    QTest::qWait(200);
    EXPECT_TRUE(SaveArtifact("wayland_selection.png"));

    // A click without a drag chooses the whole screen.
    test::ClickAt({500, 700});
    ASSERT_TRUE(WaitSelectionClosed());
    // The desktop's permission to share again without asking is kept for the next start.
    const std::optional<std::string> token =
        window_->Settings().ReadString(settings::kScreenCastToken);
    ASSERT_TRUE(token.has_value());
    EXPECT_FALSE(token->empty());
    // And kept for the monitor it was given for.
    const ScreenCastTokens perMonitor = ReadScreenCastTokens(window_->Settings());
    const auto kept = perMonitor.find("HEADLESS-1");
    ASSERT_NE(kept, perMonitor.end());
    EXPECT_EQ(kept->second, *token);
    ASSERT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));
    EXPECT_EQ(RegionKind(), QStringLiteral("全屏"));

    // A drag chooses a region, which the recording crops from the Wayland screen.
    ASSERT_NE(OpenSelection(), nullptr);
    test::DragPointer({800, 500}, {1119, 739});
    ASSERT_TRUE(WaitSelectionClosed());
    ASSERT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));
    EXPECT_EQ(RegionKind(), QStringLiteral("区域"));
    EXPECT_EQ(window_->Settings().ReadBinary(settings::kDesktopSelectRgn),
              (BinaryValue{800, 500, 1119, 739}));

    const size_t files = Files().size();
    ClickStartStop();
    ASSERT_TRUE(WaitForState(1));
    // The desktop changes while recording: what is recorded follows it. The portal sends a
    // picture only for a change, and a change made while its stream is still starting may
    // never come: the desktop changes twice, the second time well after the start.
    QTest::qWait(300);
    ASSERT_TRUE(desktop_->SetBackground("#000080"));
    QTest::qWait(1000);
    ASSERT_TRUE(desktop_->SetBackground("#0000ff"));
    QTest::qWait(1000);
    ClickStartStop();
    ASSERT_TRUE(WaitForState(0));
    ASSERT_TRUE(test::WaitFor([&] { return Files().size() == files + 1; }, kTimeoutMs));
    const std::string file = Files().back();
    ASSERT_TRUE(test::WaitFor([&] { return test::IsFinishedRecording(file); }, kTimeoutMs));
    const std::vector<test::DecodedPicture> pictures = test::DecodePictures(file, 100);
    ASSERT_FALSE(pictures.empty());
    const test::DecodedPicture& last = pictures.back();
    ASSERT_EQ(last.width, 320);
    ASSERT_EQ(last.height, 240);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {160, 120}, {319, 239}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_TRUE(test::ColorsClose(last.Rgb(x, y), kBlue)) << std::hex << last.Rgb(x, y);
    }
}

// The desktop's one output is a 3840 x 2160 mode at scale 2: 1920 x 1080 on the desktop, as
// the test display (standing in for Xwayland) is.
TEST_F(WaylandWindow, OnAScaledOutputTheSelectionShowsItWholeAndARegionIsRecordedInDevicePixels) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop());
    ASSERT_TRUE(desktop_->Sway({"output HEADLESS-1 resolution 3840x2160 scale 2"}));
    ASSERT_NO_FATAL_FAILURE(
        RecordARegionWhereTheWindowsMeet(QRect(0, 0, 1920, 1080), "wayland_scaled_selection.png"));
}

TEST_F(WaylandWindow, TheSettingsPageSaysThereAreNoHotKeys) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop());
    Open(0);
    CLeftTabBar::Instance()->Select(kSettingsTab);
    QTest::qWait(200);
    CControlUI* notice = window_->Manager().FindControl(QStringLiteral("hotkey_notice_line"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    // The key list cannot be changed, and nothing was registered with the X display.
    auto* keys =
        dynamic_cast<CComboUI*>(window_->Manager().FindControl(QStringLiteral("key_combo")));
    ASSERT_NE(keys, nullptr);
    EXPECT_FALSE(keys->IsEnabled());
    for (uint32_t id = settings::kFirstHotKeyId; id < settings::kFirstHotKeyId + 4; ++id)
        EXPECT_FALSE(window_->IsHotKeyRegistered(id)) << id;
    EXPECT_TRUE(SaveArtifact("wayland_settings_page.png"));

    // F7, the stored start key, starts nothing; the start button, clicked after it (the X
    // display hands the program its events in order), still does.
    CLeftTabBar::Instance()->Select(0);
    QTest::qWait(200);
    test::RunCommand("xdotool key F7");
    ClickStartStop();
    ASSERT_TRUE(WaitForState(1));
    QTest::qWait(500);
    EXPECT_EQ(Area()->State(), 1) << "F7 must not have toggled the recording";
    ClickStartStop();
    ASSERT_TRUE(WaitForState(0));
}

// The desktop's chooser answers no, as a user who declines does.
TEST_F(WaylandWindow, ARefusedShareIsSaidPlainlyWhenRecordingAndWhenSelecting) {
    ASSERT_NO_FATAL_FAILURE(StartDesktop({{"ORVANE_PORTAL_CHOOSER", "false"}}));
    Open(0);
    test::MessageBoxes boxes;
    const QString refused = QStringLiteral("桌面拒绝了共享屏幕");

    ClickStartStop();
    ASSERT_TRUE(test::WaitFor([&] { return !boxes.Texts().empty(); }, kTimeoutMs));
    EXPECT_TRUE(boxes.Texts().back().startsWith(refused)) << boxes.Texts().back().toStdString();
    ASSERT_TRUE(WaitForState(0));
    ASSERT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));
    EXPECT_TRUE(Files().empty());

    ClickSelect();
    ASSERT_TRUE(test::WaitFor([&] { return boxes.Texts().size() == 2; }, kTimeoutMs));
    EXPECT_TRUE(boxes.Texts().back().startsWith(refused)) << boxes.Texts().back().toStdString();
    ASSERT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));
    EXPECT_EQ(Area()->SelectionWindow(), nullptr);
}

}  // namespace
}  // namespace orvane
