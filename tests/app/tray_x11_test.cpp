// The tray icon on the test display, with trayer as the desktop's system tray: closing the
// window to "hide" docks the icon; a click on it, or its menu, shows the window again; its
// menu starts, pauses, continues and stops a recording, whose file is read back, and its
// picture follows the state. The program itself quits from the menu while recording and its
// file is finished. Without a tray the window still closes to "hide" and comes back.
// Pictures of the menu, and of the window and a recording for the README, are saved as
// artifacts.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/tray_icon.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "tests/app/main_window_test.h"
#include "tests/app/program_home.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/child_process.h"
#include "tests/support/media_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_test_client.h"
#include "tests/toolkit/qt_test_app.h"
#include "toolkit/button_ui.h"
#include "ui/count_down_wnd.h"
#include "ui/file_list.h"
#include "ui/float_wnd.h"
#include "ui/record_area.h"

namespace orvane {
namespace {

constexpr int kTimeoutMs = 15000;

// trayer, a small system tray of the kind many X11 desktops have, on the test display while
// this lives. Away from the screen's edges, where a full-screen region frame would lie over
// its icons.
class Trayer {
  public:
    ~Trayer() { Stop(); }

    bool Start() {
        if (!process_.Start(
                "/usr/bin/trayer",
                {"--edge",        "top",  "--align",       "right", "--margin",          "60",
                 "--distance",    "40",   "--widthtype",   "pixel", "--width",           "120",
                 "--height",      "32",   "--SetDockType", "false", "--SetPartialStrut", "false",
                 "--transparent", "false"}))
            return false;
        // Ready once its panel is up and it owns the tray's selection.
        return test::WaitFor(
            [&] {
                std::istringstream ids(test::RunCommand(
                    "xdotool search --onlyvisible --classname '^panel$' 2>/dev/null"));
                ids >> panel_;
                return !panel_.empty() && QSystemTrayIcon::isSystemTrayAvailable();
            },
            kTimeoutMs);
    }

    void Stop() {
        if (!process_.Started() || process_.Wait(0))
            return;
        process_.Signal(SIGTERM);
        process_.Wait(kTimeoutMs);
        test::WaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, kTimeoutMs);
    }

    // The windows docked in the tray (anywhere under its panel), as xwininfo lists them: id,
    // then the rest of its line (name and class).
    std::vector<std::pair<unsigned long, std::string>> Docked() const {
        std::vector<std::pair<unsigned long, std::string>> windows;
        std::istringstream lines(test::RunCommand("xwininfo -tree -id " + panel_ + " 2>/dev/null"));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string id;
            words >> id;
            if (id.rfind("0x", 0) == 0 && line.find("(has no name)") == std::string::npos)
                windows.emplace_back(std::stoul(id, nullptr, 16), line);
        }
        return windows;
    }

  private:
    test::ChildProcess process_;
    std::string panel_;
};

// Where the X server has a window, as a rectangle on the screen.
QRect ScreenRect(unsigned long window) {
    return test::WindowGeometry(std::to_string(window)).value_or(QRect());
}

QImage Grab(const QRect& rect) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void RightClickAt(const QPoint& at) {
    test::MovePointer(at);
    test::RunCommand("xdotool click 3");
}

QString Text(const char* source) {
    return QCoreApplication::translate("tray", source);
}

class TrayIcon : public test::MainWindowTest {
  protected:
    static void SetUpTestSuite() {
        MainWindowTest::SetUpTestSuite();
        // The icon under test is the X11 one that trayer takes; a StatusNotifier host on a
        // session bus (the desktop this runs on, if any) would take it instead.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-test-bus");
    }

    CTrayIcon& Tray() { return *window_->Tray(); }

    // Our window docked in the tray: where it is on the screen, or an empty rectangle.
    QRect DockedIcon(const Trayer& trayer) {
        std::set<unsigned long> ours;
        for (QWidget* widget : QApplication::topLevelWidgets())
            ours.insert(widget->internalWinId());
        for (const auto& [id, line] : trayer.Docked()) {
            if (ours.count(id) != 0)
                return ScreenRect(id);
        }
        return {};
    }
    QRect WaitForDockedIcon(const Trayer& trayer) {
        QRect icon;
        EXPECT_TRUE(test::WaitFor(
            [&] {
                icon = DockedIcon(trayer);
                return !icon.isEmpty();
            },
            kTimeoutMs))
            << "no icon of ours in the tray";
        return icon;
    }

