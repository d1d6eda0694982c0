// Recording from the main window on the test display, in this process, as a user does it:
// hot keys through the X server, clicks with xdotool on the main window's and the floating
// bar's buttons, and the finished files read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "app/left_tab_bar.h"
#include "app/main_wnd.h"
#include "platform/log.h"
#include "settings/settings_table.h"
#include "tests/app/message_boxes.h"
#include "tests/app/program_skin.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/child_process.h"
#include "tests/support/media_file.h"
#include "tests/support/sound_tools.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_test_client.h"
#include "toolkit/button_ui.h"
#include "toolkit/check_box_ui.h"
#include "toolkit/option_ui.h"
#include "ui/audio_area.h"
#include "ui/count_down_wnd.h"
#include "ui/desktop_area.h"
#include "ui/float_wnd.h"
#include "ui/lcd_digit.h"
#include "ui/panel_settings.h"
#include "ui/record_area.h"
#include "ui/tick_count.h"

namespace orvane {
namespace {

constexpr int kTimeoutMs = 15000;
const QRect kScreen(0, 0, 1920, 1080);
const QSize kBar(380, 48);
// Where the bar starts: at the bottom right, standing out by the 8-pixel strip.
const QPoint kBarStart(1920 + 8 - 380, 1080 - 48);

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Pause(int ms) {
    test::WaitFor([] { return false; }, ms);
}

void Key(const std::string& key) {
    test::RunCommand("xdotool key " + key);
}

bool CountDownOnScreen() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (dynamic_cast<CCountDownWnd*>(w) != nullptr && w->isVisible())
            return true;
    }
    return false;
}

class RecordFromWindow : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("ORVANE_SYNTHETIC_CAMERAS", "1");
        // Reading back files that are not finished yet fails, as it should, and says so.
        av_log_set_level(AV_LOG_QUIET);
        ASSERT_TRUE(test::UseProgramSkin());
    }
    void SetUp() override {
        settingsFile_ = dir_.Str() + "/settings.conf";
        folder_ = dir_.Path() / "recordings";
        std::filesystem::create_directories(folder_);
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        ASSERT_TRUE(store.WriteString(settings::kOutputDir, folder_.string()));
        ASSERT_TRUE(store.WriteDword("count_down", 0));
        ASSERT_TRUE(store.WriteDword("floatwnd_auto_hide", 0));
        test::MovePointer({100, 100});
    }
    void TearDown() override {
        window_.reset();  // finishes a recording still running
        StopLogging();
    }
    void StoreDword(const std::string& name, uint32_t value) {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        ASSERT_TRUE(store.WriteDword(name, value));
    }
    // `devices`: the devices the window lists instead of following the sound server's.
    void Open(int tab = 0, std::optional<RecordingDevices> devices = std::nullopt) {
        StoreDword("left_tab_sel", uint32_t(tab));
        window_ = std::make_unique<CMainWnd>(
            CMainWnd::Options{false, settingsFile_, std::move(devices), {}});
        ASSERT_TRUE(window_->Create());
        window_->CenterOnWorkArea();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ASSERT_EQ(Area().Mode(), tab);
    }

    CRecordArea& Area() { return *CRecordArea::Instance(); }
    CButtonUI* Button(const char* name) {
        return dynamic_cast<CButtonUI*>(window_->Manager().FindControl(QString::fromUtf8(name)));
    }
    CButtonUI* BarButton(const char* name) {
        CFloatWnd* bar = Area().FloatWindow();
        return bar ? dynamic_cast<CButtonUI*>(bar->Manager().FindControl(QString::fromUtf8(name)))
                   : nullptr;
    }
    static QPoint CentreOf(CControlUI* control) {
        return control->mapToGlobal(control->rect().center());
    }
    bool WaitForState(int state, int timeoutMs = kTimeoutMs) {
        return test::WaitFor([&] { return Area().State() == state; }, timeoutMs);
    }
    // The bar's clock as it shows, "hhmmss".
    std::string Clock() {
        std::string shown;
        for (const char* name : {"h_ten", "h_one", "m_ten", "m_one", "s_ten", "s_one"}) {
            auto* digit = dynamic_cast<CLCDDigit*>(
                Area().FloatWindow()->Manager().FindControl(QString::fromUtf8(name)));
            shown += digit ? char('0' + digit->Value()) : '?';
        }
        return shown;
    }
    std::vector<std::string> Files() const { return test::RecordingsIn(folder_.string()); }
    // The recording's file once it is finished, or an empty summary.
    test::MediaSummary FinishedFile(const std::string& path) {
        test::WaitFor([&] { return test::IsFinishedRecording(path); }, kTimeoutMs);
        return test::ReadMediaFile(path);
    }
    static const test::StreamSummary* Video(const test::MediaSummary& m) {
        for (const auto& s : m.streams)
            if (s.isVideo)
                return &s;
        return nullptr;
    }
    // Index of a speaker in the main window's list.
    // The speaker's row in the panels (the same in each).
    int SpeakerIndex(const std::string& id) {
        return CAudioArea::Instance()->SoundRowIndex(AudioFlow::Render, id);
    }

    test::TempDir dir_;
    std::string settingsFile_;
    std::filesystem::path folder_;
    std::unique_ptr<CMainWnd> window_;
};

