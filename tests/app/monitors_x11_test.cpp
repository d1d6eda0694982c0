// Recording from the main window on a desktop of two monitors of different sizes, each
// painted its own colour (the X.Org dummy driver): the panel's monitor button and its list,
// the monitor "full screen" records, and the countdown and the floating bar on that monitor.
// Pictures of both monitors during the countdown and while recording are saved as artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "app/main_wnd.h"
#include "platform/log.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "tests/app/message_boxes.h"
#include "tests/app/program_skin.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/media_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_monitors.h"
#include "tests/support/x11_test_client.h"
#include "toolkit/button_ui.h"
#include "toolkit/label_ui.h"
#include "toolkit/vertical_layout_ui.h"
#include "ui/count_down_wnd.h"
#include "ui/float_wnd.h"
#include "ui/pop_list_wnd.h"
#include "ui/record_area.h"
#include "ui/screen_chooser.h"
#include "ui/sel_rgn_wnd.h"

namespace orvane {
namespace {

using test::PrimaryMonitor;
using test::SecondMonitor;
using test::TestMonitor;

constexpr int kTimeoutMs = 15000;
const QSize kBar(380, 48);

void Key(const std::string& key) {
    test::RunCommand("xdotool key " + key);
}

CCountDownWnd* CountDown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* c = dynamic_cast<CCountDownWnd*>(w); c && c->isVisible())
            return c;
    }
    return nullptr;
}

QRect Rect(const TestMonitor& m) {
    return QRect(m.x, m.y, m.width, m.height);
}