    void CloseToHide() {
        test::ClickAt(CentreOf(Button("main_closebtn")));
        ASSERT_TRUE(test::WaitFor([&] { return !window_->isVisible(); }, kTimeoutMs));
    }

    // Opens the icon's menu as a user does, with the right button.
    QMenu* OpenMenu(const QRect& icon) {
        QMenu* menu = Tray().Menu();
        RightClickAt(icon.center());
        EXPECT_TRUE(test::WaitFor([&] { return menu->isVisible(); }, kTimeoutMs));
        return menu;
    }
    // The menu's item with this text, or null.
    static QAction* Item(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
    // Clicks the open menu's item with this text.
    void Choose(QMenu* menu, const char* text) {
        QAction* action = Item(menu, Text(text));
        ASSERT_NE(action, nullptr) << text;
        ASSERT_TRUE(action->isEnabled()) << text;
        test::ClickAt(menu->mapToGlobal(menu->actionGeometry(action).center()));
        ASSERT_TRUE(test::WaitFor([&] { return !menu->isVisible(); }, kTimeoutMs));
    }
    // The icon as the tray showed it in each state, side by side and four times larger.
    static void SaveIconsArtifact(const std::vector<QImage>& icons) {
        const QSize size = icons.front().size() * 4;
        QImage row(size.width() * int(icons.size()), size.height(), QImage::Format_RGB32);
        QPainter painter(&row);
        for (size_t i = 0; i < icons.size(); ++i)
            painter.drawImage(QRect(QPoint(size.width() * int(i), 0), size), icons[i]);
        painter.end();
        EXPECT_TRUE(row.save(QStringLiteral(ORVANE_ARTIFACT_DIR "/tray_icon_states.png")));
    }
    void SaveWindowArtifact(const std::string& name) {
        const QRect rect(window_->mapToGlobal(QPoint(0, 0)), window_->size());
        EXPECT_TRUE(Grab(rect).save(QString::fromStdString(ORVANE_ARTIFACT_DIR "/" + name)));
    }
};

TEST_F(TrayIcon, ClosingToHideDocksAnIconThatShowsTheWindowAndRunsARecording) {
    StoreDword("close_to", 0);
    StoreDword("count_down", 1);
    StoreDword("count_down_val", 2);
    // A desktop behind everything, so that the pictures for the README are not of a black
    // screen.
    test::X11TestClient desk;
    ASSERT_TRUE(desk.Ok());
    const unsigned long backdrop = desk.ShowWindow(0, 0, 1920, 1080, 0x3B4A5C);
    Trayer trayer;
    ASSERT_TRUE(trayer.Start());
    Open(0);
    QTest::qWait(100);
    EXPECT_FALSE(Tray().Icon()->isVisible()) << "no icon while the window is shown";

    // Both ways back to the window: a click on the icon, and the menu's first item.
    for (const bool byMenu : {false, true}) {
        SCOPED_TRACE(byMenu ? "the menu's item" : "a click on the icon");
        CloseToHide();
        const QRect icon = WaitForDockedIcon(trayer);
        ASSERT_FALSE(icon.isEmpty());
        EXPECT_EQ(Tray().CurrentLook(), CTrayIcon::Look::kIdle);
        if (byMenu) {
            QMenu* menu = OpenMenu(icon);
            EXPECT_TRUE(SaveArtifact("tray_menu.png"));
            // Idle: nothing to pause yet.
            const struct {
                const char* text;
                bool enabled;
            } items[] = {
                {"显示主窗口", true}, {"开始录制", true}, {"暂停录制", false}, {"退出", true}};
            for (const auto& item : items) {
                QAction* action = Item(menu, Text(item.text));
                ASSERT_NE(action, nullptr) << item.text;
                EXPECT_EQ(action->isEnabled(), item.enabled) << item.text;
            }
            Choose(menu, "显示主窗口");
        } else {
            test::ClickAt(icon.center());
        }
        EXPECT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));
        EXPECT_TRUE(test::WaitFor([&] { return DockedIcon(trayer).isEmpty(); }, kTimeoutMs))
            << "the icon stays while the window is shown";
    }

    // A recording from the tray, the window hidden all along.
    CloseToHide();
    const QRect icon = WaitForDockedIcon(trayer);
    ASSERT_FALSE(icon.isEmpty());
    const QImage idle = Grab(icon);
    Choose(OpenMenu(icon), "开始录制");
    // The countdown and the floating bar: the README's picture of a recording.
    ASSERT_TRUE(test::WaitFor(
        [] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (dynamic_cast<CCountDownWnd*>(widget) != nullptr && widget->isVisible())
                    return CRecordArea::Instance()->FloatWindow() != nullptr;
            }
            return false;
        },
        kTimeoutMs));
    QTest::qWait(300);
    EXPECT_TRUE(SaveArtifact("readme_recording.png"));
    ASSERT_TRUE(WaitForState(1));
    EXPECT_EQ(Tray().CurrentLook(), CTrayIcon::Look::kRecording);
    EXPECT_TRUE(Tray().Icon()->toolTip().contains(Text("正在录制")))
        << Tray().Icon()->toolTip().toStdString();
    QImage recording;
    EXPECT_TRUE(test::WaitFor(
        [&] {
            recording = Grab(icon);
            return recording != idle;
        },
        kTimeoutMs))
        << "the icon's picture stays the idle one while recording";

    QMenu* menu = OpenMenu(icon);
    EXPECT_TRUE(SaveArtifact("tray_menu_recording.png"));
    Choose(menu, "暂停录制");
    ASSERT_TRUE(WaitForState(2));
    EXPECT_EQ(Tray().CurrentLook(), CTrayIcon::Look::kPaused);
    QImage paused;
    EXPECT_TRUE(test::WaitFor(
        [&] {
            paused = Grab(icon);
            return paused != idle && paused != recording;
        },
        kTimeoutMs))
        << "the paused picture is neither the idle nor the recording one";
    SaveIconsArtifact({idle, recording, paused});
    Choose(OpenMenu(icon), "继续录制");
    ASSERT_TRUE(WaitForState(1));
    QTest::qWait(1000);
    Choose(OpenMenu(icon), "停止录制");
    ASSERT_TRUE(WaitForState(0));

    // The end of a recording brings the window back, and the icon goes.
    EXPECT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));
    EXPECT_TRUE(test::WaitFor([&] { return DockedIcon(trayer).isEmpty(); }, kTimeoutMs));
    ASSERT_EQ(Files().size(), 1u);
    const std::string file = Files()[0];
    ASSERT_TRUE(test::WaitFor([&] { return test::IsFinishedRecording(file); }, kTimeoutMs)) << file;
    const test::MediaSummary summary = test::ReadMediaFile(file);
    ASSERT_TRUE(summary.opened) << summary.error;
    const auto video = std::find_if(summary.streams.begin(), summary.streams.end(),
                                    [](const test::StreamSummary& s) { return s.isVideo; });
    ASSERT_NE(video, summary.streams.end());
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->width, 1920);
    EXPECT_GT(video->endSeconds, 0.5);

    // The window with its recording listed: the README's picture of the window.
    ASSERT_TRUE(test::WaitFor([] { return CFileList::Instance()->EntryCount() == 1; }, kTimeoutMs));
    QTest::qWait(300);
    SaveWindowArtifact("readme_main_window.png");
    desk.Destroy(backdrop);
}