TEST_F(RecordFromWindow, EachModeShowsItsButtonsWithTheHotKeysInTheirTooltips) {
    Open();
    // A new store ticks the first speaker and microphone for sound recordings, and the
    // virtual cameras are there: every mode can start.
    struct Case {
        int tab;
        QMargins padding;
    };
    const Case cases[] = {{0, {72, 20, 0, 0}}, {1, {72, 96, 0, 0}}, {2, {72, 96, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        CLeftTabBar::Instance()->Select(c.tab);
        ASSERT_EQ(Area().Mode(), c.tab);
        CButtonUI* start = Button("start_stop_btn");
        EXPECT_EQ(start->GetToolTip(), QStringLiteral("开始录制\r\n热键: F7"));
        EXPECT_EQ(start->GetImage("normalimage"),
                  QStringLiteral("file='start.png' source='0,0,100,100' dest='0,0,100,100'"));
        EXPECT_EQ(start->GetImage("pushedimage"),
                  QStringLiteral("file='start.png' source='200,0,300,100' dest='0,0,100,100'"));
        EXPECT_EQ(start->GetPadding(), c.padding);
        EXPECT_TRUE(start->IsEnabled());
        EXPECT_FALSE(Button("pause_continue_btn")->IsVisible());
        EXPECT_TRUE(Button("pause_continue_btn")->GetToolTip().endsWith("\r\n热键: F8"));
        EXPECT_EQ(window_->Manager().FindControl("sel_rgn_area")->IsVisible(), c.tab == 0);
    }
}

TEST_F(RecordFromWindow, TheHotKeyStartsACountdownThenTheRecordingRunsUntilStopped) {
    StoreDword("count_down", 1);
    StoreDword("count_down_val", 3);
    Open();
    // The usage report after the stop gets the recorded seconds, the countdown left out.
    RecordAreaContext context = Area().Context();
    std::vector<int> reported;
    context.reportRecordingLength = [&](int seconds) { reported.push_back(seconds); };
    Area().SetContext(context);
    test::X11TestClient desk;
    ASSERT_TRUE(desk.Ok());
    // A window under the countdown's place that notes the clicks it gets.
    const unsigned long below = desk.ShowWindow(860, 440, 200, 200, 0x336699);
    desk.ListenForClicks(below);

    const Clock::time_point pressed = Clock::now();
    Key("F7");
    EXPECT_TRUE(test::WaitFor([&] { return !window_->isVisible(); }, 2000))
        << "the main window hides at once";
    ASSERT_TRUE(test::WaitFor(CountDownOnScreen, 2000));
    // The window noted its start before its countdown came on screen.
    const Clock::time_point countDownSeen = Clock::now();
    CCountDownWnd* countDown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = dynamic_cast<CCountDownWnd*>(w))
            countDown = c;
    ASSERT_NE(countDown, nullptr);
    EXPECT_EQ(countDown->geometry(), QRect(880, 460, 160, 160));
    EXPECT_TRUE(countDown->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(countDown->windowFlags() & Qt::Tool) << "no taskbar entry";

    // The bar waits at the bottom right with its buttons inert.
    CFloatWnd* bar = Area().FloatWindow();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry(), QRect(kBarStart, kBar));
    Pause(600);
    ASSERT_TRUE(test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/countdown.png"));
    test::ClickAt(CentreOf(BarButton("stop_btn")));
    // A click at the countdown's centre reaches the window below it.
    test::ClickAt({960, 540});
    EXPECT_TRUE(test::WaitFor([&] { return desk.TakeClick(below); }, 2000))
        << "the click did not pass through the countdown";
    test::MovePointer({100, 100});
    desk.Destroy(below);

    ASSERT_TRUE(WaitForState(1)) << "the recording starts when the countdown ends";
    const Clock::time_point startSeen = Clock::now();
    EXPECT_GT(SecondsSince(pressed), 2.5);
    EXPECT_FALSE(CountDownOnScreen());
    ASSERT_EQ(Area().FloatWindow(), bar) << "the stop click during the countdown did nothing";
    ASSERT_TRUE(test::WaitFor([&] { return Clock() >= "000002"; }, 4000)) << Clock();
    EXPECT_LT(Clock(), "000010");
    ASSERT_TRUE(test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/float_bar.png"));

    const Clock::time_point stopSent = Clock::now();
    Key("F7");
    ASSERT_TRUE(WaitForState(0));
    const Clock::time_point stopSeen = Clock::now();
    EXPECT_EQ(Area().FloatWindow(), nullptr);
    EXPECT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, 2000));
    ASSERT_EQ(reported.size(), 1u);
    // Whole seconds between the window's start and stop, which lie between what the test did
    // and what it saw (a loaded machine hands the keys on late), less the countdown.
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    EXPECT_LE(reported[0], int(seconds(stopSeen - pressed)) - 3);
    EXPECT_GE(reported[0], int(seconds(stopSent - countDownSeen)) - 3);
    ASSERT_EQ(Files().size(), 1u);
    const test::MediaSummary file = FinishedFile(Files()[0]);
    ASSERT_TRUE(file.opened) << file.error;
    const test::StreamSummary* video = Video(file);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->width, 1920);
    // The file begins after the countdown and ends at the stop. The recording began between
    // the countdown's end (three seconds after the key, at the earliest) and the moment the
    // test saw it running, and stopped between the stop key and the moment the test saw it
    // idle; a picture's length (1/20 s) either way.
    EXPECT_LE(video->endSeconds, seconds(stopSeen - pressed) - 3.0 + 0.05);
    EXPECT_GE(video->endSeconds, seconds(stopSent - startSeen) - 0.05);
}