class MonitorsFromWindow : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the display with monitors";
        qputenv("QT_QPA_PLATFORM", "xcb");
        av_log_set_level(AV_LOG_QUIET);
        ASSERT_TRUE(test::UseProgramSkin());
    }
    void SetUp() override {
        ASSERT_TRUE(desk_.Ok());
        test::PaintMonitors(desk_);
        settingsFile_ = dir_.Str() + "/settings.conf";
        folder_ = dir_.Path() / "recordings";
        std::filesystem::create_directories(folder_);
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        ASSERT_TRUE(store.WriteString(settings::kOutputDir, folder_.string()));
        ASSERT_TRUE(store.WriteDword("count_down", 1));
        ASSERT_TRUE(store.WriteDword("count_down_val", 2));
        ASSERT_TRUE(store.WriteDword("floatwnd_auto_hide", 0));
        ASSERT_TRUE(store.WriteDword("left_tab_sel", 0));
        test::MovePointer({100, 100});
    }
    void TearDown() override {
        window_.reset();
        StopLogging();
    }
    void Open() {
        window_ = std::make_unique<CMainWnd>(CMainWnd::Options{false, settingsFile_, {}, {}});
        ASSERT_TRUE(window_->Create());
        window_->CenterOnWorkArea();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    CRecordArea& Area() { return *CRecordArea::Instance(); }
    CButtonUI* Button(const char* name) {
        return dynamic_cast<CButtonUI*>(window_->Manager().FindControl(QString::fromUtf8(name)));
    }
    static QPoint CentreOf(QWidget* control) {
        return control->mapToGlobal(control->rect().center());
    }
    std::string StoredScreen() {
        SettingsStore store;
        EXPECT_TRUE(store.OpenFile(settingsFile_));
        return settings::ReadDesktopScreen(store);
    }
    // Picks row `row` of the monitor button's list as a user does: a click on the button,
    // one on the row.
    void ChooseInList(int row, const std::string& artifact) {
        CButtonUI* button = Button("screen_btn");
        ASSERT_NE(button, nullptr);
        test::ClickAt(CentreOf(button));
        ASSERT_TRUE(test::WaitFor(
            [&] {
                CPopListWnd* list = Area().ScreenChooser()->Popup();
                return list && list->isVisible();
            },
            kTimeoutMs));
        CPopListWnd* list = Area().ScreenChooser()->Popup();
        ASSERT_EQ(list->Layout()->GetCount(), 3) << "both monitors and all of them";
        QTest::qWait(300);
        ASSERT_TRUE(test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/" + artifact));
        test::ClickAt(CentreOf(list->Layout()->GetItemAt(row)));
        ASSERT_TRUE(
            test::WaitFor([&] { return Area().ScreenChooser()->Popup() == nullptr; }, kTimeoutMs));
    }

    // Stops the recording with F7 and returns the new file once it is finished (empty when
    // it does not come): `before` recordings were in the folder when it started.
    std::string StopAndTakeRecording(size_t before) {
        Key("F7");
        EXPECT_TRUE(
            test::WaitFor([&] { return Area().State() == 0 && !Area().Busy(); }, kTimeoutMs));
        std::vector<std::string> files;
        const bool arrived = test::WaitFor(
            [&] {
                files = test::RecordingsIn(folder_.string());
                return files.size() == before + 1 && test::IsFinishedRecording(files.back());
            },
            kTimeoutMs);
        EXPECT_TRUE(arrived);
        return arrived ? files.back() : std::string();
    }

    test::X11TestClient desk_;
    test::TempDir dir_;
    std::string settingsFile_;
    std::filesystem::path folder_;
    std::unique_ptr<CMainWnd> window_;
};

// The window opens on the primary monitor; its monitor button names the primary monitor and
// lists both monitors by name and size, and all of them together.
TEST_F(MonitorsFromWindow, TheMainWindowOpensOnThePrimaryMonitorWithTheMonitorButton) {
    Open();
    EXPECT_TRUE(Rect(PrimaryMonitor()).contains(window_->geometry()))
        << window_->geometry().x() << "," << window_->geometry().y();
    CButtonUI* button = Button("screen_btn");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsVisible());
    EXPECT_EQ(button->GetText(), QStringLiteral("DUMMY0  1920 × 1080"));
    ASSERT_TRUE(test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/monitors_main.png"));
}

// Each choice of the list: what the file holds (size and colour), where the countdown and
// the floating bar stand, and what is stored.
TEST_F(MonitorsFromWindow, FullScreenRecordsTheChosenMonitorWithTheCountdownAndBarOnIt) {
    struct Case {
        int row;                // in the list: DUMMY0, DUMMY1, all
        const char* stored;     // desktop_screen afterwards
        const char* label;      // the button's text, less the words of the window's language
        QSize file;             // the recording's size
        const TestMonitor* on;  // where the countdown and the bar stand
        const char* artifact;
    };
    const Case cases[] = {
        {1, "DUMMY1", "DUMMY1  1280 × 1024", {1280, 1024}, &SecondMonitor(), "second"},
        {2, "all", "3200 × 1080", {3200, 1080}, &PrimaryMonitor(), "all"},
        // The primary one is stored as no choice: it follows the desktop's primary monitor.
        {0, "", "DUMMY0  1920 × 1080", {1920, 1080}, &PrimaryMonitor(), "primary"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.artifact);
        const std::string prefix = std::string("monitors_") + c.artifact;
        ChooseInList(c.row, prefix + "_list.png");
        EXPECT_EQ(StoredScreen(), c.stored);
        // "All monitors" is in the window's language; names and sizes are the same in all.
        const QString label = Button("screen_btn")->GetText();
        EXPECT_TRUE(label.endsWith(QString::fromUtf8(c.label))) << label.toStdString();

        const size_t before = test::RecordingsIn(folder_.string()).size();
        Key("F7");
        ASSERT_TRUE(test::WaitFor([] { return CountDown() != nullptr; }, kTimeoutMs));
        const QRect monitor = Rect(*c.on);
        EXPECT_EQ(CountDown()->geometry(),
                  QRect(monitor.center() - QPoint(79, 79), QSize(160, 160)))
            << "centred on the recorded monitor";
        CFloatWnd* bar = Area().FloatWindow();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->geometry(), QRect(QPoint(monitor.right() + 1 + 8 - kBar.width(),
                                                monitor.bottom() + 1 - kBar.height()),
                                         kBar))
            << "at the bottom right of the recorded monitor";
        QTest::qWait(400);
        ASSERT_TRUE(
            test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/" + prefix + "_countdown.png"));
        ASSERT_TRUE(test::WaitFor([&] { return Area().State() == 1; }, kTimeoutMs));
        QTest::qWait(1500);
        ASSERT_TRUE(
            test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/" + prefix + "_recording.png"));
        const std::string file = StopAndTakeRecording(before);
        ASSERT_FALSE(file.empty());
        const test::MediaSummary media = test::ReadMediaFile(file);
        ASSERT_TRUE(media.opened) << media.error;
        ASSERT_FALSE(media.streams.empty());
        const test::StreamSummary* video = nullptr;
        for (const auto& s : media.streams)
            if (s.isVideo)
                video = &s;
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(QSize(video->width, video->height), c.file);
        // The monitors' colours where each lies in the file: its corners away from the bar.
        const auto picture = test::DecodeLastPicture(file);
        ASSERT_TRUE(picture);
        const int dx = c.file.width() == 3200 ? 0 : -monitor.x();
        for (const TestMonitor* m : {&PrimaryMonitor(), &SecondMonitor()}) {
            const bool inFile = c.file.width() == 3200 || m == c.on;
            if (!inFile)
                continue;
            for (const QPoint& p :
                 {QPoint(m->x + 4, m->y + 4), QPoint(m->x + m->width - 5, m->y + 4),
                  QPoint(m->x + 4, m->y + m->height - 5)}) {
                EXPECT_TRUE(test::ColorsClose(picture->Rgb(p.x() + dx, p.y()), m->rgb))
                    << m->output << " at " << p.x() << "," << p.y() << ": " << std::hex
                    << picture->Rgb(p.x() + dx, p.y());
            }
        }
    }
}

// The recorded monitor turned off while recording: the recording stops by itself with a
// finished file, and the window says why, as for any device that went away.
TEST_F(MonitorsFromWindow, TheRecordedMonitorGoneStopsTheRecordingAndTheWindowSaysWhy) {
    {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        ASSERT_TRUE(store.WriteString(settings::kDesktopScreen, SecondMonitor().output));
        ASSERT_TRUE(store.WriteDword("count_down", 0));
    }
    test::MessageBoxes boxes;
    Open();
    Key("F7");
    ASSERT_TRUE(test::WaitFor([&] { return Area().State() == 1; }, kTimeoutMs));
    QTest::qWait(1000);
    std::string out;
    const bool turnedOff = test::RunXrandr({"--output", SecondMonitor().output, "--off"}, &out);
    EXPECT_TRUE(turnedOff) << out;
    const bool stopped = test::WaitFor(
        [&] { return Area().State() == 0 && !Area().Busy() && !boxes.Texts().empty(); },
        kTimeoutMs);
    EXPECT_TRUE(test::RestoreMonitors());
    ASSERT_TRUE(stopped) << "the recording did not stop by itself";
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("the recorded monitor DUMMY1 is gone")))
        << boxes.Texts()[0].toStdString();
    std::vector<std::string> files;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            files = test::RecordingsIn(folder_.string());
            return files.size() == 1 && test::IsFinishedRecording(files[0]);
        },
        kTimeoutMs));
    const auto picture = test::DecodeLastPicture(files[0]);
    ASSERT_TRUE(picture) << "the file plays";
    EXPECT_EQ(QSize(picture->width, picture->height), QSize(1280, 1024));
    EXPECT_TRUE(test::ColorsClose(picture->Rgb(640, 100), SecondMonitor().rgb));
}