TEST_F(TrayIcon, WithoutATrayTheWindowStillClosesToHideAndRecordsAndComesBack) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "a tray runs on the test display";
    StoreDword("close_to", 0);
    Open(0);
    CloseToHide();
    // The program runs on: its hot keys record, and the end of the recording brings the window
    // back.
    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(WaitForState(1));
    EXPECT_FALSE(window_->isVisible());
    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(WaitForState(0));
    EXPECT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_TRUE(test::WaitFor([&] { return test::IsFinishedRecording(Files()[0]); }, kTimeoutMs));
    // And the show/hide hot key after closing to "hide".
    CloseToHide();
    test::RunCommand("xdotool key F9");
    EXPECT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));
}

// The program as a user starts it: quitting from the tray's menu while recording ends it with
// 0 and leaves a finished file.
class TrayProgram : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
        qputenv("QT_QPA_PLATFORM", "xcb");
        test::EnsureQtApplication();
        ASSERT_TRUE(test::WaitFor([] { return !test::FindVisibleWindow(kWindow); }, kTimeoutMs));
        folder_ = home_.Path() / "recordings";
        std::filesystem::create_directories(folder_);
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(home_.SettingsFile()));
        ASSERT_TRUE(store.WriteString(settings::kOutputDir, folder_.string()));
        ASSERT_TRUE(store.WriteDword("count_down", 0));
        ASSERT_TRUE(store.WriteDword("close_to", 0));
    }
    std::string Log() const { return home_.Log(); }
    bool WaitForLog(const std::string& text) {
        return test::WaitFor([&] { return Log().find(text) != std::string::npos; }, kTimeoutMs);
    }
    // The program's windows that are mapped now.
    static std::set<std::string> VisibleWindows() {
        std::istringstream lines(test::RunCommand(
            "xdotool search --onlyvisible --classname '^orvane-recorder$' 2>/dev/null"));
        std::set<std::string> ids;
        for (std::string id; lines >> id;)
            ids.insert(id);
        return ids;
    }

    static constexpr char kWindow[] = "^Orvane Recorder$";
    test::ProgramHome home_;
    std::filesystem::path folder_;
};