TEST_F(RecordFromWindow, TheBarsAndTheMainWindowsButtonsStopAndASecondStartFollowsAtOnce) {
    Open();
    // Start with the main window's button, stop with the bar's.
    test::ClickAt(CentreOf(Button("start_stop_btn")));
    ASSERT_TRUE(WaitForState(1));
    ASSERT_NE(Area().FloatWindow(), nullptr);
    Pause(1500);
    test::ClickAt(CentreOf(BarButton("stop_btn")));
    ASSERT_TRUE(WaitForState(0));
    EXPECT_EQ(Area().FloatWindow(), nullptr);
    EXPECT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, 2000));

    // At once again, by the hot key: its thread finishes the first file before it begins.
    Key("F7");
    ASSERT_TRUE(WaitForState(1));
    Pause(1500);
    // The bar's show button brings the main window back; its own button stops.
    test::ClickAt(CentreOf(BarButton("show_main_wnd")));
    ASSERT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, 2000));
    ASSERT_TRUE(test::WaitFor([&] { return Button("start_stop_btn")->IsEnabled(); }, 2000));
    EXPECT_EQ(Button("start_stop_btn")->GetToolTip(), QStringLiteral("停止录制\r\n热键: F7"));
    test::ClickAt(CentreOf(Button("start_stop_btn")));
    ASSERT_TRUE(WaitForState(0));

    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& path : files) {
        const test::MediaSummary file = FinishedFile(path);
        ASSERT_TRUE(file.opened) << path << ": " << file.error;
        const test::StreamSummary* video = Video(file);
        ASSERT_NE(video, nullptr) << path;
        // About the 1.5 s waited, plus the clicks' own time.
        EXPECT_GT(video->endSeconds, 1.2) << path;
        EXPECT_LT(video->endSeconds, 3.5) << path;
    }
}

