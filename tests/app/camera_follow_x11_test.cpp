// The main window's cameras follow the system while it runs, on the test display: synthetic
// cameras plugged and unplugged through the unplug file (as another program pulls a USB
// camera) get and lose their choices in both video panels, a chosen camera stays chosen as
// others come and go, and a window whose camera comes back shows its pictures again. The
// camera windows retry every 30 s here as in the product, so a camera seen again within a
// second is the watcher's doing.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/left_tab_bar.h"
#include "camera/camera.h"
#include "camera/camera_ptr.h"
#include "platform/camera_device.h"
#include "platform/synthetic_camera_config.h"
#include "tests/app/main_window_test.h"
#include "tests/app/x11_desktop.h"
#include "toolkit/button_ui.h"
#include "toolkit/option_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "ui/camera_area.h"
#include "ui/camera_wnd.h"
#include "ui/desktop_area.h"
#include "ui/pop_list_wnd.h"

namespace orvane {
namespace {

// "Within a second": the second, and slack for a slow (sanitizer) build.
constexpr int kWithinASecondMs = 1000 + 1500;
constexpr int kTimeoutMs = 10000;

const char* const kNames[] = {"Cam A", "Cam B", "Cam C", "Cam D", "Cam E"};

class CameraFollow : public test::MainWindowTest {
  protected:
    static void SetUpTestSuite() {
        std::string list;
        for (const char* name : kNames)
            list += std::string(list.empty() ? "" : ";") + name + "=YUYV 640x480@30";
        qputenv(kSyntheticCamerasVariable, QByteArray::fromStdString(list));
        MainWindowTest::SetUpTestSuite();
    }
    void SetUp() override {
        MainWindowTest::SetUp();
        unplugFile_ = dir_.Str() + "/unplugged";
        qputenv(kSyntheticCameraUnpluggedVariable, QByteArray::fromStdString(unplugFile_));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        qunsetenv(kSyntheticCameraUnpluggedVariable);
    }
    // Unplugs the synthetic cameras `cameras` (their numbers) and plugs in all others.
    void Unplug(std::initializer_list<int> cameras) {
        std::ofstream out(unplugFile_, std::ios::trunc);
        for (int i : cameras)
            out << "synthetic:" << i << "\n";
    }
    // The names of the panel's choices, in order; a camera that went is marked "(gone)".
    static std::vector<std::string> Choices(CVideoPanel* panel) {
        std::vector<std::string> names;
        for (int i = 0; i < panel->CameraCount(); ++i)
            names.push_back(panel->CameraName(i) + (panel->CameraConnected(i) ? "" : " (gone)"));
        return names;
    }
    static testing::AssertionResult ChoicesBecome(CVideoPanel* panel,
                                                  const std::vector<std::string>& wanted,
                                                  int timeoutMs = kWithinASecondMs) {
        if (test::WaitFor([&] { return Choices(panel) == wanted; }, timeoutMs))
            return testing::AssertionSuccess();
        std::string seen;
        for (const std::string& name : Choices(panel))
            seen += "[" + name + "]";
        return testing::AssertionFailure() << "the choices are " << seen;
    }
    static int SelectedChoice(CVideoPanel* panel) {
        int selected = -1;
        for (int i = 0; i < panel->CameraCount(); ++i) {
            if (panel->CameraOption(i)->IsSelected())
                selected = selected < 0 ? i : -2;  // -2: more than one
        }
        return selected;
    }
    static CButtonUI* ListButton(CVideoPanel* panel) {
        return dynamic_cast<CButtonUI*>(
            CPaintManagerUI::FindSubControlByName(panel, QStringLiteral("camera_list_btn")));
    }
    // The window shows the synthetic picture: its lower half red on one side, blue on the
    // other (which side depends on the mirror), and new pictures keep arriving. It is raised
    // first, as a click on it would: it may stand partly under the main window.
    static testing::AssertionResult ShowsPictures(CCameraWnd* window, int timeoutMs) {
        std::string seen;
        window->raise();
        if (test::WaitFor(
            [&] {
                CameraPtr camera(window->GetCamera());
                if (!window->OpenDone() || window->OpenResult() != kCameraOk || !camera)
                    return false;
                const uint64_t before = camera->PicturesDelivered();
                const QRect g = window->geometry();
                const QImage image = QGuiApplication::primaryScreen()
                                         ->grabWindow(0, g.x(), g.y(), g.width(), g.height())
                                         .toImage();
                const QColor left = image.pixelColor(g.width() * 3 / 10, g.height() * 3 / 4);
                const QColor right = image.pixelColor(g.width() * 7 / 10, g.height() * 3 / 4);
                auto red = [](QColor c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; };
                auto blue = [](QColor c) { return c.blue() > 150 && c.red() < 100 && c.green() < 100; };
                const bool picture = (red(left) && blue(right)) || (blue(left) && red(right));
                QTest::qWait(100);
                const uint64_t after = camera->PicturesDelivered();
                seen = left.name().toStdString() + " and " + right.name().toStdString() +
                       " at the lower half, " + std::to_string(after - before) +
                       " new pictures";
                return picture && after > before;
            },
            timeoutMs))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "result " << std::hex << window->OpenResult() << std::dec << ", " << seen;
    }
    // The camera window of the panel for its camera at `index`.
    static CCameraWnd* WindowOf(int tab, int index) {
        return tab == 0 ? CDesktopArea::Instance()->CameraWindow(index)
                        : CCameraArea::Instance()->CameraWindow();
    }
    static CVideoPanel* PanelOf(int tab) {
        return tab == 0 ? static_cast<CVideoPanel*>(CDesktopArea::Instance())
                        : static_cast<CVideoPanel*>(CCameraArea::Instance());
    }