TEST_F(TrayProgram, QuittingFromTheTraysMenuWhileRecordingFinishesTheFile) {
    Trayer trayer;
    ASSERT_TRUE(trayer.Start());
    test::ChildProcess program;
    ASSERT_TRUE(program.Start(ORVANE_RECORDER, {}, home_.Environment()));
    std::string window;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            window = test::FindVisibleWindow(kWindow).value_or("");
            return !window.empty();
        },
        kTimeoutMs));
    const QRect where = test::WindowGeometry(window).value_or(QRect());
    test::ClickAt(where.topLeft() + QPoint(where.width() - 20, 25));
    ASSERT_TRUE(WaitForLog("tray: icon shown")) << Log();

    // Its icon is docked in the tray, under the program's own class.
    unsigned long icon = 0;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            for (const auto& [id, line] : trayer.Docked()) {
                if (line.find("(\"orvane-recorder\"") != std::string::npos)
                    icon = id;
            }
            return icon != 0;
        },
        kTimeoutMs));

    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(WaitForLog("record: recording into")) << Log();
    // The menu comes up as a window of the program's own. Its last item, quit, is clicked
    // where the window shows it: a click goes to the window under the pointer once that is
    // mapped, where keys pressed at once could reach it before it takes the keyboard.
    const std::set<std::string> before = VisibleWindows();
    RightClickAt(ScreenRect(icon).center());
    std::string menu;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            for (const std::string& id : VisibleWindows()) {
                if (before.count(id) == 0)
                    menu = id;
            }
            return !menu.empty();
        },
        kTimeoutMs))
        << "no menu came up";
    const QRect items = test::WindowGeometry(menu).value_or(QRect());
    ASSERT_FALSE(items.isEmpty());
    const QPoint quit(items.center().x(), items.bottom() - 10);
    test::MovePointer(quit);
    test::ClickAt(quit);
    const std::optional<int> code = program.Wait(kTimeoutMs);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0) << program.Stderr();
    const std::string log = Log();
    EXPECT_NE(log.find("exit: asked by the tray's menu"), std::string::npos) << log;
    const std::vector<std::string> files = test::RecordingsIn(folder_.string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(test::IsFinishedRecording(files[0])) << "the recording was cut off at the end";
    EXPECT_NE(log.find("record: finished " + files[0]), std::string::npos) << log;
}

}  // namespace
}  // namespace orvane
