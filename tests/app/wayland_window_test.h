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
#include <utility>
#include <vector>

#include "tests/app/main_window_test.h"
#include "tests/app/x11_desktop.h"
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

    X11TestClient client_;
    std::unique_ptr<WaylandDesktop> desktop_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace orvane::test