// With "record_hide_wnd" set, a recording shows no floating bar at all (the hot keys drive
// it); without it the bar is there. Either way the main window steps aside and the file is
// recorded.
TEST_F(RecordFromWindow, TheHideSettingLeavesTheFloatingBarOutWhileRecording) {
    const struct {
        uint32_t hide;
        bool bar;
    } cases[] = {{0, true}, {1, false}};
    auto barsOnScreen = [] {
        int shown = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            shown += dynamic_cast<CFloatWnd*>(w) != nullptr && w->isVisible();
        return shown;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hide);
        StoreDword("record_hide_wnd", c.hide);
        Open();
        const size_t before = Files().size();
        Key("F7");
        ASSERT_TRUE(WaitForState(1));
        // Long enough for a bar on its way to the screen to be on it.
        Pause(1500);
        EXPECT_EQ(Area().FloatWindow() != nullptr, c.bar);
        EXPECT_EQ(barsOnScreen(), c.bar ? 1 : 0);
        EXPECT_FALSE(window_->isVisible()) << "the main window steps aside";
        Key("F7");
        ASSERT_TRUE(WaitForState(0));
        EXPECT_EQ(barsOnScreen(), 0);
        EXPECT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, 2000));
        ASSERT_EQ(Files().size(), before + 1);
        const test::MediaSummary file = FinishedFile(Files().back());
        ASSERT_TRUE(file.opened) << file.error;
        const test::StreamSummary* video = Video(file);
        ASSERT_NE(video, nullptr);
        EXPECT_GT(video->endSeconds, 1.0);
        window_.reset();
    }
}

TEST_F(RecordFromWindow, PausingFreezesTheClockAndLeavesThePausedSpanOutOfTheFile) {
    Open();
    Key("F7");
    ASSERT_TRUE(WaitForState(1));
    Pause(1500);
    test::ClickAt(CentreOf(BarButton("pause_continue_btn")));
    ASSERT_TRUE(WaitForState(2));
    EXPECT_EQ(Button("pause_continue_btn")->GetToolTip(), QStringLiteral("继续录制\r\n热键: F8"));
    EXPECT_EQ(BarButton("pause_continue_btn")->GetToolTip(),
              QStringLiteral("继续录制\r\n热键: F8"));
    EXPECT_EQ(BarButton("pause_continue_btn")->GetImage("normalimage"),
              QStringLiteral("file='float_continue.png' source='0,0,32,32' dest='0,0,32,32'"));
    const std::string frozen = Clock();
    Pause(2200);
    EXPECT_EQ(Clock(), frozen) << "the clock stands while paused";

    Key("F8");
    ASSERT_TRUE(WaitForState(1));
    EXPECT_EQ(BarButton("pause_continue_btn")->GetToolTip(),
              QStringLiteral("暂停录制\r\n热键: F8"));
    Pause(1200);
    EXPECT_GT(Clock(), frozen);
    Key("F8");
    ASSERT_TRUE(WaitForState(2));
    Pause(1500);
    Key("F7");  // stopped while paused
    ASSERT_TRUE(WaitForState(0));

    ASSERT_EQ(Files().size(), 1u);
    const test::MediaSummary file = FinishedFile(Files()[0]);
    const test::StreamSummary* video = Video(file);
    ASSERT_NE(video, nullptr);
    // 1.5 s and 1.2 s recorded; the 2.2 s and 1.5 s paused are not in the file.
    EXPECT_NEAR(video->endSeconds, 2.7, 0.7);
}

