// A fixture for the window on a Wayland desktop, as the program runs there through Xwayland: the
// test display stands in for Xwayland, and a headless Wayland desktop of the test's own
// (tests/support/wayland) is the screen the user sees and the desktop that gives hot keys.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "settings/settings_table.h"
#include "tests/app/main_window_test.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/media_file.h"
#include "tests/support/wayland_desktop.h"
#include "tests/support/x11_test_client.h"
#include "toolkit/button_ui.h"
#include "toolkit/label_ui.h"
#include "ui/record_area.h"
#include "ui/sel_rgn_wnd.h"

namespace orvane::test {

inline constexpr int kSettingsTab = 3;
// What the X display shows: a recording or a frozen picture with it came from the wrong screen.
inline constexpr uint32_t kXDesk = 0x203040;

class WaylandWindowTest : public MainWindowTest {
  public:
    static constexpr int kTimeoutMs = 30000;

  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(client_.Ok());
        client_.ShowWindow(0, 0, 1920, 1080, kXDesk);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        RunCommand("xdotool mouseup 1");
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        waylandWindows_.clear();
        desktop_.reset();
    }

    // Starts the Wayland desktop and makes it this program's session, as a login into it does.
    void StartDesktop(const ChildProcess::Environment& env = {}) {
        desktop_ = std::make_unique<WaylandDesktop>(ORVANE_WAYLAND_SESSION_SCRIPT,
                                                    ORVANE_PORTAL_BACKEND_DIR, env);
        ASSERT_TRUE(desktop_->Started()) << desktop_->Error();
        for (const auto& [name, value] : desktop_->Env()) {
            const char* before = std::getenv(name.c_str());
            saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }

    CRecordArea* Area() { return CRecordArea::Instance(); }
    QString RegionKind() {
        auto* label = dynamic_cast<CLabelUI*>(
            window_->Manager().FindControl(QStringLiteral("sel_rgn_btn_info")));
        return label ? label->GetText() : QString();
    }
    // Clicks the button that opens the selection: the region button once a region is chosen,
    // the switch button while the whole screen is.
    void ClickSelect() {
        const bool region = RegionKind() == QStringLiteral("区域");
        ClickAt(CentreOf(Button(region ? "sel_rgn_btn" : "switch_btn")));
    }
    CSelRgnWnd* OpenSelection() {
        ClickSelect();
        if (!WaitFor(
                [&] { return Area()->SelectionWindow() && Area()->SelectionWindow()->isVisible(); },
                kTimeoutMs))
            return nullptr;
        CSelRgnWnd* selection = Area()->SelectionWindow();
        return QTest::qWaitForWindowExposed(selection) ? selection : nullptr;
    }
    bool WaitSelectionClosed() {
        return WaitFor(
            [&] { return !Area()->SelectionWindow() || !Area()->SelectionWindow()->isVisible(); },
            kTimeoutMs);
    }
    // The start button, with the main window brought back first while recording (as the
    // floating bar's button does): there are no hot keys on this desktop.
    void ClickStartStop() {
        if (!window_->isVisible()) {
            Area()->OnFloatAction(FloatAction::kShowMainWindow);
            WaitFor([&] { return window_->isVisible(); }, 3000);
            QTest::qWait(300);
        }
        ClickAt(CentreOf(Button("start_stop_btn")));
    }

    // A terminal window of the desktop filled with `rgb` ("rrggbb"), text and cursor too, on its
    // focused output; sway tiles it beside the others there. False when it did not appear.
    bool OpenWaylandWindow(const std::string& rgb) {
        waylandWindows_.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/foot", "-o", "colors.background=" + rgb, "-o",
                                     "colors.foreground=" + rgb, "-e", "sleep", "600"},
            desktop_->Env()));
        return WaitFor([&] { return desktop_->WindowCount() == int(waylandWindows_.size()); },
                       kTimeoutMs);
    }

    // The desktop shares an output with a 3840 x 2160 mode at scale 2 that lies at `output`
    // (1920 x 1080) on the desktop. Blue and yellow windows split it in halves: the selection
    // shows it there, whole; a region dragged across where they meet is recorded while a green
    // window splits the yellow one, and the file (twice the region's size) has the three
    // colours exactly where the windows meet.
    void RecordARegionWhereTheWindowsMeet(const QRect& output, const std::string& artifact) {
        constexpr uint32_t kBlue = 0x0000ff, kYellow = 0xffff00, kGreen = 0x00ff00;
        ASSERT_TRUE(OpenWaylandWindow("0000ff"));
        ASSERT_TRUE(OpenWaylandWindow("ffff00"));
        Open(0);
        CSelRgnWnd* selection = OpenSelection();
        ASSERT_NE(selection, nullptr);
        const QImage& frozen = selection->Screenshot();
        ASSERT_GE(frozen.width(), output.right() + 1);
        ASSERT_GE(frozen.height(), output.bottom() + 1);
        const QPoint meet = output.center() + QPoint(1, 1);  // (960, 540) of the output
        const std::vector<std::pair<QPoint, uint32_t>> frozenPoints = {
            {output.topLeft() + QPoint(10, 10), kBlue},
            {meet - QPoint(10, 0), kBlue},
            {meet + QPoint(10, 0), kYellow},
            {output.bottomRight() - QPoint(10, 10), kYellow}};
        for (const auto& [p, rgb] : frozenPoints)
            EXPECT_EQ(frozen.pixel(p) & 0xFFFFFF, rgb) << p.x() << "," << p.y();
        QTest::qWait(200);
        EXPECT_TRUE(SaveArtifact(artifact));
        // 160 x 240 on the desktop, meeting the windows at (80, 40) of it.
        const QPoint from = meet - QPoint(80, 40), to = meet + QPoint(79, 199);
        DragPointer(from, to);
        ASSERT_TRUE(WaitSelectionClosed());
        ASSERT_TRUE(WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));
        EXPECT_EQ(window_->Settings().ReadBinary(settings::kDesktopSelectRgn),
                  (BinaryValue{from.x(), from.y(), to.x(), to.y()}));

        const size_t files = Files().size();
        ClickStartStop();
        ASSERT_TRUE(WaitForState(1));
        QTest::qWait(300);
        ASSERT_TRUE(desktop_->Sway({"splitv"}));
        ASSERT_TRUE(OpenWaylandWindow("00ff00"));
        QTest::qWait(1500);
        ClickStartStop();
        ASSERT_TRUE(WaitForState(0));
        ASSERT_TRUE(WaitFor([&] { return Files().size() == files + 1; }, kTimeoutMs));
        const std::string file = Files().back();
        ASSERT_TRUE(WaitFor([&] { return IsFinishedRecording(file); }, kTimeoutMs));
        const std::optional<DecodedPicture> last = DecodeLastPicture(file);
        ASSERT_TRUE(last.has_value());
        ASSERT_EQ(last->width, 320);
        ASSERT_EQ(last->height, 480);
        // The windows meet at (160, 80) of the file.
        const std::vector<std::tuple<int, int, uint32_t>> points = {
            {2, 2, kBlue},      {156, 240, kBlue}, {2, 477, kBlue},   {164, 2, kYellow},
            {317, 76, kYellow}, {164, 84, kGreen}, {317, 477, kGreen}};
        for (const auto& [x, y, rgb] : points) {
            EXPECT_TRUE(ColorsClose(last->Rgb(x, y), rgb))
                << "at " << x << "," << y << std::hex << ": " << last->Rgb(x, y);
        }
    }

    X11TestClient client_;
    std::unique_ptr<WaylandDesktop> desktop_;
    std::vector<std::unique_ptr<ChildProcess>> waylandWindows_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace orvane::test