    std::string unplugFile_;
};

// A camera plugged in gets its choice in the row (or in the pop-up list beyond three) within
// a second, and loses it when unplugged; an open pop-up list whose camera goes closes.
TEST_F(CameraFollow, APluggedCameraGetsAChoiceAndLosesItWhenUnplugged) {
    Unplug({1, 3, 4});
    Open(2);
    for (const int tab : {2, 0}) {
        SCOPED_TRACE(tab);
        CLeftTabBar::Instance()->Select(tab);
        CVideoPanel* panel = PanelOf(tab);
        Unplug({1, 3, 4});
        ASSERT_TRUE(ChoicesBecome(panel, {"Cam A", "Cam C"}, kTimeoutMs));

        Unplug({3, 4});
        EXPECT_TRUE(ChoicesBecome(panel, {"Cam A", "Cam B", "Cam C"}));
        COptionUI* second = panel->CameraOption(1);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(second->isVisible()) << "in the row";
        EXPECT_TRUE(second->IsEnabled());
        EXPECT_EQ(second->GetText(), QStringLiteral("摄像头 2"));
        EXPECT_TRUE(second->GetToolTip().startsWith(QStringLiteral("Cam B")));
        EXPECT_FALSE(ListButton(panel)->IsVisible());

        // The fourth is in the list under the button; the list is open when it goes.
        Unplug({4});
        ASSERT_TRUE(ChoicesBecome(panel, {"Cam A", "Cam B", "Cam C", "Cam D"}));
        ASSERT_TRUE(ListButton(panel)->IsVisible());
        test::ClickAt(CentreOf(ListButton(panel)));
        ASSERT_TRUE(test::WaitFor([&] { return panel->Popup() && panel->Popup()->isVisible(); },
                                  kTimeoutMs));
        EXPECT_EQ(panel->CameraOption(3)->window(), panel->Popup());
        EXPECT_TRUE(panel->CameraOption(3)->GetToolTip().startsWith(QStringLiteral("Cam D")));
        QTest::qWait(200);
        if (tab == 2) {
            EXPECT_TRUE(SaveArtifact("camera_follow_plugged_list.png"));
        }
        // A fifth while it is open: the list shows it too.
        Unplug({});
        ASSERT_TRUE(ChoicesBecome(panel, {"Cam A", "Cam B", "Cam C", "Cam D", "Cam E"}));
        ASSERT_TRUE(test::WaitFor([&] { return panel->Popup() && panel->Popup()->isVisible(); },
                                  kTimeoutMs));
        EXPECT_EQ(panel->CameraOption(4)->window(), panel->Popup());
        EXPECT_EQ(panel->CameraOption(3)->window(), panel->Popup());

        Unplug({1, 3, 4});
        EXPECT_TRUE(ChoicesBecome(panel, {"Cam A", "Cam C"}));
        EXPECT_TRUE(test::WaitFor([&] { return !panel->Popup() || !panel->Popup()->isVisible(); },
                                  kTimeoutMs))
            << "the list of cameras that went closes";
        EXPECT_FALSE(ListButton(panel)->IsVisible());
        EXPECT_EQ(panel->CameraOption(1)->GetText(), QStringLiteral("摄像头 2"));
        EXPECT_TRUE(panel->CameraOption(1)->GetToolTip().startsWith(QStringLiteral("Cam C")));
        EXPECT_EQ(panel->CameraOption(2), nullptr);
    }
    EXPECT_TRUE(window_->isVisible());
}

// The camera chosen in either panel stays chosen, and its stored position follows it, when
// a camera before it goes and comes back; when it goes itself its choice stays, marked not
// connected and disabled, until it is back.
TEST_F(CameraFollow, AChosenCameraStaysChosenAsOthersComeAndGo) {
    const struct Case {
        int tab;
        const char* setting;  // the stored choice of the camera at position %d
    } cases[] = {{2, "camera_sel_index"}, {0, "desktop_camera_%d_sel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        Unplug({3, 4});
        ResetSettings();
        Open(c.tab);
        CVideoPanel* panel = PanelOf(c.tab);
        ASSERT_TRUE(ChoicesBecome(panel, {"Cam A", "Cam B", "Cam C"}, kTimeoutMs));
        auto storedChoice = [&] {
            if (c.tab == 2)
                return int(Stored(c.setting));
            int ticked = -1;
            for (int i = 0; i < 5; ++i) {
                char name[64];
                std::snprintf(name, sizeof name, c.setting, i);
                if (Stored(name) == 1)
                    ticked = ticked < 0 ? i : -2;
            }
            return ticked;
        };
        // The user chooses the third camera.
        test::ClickAt(CentreOf(panel->CameraOption(2)));
        ASSERT_TRUE(test::WaitFor([&] { return SelectedChoice(panel) == 2; }, kTimeoutMs));
        EXPECT_EQ(storedChoice(), 2);
        ASSERT_TRUE(test::WaitFor([&] { return WindowOf(c.tab, 2) != nullptr; }, kTimeoutMs));
        ASSERT_TRUE(ShowsPictures(WindowOf(c.tab, 2), kTimeoutMs));

        Unplug({0, 3, 4});
        ASSERT_TRUE(ChoicesBecome(panel, {"Cam B", "Cam C"}));
        EXPECT_EQ(SelectedChoice(panel), 1) << "Cam C, now second";
        EXPECT_EQ(storedChoice(), 1);
        ASSERT_NE(WindowOf(c.tab, 1), nullptr);
        EXPECT_EQ(WindowOf(c.tab, 1)->CameraIndex(), 1);
        EXPECT_TRUE(ShowsPictures(WindowOf(c.tab, 1), kTimeoutMs));

        Unplug({3, 4});
        ASSERT_TRUE(ChoicesBecome(panel, {"Cam A", "Cam B", "Cam C"}));
        EXPECT_EQ(SelectedChoice(panel), 2);
        EXPECT_EQ(storedChoice(), 2);

        // The chosen camera itself goes: its choice stays, chosen but not to be used.
        Unplug({2, 3, 4});
        ASSERT_TRUE(ChoicesBecome(panel, {"Cam A", "Cam B", "Cam C (gone)"}));
        COptionUI* gone = panel->CameraOption(2);
        EXPECT_TRUE(gone->IsSelected());
        EXPECT_FALSE(gone->IsEnabled());
        EXPECT_TRUE(gone->GetToolTip().contains(QStringLiteral("未连接")))
            << gone->GetToolTip().toStdString();
        EXPECT_EQ(storedChoice(), 2);
        test::MovePointer({5, 5});
        QTest::qWait(200);
        EXPECT_TRUE(SaveArtifact(c.tab == 2 ? "camera_follow_gone_camera_panel.png"
                                            : "camera_follow_gone_desktop_panel.png"));
        if (c.tab == 2) {
            EXPECT_FALSE(Button("start_stop_btn")->IsEnabled()) << "no camera to record";
            // Another camera chosen: the one that went loses its choice.
            test::ClickAt(CentreOf(panel->CameraOption(1)));
            EXPECT_TRUE(ChoicesBecome(panel, {"Cam A", "Cam B"}));
            EXPECT_EQ(SelectedChoice(panel), 1);
            EXPECT_EQ(storedChoice(), 1);
            EXPECT_TRUE(Button("start_stop_btn")->IsEnabled());
        } else {
            Unplug({3, 4});
            EXPECT_TRUE(ChoicesBecome(panel, {"Cam A", "Cam B", "Cam C"}));
            EXPECT_EQ(SelectedChoice(panel), 2);
            EXPECT_TRUE(panel->CameraOption(2)->IsEnabled());
        }
        Close();
    }
}

// A camera window whose camera was unplugged shows its pictures again within a second of the
// camera coming back, long before its 30 s retry.
TEST_F(CameraFollow, AWindowShowsPicturesAgainWithinASecondOfItsCameraComingBack) {
    for (const int tab : {2, 0}) {
        SCOPED_TRACE(tab);
        Unplug({3, 4});
        ResetSettings();
        if (tab == 0)
            StoreDword("desktop_camera_0_sel", 1);
        Open(tab);
        CVideoPanel* panel = PanelOf(tab);
        ASSERT_TRUE(ChoicesBecome(panel, {"Cam A", "Cam B", "Cam C"}, kTimeoutMs));
        ASSERT_TRUE(test::WaitFor([&] { return WindowOf(tab, 0) != nullptr; }, kTimeoutMs));
        CCameraWnd* window = WindowOf(tab, 0);
        ASSERT_TRUE(ShowsPictures(window, kTimeoutMs));

        Unplug({0, 3, 4});
        ASSERT_TRUE(ChoicesBecome(panel, {"Cam A (gone)", "Cam B", "Cam C"}));
        ASSERT_TRUE(test::WaitFor([&] { return window->OpenResult() != kCameraOk; }, kTimeoutMs));
        EXPECT_EQ(WindowOf(tab, 0), window);

        Unplug({3, 4});
        EXPECT_TRUE(ShowsPictures(window, kWithinASecondMs));
        EXPECT_EQ(WindowOf(tab, 0), window) << "the same window";
        EXPECT_EQ(Choices(panel), (std::vector<std::string>{"Cam A", "Cam B", "Cam C"}));
        Close();
    }
}

}  // namespace
}  // namespace orvane