TEST_F(RecordFromWindow, SoundModeNeedsADeviceAndTakesItsVolumeLive) {
    StoreDword(settings::SpeakerSel(RecordMode::Audio, 0).name, 0);
    StoreDword(settings::MicSel(RecordMode::Audio, 0).name, 0);
    Open(1);
    EXPECT_FALSE(Button("start_stop_btn")->IsEnabled());
    {
        test::MessageBoxes boxes;
        Area().StartStop(false);
        ASSERT_TRUE(test::WaitFor([&] { return !boxes.Texts().empty(); }, 2000));
        EXPECT_EQ(boxes.Texts()[0], QStringLiteral("选择的录制内容不对！"));
    }
    EXPECT_EQ(Area().State(), 0);
    EXPECT_EQ(Area().FloatWindow(), nullptr);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(Files().empty());

    const int speaker = SpeakerIndex("speaker1");
    ASSERT_GE(speaker, 0);
    CCheckBoxUI* box = CAudioArea::Instance()->SoundRowCheck(AudioFlow::Render, speaker);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->Activate());  // as a click on it
    EXPECT_TRUE(Button("start_stop_btn")->IsEnabled());
    test::TonePlayer tone("speaker1", 440.0);
    ASSERT_TRUE(tone.Ok());
    Key("F7");
    ASSERT_TRUE(WaitForState(1));
    Pause(2000);
    Area().SetDeviceVolume(SoundRowTag(AudioFlow::Render, speaker), 10);
    Pause(2000);
    Key("F7");
    ASSERT_TRUE(WaitForState(0));

    ASSERT_EQ(Files().size(), 1u);
    EXPECT_EQ(std::filesystem::path(Files()[0]).extension(), ".m4a");
    const test::MediaSummary file = FinishedFile(Files()[0]);
    ASSERT_TRUE(file.opened) << file.error;
    ASSERT_EQ(file.streams.size(), 1u);
    EXPECT_EQ(file.streams[0].codec, "ac3");
    const test::DecodedSound sound = test::DecodeSound(Files()[0]);
    const double before = test::ToneLevelBetween(sound.samples, sound.rate, 440.0, 0.5, 1.5);
    const double after = test::ToneLevelBetween(sound.samples, sound.rate, 440.0, 2.8, 3.6);
    EXPECT_GT(before, 0.05);
    EXPECT_LT(after, before * 0.3) << "the volume turned down while recording";
}

TEST_F(RecordFromWindow, CameraModeRecordsTheCamera) {
    Open(2);
    ASSERT_TRUE(Button("start_stop_btn")->IsEnabled());
    Key("F7");
    ASSERT_TRUE(WaitForState(1));
    Pause(2000);
    Key("F7");
    ASSERT_TRUE(WaitForState(0));
    ASSERT_EQ(Files().size(), 1u);
    const test::MediaSummary file = FinishedFile(Files()[0]);
    const test::StreamSummary* video = Video(file);
    ASSERT_NE(video, nullptr) << file.error;
    EXPECT_EQ(video->codec, "h264");
    EXPECT_GT(video->packets, 10);
    EXPECT_GT(video->width, 0);
    // The camera's own pictures, in the order it took them, shown as a mirror as the panel
    // stores by default: the number each carries along its top edge rises through the file,
    // and its lower half, red on the left and blue on the right, comes out the other way.
    const std::vector<int64_t> numbers = test::ReadPatternNumbers(Files()[0], true);
    ASSERT_GT(numbers.size(), 10u);
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_GT(numbers[i], numbers[i - 1]) << "picture " << i;
    const std::vector<test::DecodedPicture> pictures = test::DecodePictures(Files()[0], 1);
    ASSERT_EQ(pictures.size(), 1u);
    const test::DecodedPicture& first = pictures[0];
    const uint32_t left = first.Rgb(first.width / 4, first.height * 3 / 4);
    const uint32_t right = first.Rgb(first.width * 3 / 4, first.height * 3 / 4);
    EXPECT_TRUE(test::ColorsClose(left, 0x0000FF, 40)) << std::hex << left;
    EXPECT_TRUE(test::ColorsClose(right, 0xFF0000, 40)) << std::hex << right;
}

