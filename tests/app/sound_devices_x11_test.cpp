// The main window while sound devices are plugged in and out of the sound server: the panels'
// rows follow within a second, the pop-up list grows and shrinks while open, a ticked device
// keeps its tick and volume wherever it is listed, and a ticked device that is gone is named
// instead of starting a recording.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/left_tab_bar.h"
#include "app/main_wnd.h"
#include "tests/app/main_window_test.h"
#include "tests/app/message_boxes.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/sound_tools.h"
#include "toolkit/button_ui.h"
#include "toolkit/check_box_ui.h"
#include "toolkit/edit_ui.h"
#include "toolkit/paint_manager_ui.h"
#include "toolkit/slider_ui.h"
#include "ui/audio_area.h"
#include "ui/camera_area.h"
#include "ui/desktop_area.h"
#include "ui/pop_list_wnd.h"
#include "ui/record_area.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

// Within a second, with room for the slower builds.
constexpr int kFollowMs = 2000;

// A sink or source a user plugs in, described as a desktop would show it.
std::string Sink(const std::string& name, const std::string& description) {
    return "module-null-sink sink_name=" + name + " sink_properties=device.description=" +
           description;
}
std::string Source(const std::string& name, const std::string& description) {
    return "module-null-source source_name=" + name + " description=" + description;
}

std::vector<CModePanel*> Panels() {
    return {CDesktopArea::Instance(), CAudioArea::Instance(), CCameraArea::Instance()};
}

// True once every panel has (or has not) a row for the device.
bool EveryPanelHasRow(AudioFlow kind, const std::string& id, bool present = true) {
    for (CModePanel* panel : Panels()) {
        if ((panel->SoundRowIndex(kind, id) >= 0) != present)
            return false;
    }
    return true;
}

CCheckBoxUI* RowCheck(CModePanel* panel, AudioFlow kind, const std::string& id) {
    return panel->SoundRowCheck(kind, panel->SoundRowIndex(kind, id));
}

class SoundDevicesFollow : public test::MainWindowTest {
  protected:
    // Waits for every panel's row of the device, and says how long it took.
    testing::AssertionResult RowsAppear(AudioFlow kind, const std::string& id, bool present,
                                        Clock::time_point since) {
        if (!test::WaitFor([&] { return EveryPanelHasRow(kind, id, present); }, kFollowMs))
            return testing::AssertionFailure() << id << (present ? " got no row" : " kept its row");
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
        std::printf("%s %s after %lld ms\n", id.c_str(), present ? "shown" : "gone",
                    static_cast<long long>(ms));
        return testing::AssertionSuccess();
    }
    // Waits until the USB microphone's row has `tip` as its tooltip.
    static bool TipBecomes(CModePanel* panel, const QString& tip) {
        return test::WaitFor(
            [&] {
                const int at = panel->SoundRowIndex(AudioFlow::Capture, "usbmic");
                return at >= 0 && panel->SoundRowCheck(AudioFlow::Capture, at)->GetToolTip() == tip;
            },
            kFollowMs);
    }
    // Clicks along the slider until it stands at `value`, as a user aims at a number.
    static void ClickVolume(CSliderUI* slider, int value) {
        int x = slider->width() * value / 100;
        for (int attempt = 0; attempt < 8 && slider->GetValue() != value; ++attempt) {
            test::ClickAt(slider->mapToGlobal(QPoint(x, slider->height() / 2)));
            test::WaitFor([&] { return false; }, 100);
            const int step = (value - slider->GetValue()) * slider->width() / 100;
            x += step != 0 ? step : (value > slider->GetValue() ? 1 : -1);
        }
    }
};