// The selection window covers both monitors: a region dragged on the monitor that is not
// the primary one, and one snapped to a window there, are recorded pixel for pixel. The test
// window's edges are the region's: a file off by a pixel shows the monitor's colour there.
TEST_F(MonitorsFromWindow, ARegionOnTheOtherMonitorIsDraggedOrSnappedAndRecordedExactly) {
    constexpr uint32_t kTarget = 0xC03030;
    desk_.ShowWindow(200, 200, 800, 600, kTarget);
    {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        ASSERT_TRUE(store.WriteDword("count_down", 0));
    }
    Open();
    struct Case {
        const char* how;
        bool drag;
    };
    for (const Case& c : {Case{"dragged", true}, Case{"snapped", false}}) {
        SCOPED_TRACE(c.how);
        // The first time the switch button ("to a region"), after that the region button.
        auto* label = dynamic_cast<CLabelUI*>(
            window_->Manager().FindControl(QStringLiteral("sel_rgn_btn_info")));
        ASSERT_NE(label, nullptr);
        const bool regionChosen =
            label->GetText() == QCoreApplication::translate("CRecordArea", "区域");
        test::ClickAt(CentreOf(Button(regionChosen ? "sel_rgn_btn" : "switch_btn")));
        ASSERT_TRUE(test::WaitFor(
            [&] { return Area().SelectionWindow() && Area().SelectionWindow()->isVisible(); },
            kTimeoutMs));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Area().SelectionWindow()));
        EXPECT_EQ(Area().SelectionWindow()->geometry(),
                  QRect(0, 0, test::kMonitorsRootWidth, test::kMonitorsRootHeight))
            << "over every monitor";
        if (c.drag) {
            test::DragPointer({200, 200}, {999, 799});
        } else {
            test::MovePointer({600, 500});
            QTest::qWait(300);
            ASSERT_TRUE(test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) +
                                         "/monitors_selection_snap.png"));
            test::ClickAt({600, 500});
        }
        ASSERT_TRUE(test::WaitFor(
            [&] { return !Area().SelectionWindow() || !Area().SelectionWindow()->isVisible(); },
            kTimeoutMs));
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        EXPECT_EQ(store.ReadBinary(settings::kDesktopSelectRgn), (BinaryValue{200, 200, 999, 799}));

        const size_t before = test::RecordingsIn(folder_.string()).size();
        test::MovePointer({2500, 900});
        Key("F7");
        ASSERT_TRUE(test::WaitFor([&] { return Area().State() == 1; }, kTimeoutMs));
        QTest::qWait(1200);
        ASSERT_TRUE(test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/monitors_region_" +
                                     c.how + ".png"));
        const std::string file = StopAndTakeRecording(before);
        ASSERT_FALSE(file.empty());
        const auto picture = test::DecodeLastPicture(file);
        ASSERT_TRUE(picture);
        ASSERT_EQ(QSize(picture->width, picture->height), QSize(800, 600));
        for (const QPoint& p :
             {QPoint(0, 0), QPoint(799, 0), QPoint(0, 599), QPoint(799, 599), QPoint(400, 300)}) {
            EXPECT_TRUE(test::ColorsClose(picture->Rgb(p.x(), p.y()), kTarget))
                << p.x() << "," << p.y() << ": " << std::hex << picture->Rgb(p.x(), p.y());
        }
    }
}

// A pop-up list stays inside the monitor of its button: the monitor list opened near the
// bottom of the smaller monitor ends at that monitor's bottom (1024), not the primary's (1080).
TEST_F(MonitorsFromWindow, APopUpListStaysOnTheMonitorOfItsButton) {
    Open();
    CButtonUI* button = Button("screen_btn");
    ASSERT_NE(button, nullptr);
    const int below = CentreOf(button).y() - window_->y();
    window_->move(100, SecondMonitor().height - 20 - below);
    ASSERT_TRUE(test::WaitFor([&] { return CentreOf(button).y() == SecondMonitor().height - 20; },
                              kTimeoutMs));
    test::ClickAt(CentreOf(button));
    ASSERT_TRUE(test::WaitFor(
        [&] {
            CPopListWnd* list = Area().ScreenChooser()->Popup();
            return list && list->isVisible();
        },
        kTimeoutMs));
    const QRect list = Area().ScreenChooser()->Popup()->geometry();
    EXPECT_TRUE(Rect(SecondMonitor()).contains(list))
        << list.x() << "," << list.y() << " " << list.width() << "x" << list.height();
    ASSERT_TRUE(test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/monitors_list_low.png"));
    Key("Escape");
}

}  // namespace
}  // namespace orvane