TEST_F(RecordFromWindow, APreparationFailureIsShownDuringTheCountdownThenAllIsIdle) {
    const std::string log = dir_.Str() + "/record.log";
    ASSERT_TRUE(LogToFile(log));
    StoreDword("count_down", 1);
    StoreDword("count_down_val", 5);
    // A speaker the window lists that the sound server does not have.
    RecordingDevices devices;
    devices.speakers = {{"vanishing", "Vanishing", true}};
    Open(0, devices);
    const int speaker = SpeakerIndex("vanishing");
    ASSERT_GE(speaker, 0);
    CCheckBoxUI* box = CDesktopArea::Instance()->SoundRowCheck(AudioFlow::Render, speaker);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->Activate());  // as a click on it
    ASSERT_TRUE(box->GetCheck());

    std::vector<bool> countDownShown;  // whether the countdown was up as each box was read
    test::MessageBoxes boxes(QMessageBox::Ok,
                             [&] { countDownShown.push_back(CountDownOnScreen()); });
    const Clock::time_point pressed = Clock::now();
    Key("F7");
    ASSERT_TRUE(test::WaitFor([&] { return !boxes.Texts().empty(); }, 4000));
    EXPECT_EQ(boxes.Texts()[0], QStringLiteral("准备录制失败！ 请查看日志以确定错误原因。"));
    ASSERT_FALSE(countDownShown.empty());
    EXPECT_TRUE(countDownShown[0]) << "shown during the countdown";
    EXPECT_NE(Area().FloatWindow(), nullptr) << "still starting";

    ASSERT_TRUE(test::WaitFor([&] { return Area().FloatWindow() == nullptr; }, 8000));
    EXPECT_GT(SecondsSince(pressed), 4.5) << "idle again only when the countdown has ended";
    EXPECT_EQ(Area().State(), 0);
    EXPECT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, 2000));
    EXPECT_FALSE(window_->Manager().IsWindowDisabled());
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(CLeftTabBar::Instance()->Tab(k)->IsEnabled()) << k;
    EXPECT_TRUE(Files().empty());
    std::ifstream in(log);
    const std::string logged((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(logged.find("record: the recording cannot be prepared: speaker 'vanishing'"),
              std::string::npos)
        << logged;
}

TEST_F(RecordFromWindow, WithAutoHideTheBarSlidesToTheEdgeUnlessItStandsInTheMiddle) {
    StoreDword("floatwnd_auto_hide", 1);
    Open();
    Key("F7");
    ASSERT_TRUE(WaitForState(1));
    CFloatWnd* bar = Area().FloatWindow();
    ASSERT_NE(bar, nullptr);
    // Without a countdown it starts parked at the edge, the strip showing.
    EXPECT_EQ(bar->x(), 1920 - 8);
    // The pointer on the strip brings it back.
    test::MovePointer({1916, kBarStart.y() + 24});
    ASSERT_TRUE(test::WaitFor([&] { return bar->x() == kBarStart.x(); }, 3000)) << bar->x();
    // After four seconds without the pointer it slides back to the edge.
    test::MovePointer({300, 300});
    const Clock::time_point left = Clock::now();
    ASSERT_TRUE(test::WaitFor([&] { return bar->x() == 1920 - 8; }, 8000)) << bar->x();
    EXPECT_GT(SecondsSince(left), 3.9);
    EXPECT_EQ(bar->y(), kBarStart.y());

    // Dragged by its clock to the middle of the screen, it stays there.
    test::MovePointer({1916, kBarStart.y() + 24});
    ASSERT_TRUE(test::WaitFor([&] { return bar->x() == kBarStart.x(); }, 3000));
    const QPoint grip = CentreOf(static_cast<CControlUI*>(bar->Manager().FindControl("m_one")));
    test::DragPointer(grip, grip - QPoint(900, 500));
    const QPoint middle = kBarStart - QPoint(900, 500);
    ASSERT_TRUE(test::WaitFor([&] { return bar->pos() == middle; }, 3000))
        << bar->x() << "," << bar->y();
    test::MovePointer({100, 100});
    Pause(5500);
    EXPECT_EQ(bar->pos(), middle) << "a bar in the middle never hides";

    // Turning auto-hide off is stored and used by the next recording.
    test::ClickAt(CentreOf(BarButton("hide_float_wnd")));
    ASSERT_TRUE(test::WaitFor([&] { return !Area().AutoHide(); }, 2000));
    EXPECT_EQ(BarButton("hide_float_wnd")->GetToolTip(), QStringLiteral("自动隐藏"));
    EXPECT_EQ(window_->Settings().ReadDword("floatwnd_auto_hide"), 0u);
    Key("F7");
    ASSERT_TRUE(WaitForState(0));
    Key("F7");
    ASSERT_TRUE(WaitForState(1));
    test::MovePointer({100, 100});
    Pause(5000);
    ASSERT_NE(Area().FloatWindow(), nullptr);
    EXPECT_EQ(Area().FloatWindow()->pos(), kBarStart) << "auto-hide is off now";
    Key("F7");
    ASSERT_TRUE(WaitForState(0));
}

TEST_F(RecordFromWindow, WithAutoHideTheBarReachesTheEdgeAsTheCountdownEnds) {
    StoreDword("floatwnd_auto_hide", 1);
    StoreDword("count_down", 1);
    StoreDword("count_down_val", 3);
    Open();
    Key("F7");
    ASSERT_TRUE(test::WaitFor([&] { return Area().FloatWindow() != nullptr; }, 2000));
    CFloatWnd* bar = Area().FloatWindow();
    EXPECT_EQ(bar->pos(), kBarStart) << "it starts in full view";
    // The slide is timed to end a second before the countdown does. Both happen on the
    // window's event loop: once the recording has started and whatever timer was due by then
    // has run, the bar is at the edge, however loaded the machine.
    ASSERT_TRUE(WaitForState(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->x(), 1920 - 8);
    Pause(1000);
    EXPECT_EQ(bar->x(), 1920 - 8) << "and stays until the pointer comes";
    Key("F7");
    ASSERT_TRUE(WaitForState(0));
}

// A window manager places, stacks and iconifies windows of its own accord; the bar stands
// where it must (it bypasses the manager), and the main window hides and comes back.
TEST_F(RecordFromWindow, UnderAWindowManagerTheBarStaysInPlaceAndTheMainWindowComesBack) {
    test::ChildProcess manager;
    ASSERT_TRUE(test::StartWindowManager(manager, kTimeoutMs));
    StoreDword("floatwnd_auto_hide", 1);
    Open();
    Key("F7");
    ASSERT_TRUE(WaitForState(1));
    EXPECT_TRUE(test::WaitFor([&] { return !window_->isVisible(); }, 2000));
    CFloatWnd* bar = Area().FloatWindow();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(test::WindowGeometry(std::to_string(bar->winId())).value_or(QRect()),
              QRect(QPoint(1920 - 8, kBarStart.y()), kBar))
        << "parked at the edge, where the manager would not have it";
    test::MovePointer({1916, kBarStart.y() + 24});
    ASSERT_TRUE(test::WaitFor([&] { return bar->x() == kBarStart.x(); }, 3000)) << bar->x();
    test::ClickAt(CentreOf(BarButton("stop_btn")));
    ASSERT_TRUE(WaitForState(0));
    EXPECT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, 3000));
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_TRUE(FinishedFile(Files()[0]).opened);
}