TEST_F(SoundDevicesFollow, PluggedDevicesGetRowsOnEveryPanelAndUnpluggedOnesLoseThem) {
    Open(1);
    CModePanel* panel = CAudioArea::Instance();
    const int speakers = panel->SoundRowCount(AudioFlow::Render);
    const int mics = panel->SoundRowCount(AudioFlow::Capture);

    Clock::time_point plugged = Clock::now();
    auto headset = std::make_unique<test::SoundModule>(Sink("usbheadset", "USB_Headset"));
    ASSERT_TRUE(headset->Ok());
    ASSERT_TRUE(RowsAppear(AudioFlow::Render, "usbheadset", true, plugged));
    plugged = Clock::now();
    auto mic = std::make_unique<test::SoundModule>(Source("usbmic", "USB_Mic"));
    ASSERT_TRUE(mic->Ok());
    ASSERT_TRUE(RowsAppear(AudioFlow::Capture, "usbmic", true, plugged));
    for (CModePanel* each : Panels()) {
        EXPECT_EQ(each->SoundRowCount(AudioFlow::Render), speakers + 1);
        EXPECT_EQ(each->SoundRowCount(AudioFlow::Capture), mics + 1);
        EXPECT_EQ(RowCheck(each, AudioFlow::Render, "usbheadset")->GetToolTip(),
                  QStringLiteral("USB_Headset"));
        EXPECT_EQ(RowCheck(each, AudioFlow::Capture, "usbmic")->GetToolTip(),
                  QStringLiteral("USB_Mic"));
        EXPECT_FALSE(RowCheck(each, AudioFlow::Capture, "usbmic")->GetCheck())
            << "a device plugged in is not recorded until ticked";
    }

    // The speakers' list open: a device plugged in meanwhile joins it, and leaves it again.
    auto* button =
        dynamic_cast<CButtonUI*>(CPaintManagerUI::FindSubControlByName(panel, "speaker_list_btn"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsVisible());
    test::ClickAt(CentreOf(button));
    ASSERT_TRUE(test::WaitFor([&] { return panel->Popup() && panel->Popup()->isVisible(); }, 3000));
    const int before = panel->Popup()->height();
    plugged = Clock::now();
    auto dock = std::make_unique<test::SoundModule>(Sink("dock", "Dock_Speakers"));
    ASSERT_TRUE(dock->Ok());
    ASSERT_TRUE(RowsAppear(AudioFlow::Render, "dock", true, plugged));
    ASSERT_TRUE(test::WaitFor([&] { return panel->Popup() && panel->Popup()->isVisible(); }, 1000))
        << "the list stays open";
    EXPECT_EQ(RowCheck(panel, AudioFlow::Render, "dock")->window(), panel->Popup());
    EXPECT_GT(panel->Popup()->height(), before) << "and grows by the new row";
    QTest::qWait(200);
    ASSERT_TRUE(SaveArtifact("sound_devices_plugged.png"));

    // Clicks in the list still work: the new row is ticked from it.
    CCheckBoxUI* dockRow = RowCheck(panel, AudioFlow::Render, "dock");
    test::ClickAt(dockRow->mapToGlobal(QPoint(10, dockRow->height() / 2)));
    ASSERT_TRUE(test::WaitFor([&] { return dockRow->GetCheck(); }, 3000));
    dockRow->Activate();  // untick: unplugged, it would otherwise keep its row
    ASSERT_FALSE(dockRow->GetCheck());

    plugged = Clock::now();
    dock.reset();
    ASSERT_TRUE(RowsAppear(AudioFlow::Render, "dock", false, plugged));
    ASSERT_TRUE(test::WaitFor([&] { return panel->Popup() && panel->Popup()->isVisible(); }, 1000));
    EXPECT_EQ(panel->Popup()->height(), before) << "the list shrinks back";

    plugged = Clock::now();
    headset.reset();
    mic.reset();
    ASSERT_TRUE(RowsAppear(AudioFlow::Render, "usbheadset", false, plugged));
    ASSERT_TRUE(RowsAppear(AudioFlow::Capture, "usbmic", false, plugged));
    for (CModePanel* each : Panels()) {
        EXPECT_EQ(each->SoundRowCount(AudioFlow::Render), speakers);
        EXPECT_EQ(each->SoundRowCount(AudioFlow::Capture), mics);
    }
    panel->ClosePopup();
    QTest::qWait(200);
    ASSERT_TRUE(SaveArtifact("sound_devices_unplugged.png"));
}

// A microphone ticked at 40: other devices plugged and unplugged before it, itself unplugged
// (a start is refused, naming it, one message however often it is asked) and plugged in
// again, then the program restarted with the devices plugged in another order.
TEST_F(SoundDevicesFollow, ATickedDeviceKeepsItsTickAndVolumeAndIsNamedWhileItIsGone) {
    auto mic = std::make_unique<test::SoundModule>(Source("usbmic", "USB_Mic"));
    ASSERT_TRUE(mic->Ok());
    Open(1);
    CModePanel* panel = CAudioArea::Instance();
    ASSERT_TRUE(RowsAppear(AudioFlow::Capture, "usbmic", true, Clock::now()));
    CCheckBoxUI* tick = RowCheck(panel, AudioFlow::Capture, "usbmic");
    if (panel->SoundRowIndex(AudioFlow::Capture, "usbmic") > 0) {
        auto* button =
            dynamic_cast<CButtonUI*>(CPaintManagerUI::FindSubControlByName(panel, "mic_list_btn"));
        test::ClickAt(CentreOf(button));
        ASSERT_TRUE(
            test::WaitFor([&] { return panel->Popup() && panel->Popup()->isVisible(); }, 3000));
    }
    test::ClickAt(tick->mapToGlobal(QPoint(10, tick->height() / 2)));
    ASSERT_TRUE(test::WaitFor([&] { return tick->GetCheck(); }, 3000));
    CSliderUI* volume =
        panel->SoundRowVolume(AudioFlow::Capture, panel->SoundRowIndex(AudioFlow::Capture, "usbmic"));
    ClickVolume(volume, 40);
    ASSERT_EQ(volume->GetValue(), 40);
    panel->ClosePopup();
    auto expectTickedAt40 = [&](const char* when) {
        const int at = panel->SoundRowIndex(AudioFlow::Capture, "usbmic");
        ASSERT_GE(at, 0) << when;
        EXPECT_TRUE(panel->SoundRowCheck(AudioFlow::Capture, at)->GetCheck()) << when;
        EXPECT_EQ(panel->SoundRowVolume(AudioFlow::Capture, at)->GetValue(), 40) << when;
    };

    {
        test::SoundModule other(Source("webcammic", "Webcam_Mic"));
        ASSERT_TRUE(other.Ok());
        ASSERT_TRUE(RowsAppear(AudioFlow::Capture, "webcammic", true, Clock::now()));
        expectTickedAt40("with another microphone plugged in");
    }
    ASSERT_TRUE(RowsAppear(AudioFlow::Capture, "webcammic", false, Clock::now()));
    expectTickedAt40("with the other one gone");

    mic.reset();
    // Ticked, it keeps its row, marked as not connected.
    ASSERT_TRUE(TipBecomes(panel, QStringLiteral("USB_Mic（未连接）")));
    expectTickedAt40("unplugged");
    {
        // Its row in the list, red, as the user sees it.
        auto* button =
            dynamic_cast<CButtonUI*>(CPaintManagerUI::FindSubControlByName(panel, "mic_list_btn"));
        test::ClickAt(CentreOf(button));
        ASSERT_TRUE(
            test::WaitFor([&] { return panel->Popup() && panel->Popup()->isVisible(); }, 3000));
        QTest::qWait(200);
        ASSERT_TRUE(SaveArtifact("sound_devices_gone_row.png"));
        panel->ClosePopup();
    }

    // F7, and twice more while the message is up: one message, and no recording. The box
    // runs its own event loop, so what happens while it is up is done from a timer.
    std::vector<QString> shown;
    int mostAtOnce = 0;
    int phase = 0;  // 0: no box yet; 1: F7 pressed again; 2: answered
    Clock::time_point firstSeen;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        std::vector<QMessageBox*> open;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                open.push_back(box);
        }
        mostAtOnce = std::max(mostAtOnce, int(open.size()));
        for (QMessageBox* box : open) {
            if (shown.empty() || shown.back() != box->text())
                shown.push_back(box->text());
        }
        if (phase == 0 && !open.empty()) {
            phase = 1;
            firstSeen = Clock::now();
            test::RunCommand("xdotool key F7");
            test::RunCommand("xdotool key F7");
        } else if (phase == 1 && Clock::now() - firstSeen > std::chrono::seconds(1)) {
            phase = 2;
            SaveArtifact("sound_devices_not_connected.png");
            for (QMessageBox* box : open)
                box->button(QMessageBox::Ok)->click();
        }
    });
    watch.start();
    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(test::WaitFor(
        [&] { return phase == 2 && !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        8000));
    watch.stop();
    EXPECT_EQ(mostAtOnce, 1) << "never one message on another";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(),
              QStringLiteral("麦克风“USB_Mic”未连接，不能录制。\n请连接它，或者取消勾选。"));
    EXPECT_EQ(CRecordArea::Instance()->State(), 0);
    EXPECT_FALSE(CRecordArea::Instance()->Busy());

    mic = std::make_unique<test::SoundModule>(Source("usbmic", "USB_Mic"));
    ASSERT_TRUE(mic->Ok());
    ASSERT_TRUE(TipBecomes(panel, QStringLiteral("USB_Mic")));
    expectTickedAt40("plugged in again");

    // Another order at the next start: the other microphone is listed before it.
    Close();
    mic.reset();
    test::SoundModule other(Source("webcammic", "Webcam_Mic"));
    mic = std::make_unique<test::SoundModule>(Source("usbmic", "USB_Mic"));
    ASSERT_TRUE(other.Ok() && mic->Ok());
    Open(1);
    panel = CAudioArea::Instance();
    ASSERT_TRUE(RowsAppear(AudioFlow::Capture, "usbmic", true, Clock::now()));
    EXPECT_LT(panel->SoundRowIndex(AudioFlow::Capture, "webcammic"),
              panel->SoundRowIndex(AudioFlow::Capture, "usbmic"));
    expectTickedAt40("after a restart");
    EXPECT_FALSE(RowCheck(panel, AudioFlow::Capture, "webcammic")->GetCheck());
}

}  // namespace
}  // namespace orvane