TEST(CountDownWindow, EndsOnceWhenItsTimeIsUpAndNotWhileItIsBeingMade) {
    ASSERT_TRUE(test::UseProgramSkin());
    const auto screen = [] { return QRect(0, 0, 1920, 1080); };
    int ends = 0;
    int64_t endedAt = 0, dueAt = 0;
    const int64_t start = TickCountMs();
    CCountDownWnd* window = CCountDownWnd::Start(1000, start, screen, [&] {
        ++ends;
        endedAt = TickCountMs();
    });
    ASSERT_NE(window, nullptr);
    // A timer of the same event loop, due when the countdown is: a loaded machine delays both
    // alike, so the countdown's end is measured against it rather than against the wall.
    QTimer::singleShot(int(start + 1000 - TickCountMs()), Qt::PreciseTimer,
                       [&] { dueAt = TickCountMs(); });
    EXPECT_EQ(window->geometry(), QRect(880, 460, 160, 160));
    ASSERT_TRUE(test::WaitFor([&] { return ends > 0 && dueAt > 0; }, 5000));
    EXPECT_GE(endedAt - start, 1000);
    EXPECT_LE(endedAt - dueAt, 3 * 50) << "at the first of its 50-ms ticks after its time, or so";
    Pause(300);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(CountDownOnScreen()) << "it deleted itself";

    // Its time was up before it was even shown: still one end, from its first tick.
    ends = 0;
    ASSERT_NE(CCountDownWnd::Start(3000, TickCountMs() - 10'000, screen, [&] { ++ends; }), nullptr);
    EXPECT_EQ(ends, 0) << "no end while it is being made";
    ASSERT_TRUE(test::WaitFor([&] { return ends > 0; }, 2000));
    Pause(300);
    EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace orvane
