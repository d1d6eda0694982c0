// The program on the test display, driven as a user would with the pointer: its main
// window's size and place, dragging by the caption, and what closing it does.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "tests/app/busy_screen.h"
#include "tests/app/program_home.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/child_process.h"
#include "tests/support/media_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_test_client.h"

namespace orvane {
namespace {

constexpr int kTimeoutMs = 20000;
constexpr char kTitle[] = "Orvane Recorder";

class ProgramOnDisplay : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
        // Nothing of an earlier test may still be on the screen.
        ASSERT_TRUE(test::WaitFor([] { return !test::FindVisibleWindow(kTitle); }, kTimeoutMs));
    }
    void StoreDword(const char* name, uint32_t value) {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(home_.SettingsFile()));
        ASSERT_TRUE(store.WriteDword(name, value));
    }
    // `environment` entries come last and win over the fixture's.
    void Start(const std::vector<std::string>& arguments = {},
               const std::vector<std::string>& environment = {}) {
        program_ = std::make_unique<test::ChildProcess>();
        ASSERT_TRUE(program_->Start(ORVANE_RECORDER, arguments, home_.Environment(environment)));
    }
    std::string Log() const { return home_.Log(); }
    // Waits for the main window and returns its id and geometry.
    std::string WaitForWindow() {
        std::string id;
        EXPECT_TRUE(test::WaitFor(
            [&] {
                auto found = test::FindVisibleWindow(kTitle);
                if (found)
                    id = *found;
                return found.has_value();
            },
            kTimeoutMs));
        return id;
    }
    QRect Geometry(const std::string& id) { return test::WindowGeometry(id).value_or(QRect()); }
    // Starts the program again with `arguments`, which hands the request to the running one
    // and ends with 0; true once the running one has logged `logged`, its answer. Whatever it
    // did before it took the request is on the screen by then.
    bool StartAgain(const std::vector<std::string>& arguments, const std::string& logged) {
        test::ChildProcess second;
        EXPECT_TRUE(second.Start(ORVANE_RECORDER, arguments, home_.Environment()));
        EXPECT_EQ(second.Wait(kTimeoutMs), 0) << second.Stderr();
        return test::WaitFor([&] { return Log().find(logged) != std::string::npos; }, kTimeoutMs);
    }

    test::ProgramHome home_;
    std::unique_ptr<test::ChildProcess> program_;
};

TEST_F(ProgramOnDisplay, TheMainWindowIsCentredAndMovesOnlyWhenDraggedByItsCaption) {
    Start();
    const std::string id = WaitForWindow();
    ASSERT_FALSE(id.empty());
    const QRect screen(0, 0, 1920, 1080);
    QRect start;
    // The window is moved to the centre right after it is mapped.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            start = Geometry(id);
            return start.center() == screen.center() || start.size() != QSize(960, 593);
        },
        kTimeoutMs));
    EXPECT_EQ(start.size(), QSize(960, 593));
    EXPECT_EQ(start.topLeft(), QPoint((1920 - 960) / 2, (1080 - 593) / 2));

    // A drag on the minimise button, released away from it: no move and no minimise.
    test::DragPointer(start.topLeft() + QPoint(960 - 60, 25), start.topLeft() + QPoint(700, 300));
    EXPECT_EQ(Geometry(id), start);
    EXPECT_TRUE(test::FindVisibleWindow(kTitle).has_value());

    // Below the caption strip nothing drags either.
    test::DragPointer(start.topLeft() + QPoint(400, 60), start.topLeft() + QPoint(500, 160));
    EXPECT_EQ(Geometry(id), start);

    // The title text in the caption drags the window along. The program takes the pointer's
    // events in order, so once this drag has moved the window the two before have had their
    // chance: had either moved it (or minimised it), it would not end up exactly here.
    test::DragPointer(start.topLeft() + QPoint(400, 25), start.topLeft() + QPoint(300, 125));
    EXPECT_TRUE(test::WaitFor(
        [&] { return Geometry(id).topLeft() == start.topLeft() + QPoint(-100, 100); }, kTimeoutMs))
        << "now at " << Geometry(id).x() << "," << Geometry(id).y();
    EXPECT_EQ(Geometry(id).size(), start.size());

    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->Wait(kTimeoutMs), 0);
}

TEST_F(ProgramOnDisplay, CloseHidesAndKeepsRunningOrEndsWithZeroAsTheSettingSays) {
    const struct {
        uint32_t closeTo;
        bool keepsRunning;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closeTo);
        StoreDword("close_to", c.closeTo);
        Start();
        const std::string id = WaitForWindow();
        ASSERT_FALSE(id.empty());
        QRect where;
        ASSERT_TRUE(test::WaitFor(
            [&] {
                where = Geometry(id);
                return where.center() == QRect(0, 0, 1920, 1080).center();
            },
            kTimeoutMs));
        const QPoint close = where.topLeft() + QPoint(960 - 20, 25);
        test::ClickAt(close);
        EXPECT_TRUE(test::WaitFor([] { return !test::FindVisibleWindow(kTitle); }, kTimeoutMs));
        if (c.keepsRunning) {
            // Still running after the close: a second start brings its window back.
            EXPECT_TRUE(StartAgain({}, "started again: window shown")) << Log();
            EXPECT_TRUE(test::FindVisibleWindow(kTitle).has_value());
            program_->Signal(SIGTERM);
        }
        EXPECT_EQ(program_->Wait(kTimeoutMs), 0);
    }
}

TEST_F(ProgramOnDisplay, StartedWithTheSystemItShowsNoWindow) {
    Start({"-autostart"});
    const auto log = home_.LogFile();
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return std::filesystem::exists(log) &&
                   test::RunCommand("grep -c 'started with the system' '" + log + "'").find('1') ==
                       0;
        },
        kTimeoutMs));
    // Once the program has answered a later request, a window it showed at its start would
    // be on the screen.
    ASSERT_TRUE(StartAgain({"-autostart"}, "started again with -autostart: nothing to do"))
        << Log();
    EXPECT_FALSE(test::FindVisibleWindow(kTitle).has_value());
    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->Wait(kTimeoutMs), 0);
}

// Set to record at launch (a setting of the settings file only), the program starts a
// recording in the mode used last, with its countdown and floating bar, and shows its main
// window only when that recording stops.
TEST_F(ProgramOnDisplay, SetToRecordAtLaunchItRecordsAndShowsTheWindowOnlyAtTheStop) {
    const std::filesystem::path folder = home_.Path() / "recordings";
    std::filesystem::create_directories(folder);
    {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(home_.SettingsFile()));
        ASSERT_TRUE(store.WriteString(settings::kOutputDir, folder.string()));
        ASSERT_TRUE(store.WriteDword("start_begin_record", 1));
        ASSERT_TRUE(store.WriteDword("count_down", 1));
        ASSERT_TRUE(store.WriteDword("count_down_val", 1));
        ASSERT_TRUE(store.WriteDword("left_tab_sel", 0));
    }
    const std::string mainWindow = std::string("^") + kTitle + "$";
    Start();
    bool windowSeen = false;
    auto recording = [&] {
        windowSeen = windowSeen || test::FindVisibleWindow(mainWindow).has_value();
        return Log().find("record: recording into") != std::string::npos;
    };
    ASSERT_TRUE(test::WaitFor(recording, kTimeoutMs)) << Log();
    EXPECT_FALSE(windowSeen) << "the main window showed before the recording stopped";
    EXPECT_NE(Log().find("record: starting, mode 0, countdown 1 s"), std::string::npos) << Log();
    EXPECT_TRUE(test::FindVisibleWindow("^Orvane float bar$").has_value());
    EXPECT_TRUE(test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/recording_at_launch.png"));
    // A second of recording, with the window still hidden throughout.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < until) {
        EXPECT_FALSE(test::FindVisibleWindow(mainWindow).has_value());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    test::RunCommand("xdotool key F7");
    EXPECT_FALSE(WaitForWindow().empty()) << "the main window did not come at the stop";
    ASSERT_TRUE(test::WaitFor([&] { return Log().find("record: finished") != std::string::npos; },
                              kTimeoutMs))
        << Log();
    const std::vector<std::string> files = test::RecordingsIn(folder.string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].ends_with(".mp4")) << files[0];
    ASSERT_TRUE(test::WaitFor([&] { return test::IsFinishedRecording(files[0]); }, kTimeoutMs));
    const test::MediaSummary media = test::ReadMediaFile(files[0]);
    ASSERT_TRUE(media.opened) << media.error;
    const auto video = std::find_if(media.streams.begin(), media.streams.end(),
                                    [](const test::StreamSummary& s) { return s.isVideo; });
    ASSERT_NE(video, media.streams.end()) << "no picture in the file";
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->width, 1920);
    // The second of recording before the stop, at least.
    EXPECT_GE(video->endSeconds, 1.0);
    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->Wait(kTimeoutMs), 0);
}

// orvane-recorder --help says how to record at launch, and opens no window.
TEST_F(ProgramOnDisplay, HelpPrintsTheOptionsAndEnds) {
    Start({"--help"});
    EXPECT_EQ(program_->Wait(kTimeoutMs), 0);
    EXPECT_NE(program_->Stdout().find("start_begin_record=1"), std::string::npos)
        << program_->Stdout();
    EXPECT_FALSE(test::FindVisibleWindow(kTitle).has_value());
}

// A person who double-clicks a program that cannot start must learn why, at once: on the
// terminal, in the log and, where there is a screen, in a message box.
TEST_F(ProgramOnDisplay, AProgramThatCannotStartSaysWhyAndEndsAtOnce) {
    // No display to open a window on: no box, no crash path (its code 99 after 15 s).
    Start({}, {"DISPLAY=:4242"});
    EXPECT_EQ(program_->Wait(kTimeoutMs), 255);
    EXPECT_NE(program_->Stderr().find("cannot start: no window can be opened: the display "
                                      "\":4242\" cannot be reached"),
              std::string::npos)
        << program_->Stderr();
    EXPECT_NE(Log().find("start: no window can be opened"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("fatal signal"), std::string::npos) << Log();

    // A settings folder that is a file: the reason in a message box on the screen.
    std::filesystem::create_directories(home_.Path() / "config");
    std::ofstream(home_.Path() / "config/Orvane") << "not a folder";
    Start();
    std::string box;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            box = test::FindVisibleWindow(kTitle).value_or("");
            return !box.empty();
        },
        kTimeoutMs));
    EXPECT_TRUE(test::SaveScreen(std::string(ORVANE_ARTIFACT_DIR) + "/start_failure_box.png"));
    EXPECT_FALSE(program_->Wait(500).has_value()) << "ended before the box was read";
    const std::string why =
        "the settings cannot be opened: " + home_.SettingsFile() + " cannot be written";
    EXPECT_NE(program_->Stderr().find("cannot start: " + why), std::string::npos)
        << program_->Stderr();
    EXPECT_NE(Log().find("start: " + why), std::string::npos) << Log();
    // Its OK button, at the bottom right of the box, ends the program.
    const QRect where = Geometry(box);
    test::ClickAt(where.bottomRight() - QPoint(50, 24));
    EXPECT_EQ(program_->Wait(kTimeoutMs), 255);
}

// Reading a camera's formats opens it, which lights a real camera up and waits or fails while
// another program holds it: starting the program lists cameras by name only.
TEST_F(ProgramOnDisplay, StartingOpensNoCamera) {
    const std::string opens = (home_.Path() / "camera-opens").string();
    const std::vector<std::string> cameras = {"ORVANE_SYNTHETIC_CAMERAS=1",
                                              "ORVANE_SYNTHETIC_CAMERA_OPENS=" + opens};
    Start({}, cameras);
    ASSERT_FALSE(WaitForWindow().empty());
    EXPECT_FALSE(std::filesystem::exists(opens)) << test::RunCommand("cat " + opens);
    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->Wait(kTimeoutMs), 0);

    // The same cameras are seen, and counted, when something does open them.
    test::ChildProcess lister;
    ASSERT_TRUE(lister.Start(ORVANE_RECORD, {"--list-devices"}, cameras));
    EXPECT_EQ(lister.Wait(kTimeoutMs), 0);
    EXPECT_EQ(test::RunCommand("cat " + opens), "synthetic:0\nsynthetic:1\n");
}

// Ending the program while it records finishes the file like a stop: SIGTERM (a session that
// ends), and closing the main window with the "exit" behaviour. During a countdown the
// program ends at once, without hanging on the recording that never began.
TEST_F(ProgramOnDisplay, EndingTheProgramWhileRecordingFinishesTheFile) {
    const std::filesystem::path folder = home_.Path() / "recordings";
    std::filesystem::create_directories(folder);
    {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(home_.SettingsFile()));
        ASSERT_TRUE(store.WriteString("output_dir", folder.string()));
        ASSERT_TRUE(store.WriteDword("close_to", 1));
        ASSERT_TRUE(store.WriteDword("count_down_val", 5));
    }
    enum class End { kSignal, kCloseButton, kSignalDuringCountDown };
    const struct {
        const char* name;
        End end;
        bool countDown;
        bool file;
    } cases[] = {{"SIGTERM while recording", End::kSignal, false, true},
                 {"closed with exit while recording", End::kCloseButton, false, true},
                 {"SIGTERM during the countdown", End::kSignalDuringCountDown, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        StoreDword("count_down", c.countDown ? 1 : 0);
        Start();
        ASSERT_FALSE(WaitForWindow().empty());
        test::RunCommand("xdotool key F7");
        ASSERT_TRUE(test::WaitFor(
            [&] { return Log().find("record: starting") != std::string::npos; }, kTimeoutMs));
        if (!c.countDown) {
            ASSERT_TRUE(test::WaitFor(
                [&] { return Log().find("record: recording into") != std::string::npos; },
                kTimeoutMs));
        }
        test::WaitFor([] { return false; }, 1500);
        if (c.end == End::kCloseButton) {
            // The main window is hidden while recording; the show/hide hot key brings it.
            test::RunCommand("xdotool key F9");
            std::string id;
            ASSERT_TRUE(test::WaitFor(
                [&] {
                    id = test::FindVisibleWindow("^Orvane Recorder$").value_or("");
                    return !id.empty() && Geometry(id).width() == 960;
                },
                kTimeoutMs));
            test::ClickAt(Geometry(id).topLeft() + QPoint(960 - 20, 25));
        } else {
            program_->Signal(SIGTERM);
        }
        EXPECT_EQ(program_->Wait(kTimeoutMs), 0) << program_->Stderr();
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path());
        if (!c.file) {
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_EQ(files.size(), 1u);
        const test::MediaSummary file = test::ReadMediaFile(files[0].string());
        ASSERT_TRUE(file.opened) << file.error;
        bool video = false;
        for (const auto& s : file.streams)
            video = video || (s.isVideo && s.codec == "h264" && s.endSeconds > 1.0);
        EXPECT_TRUE(video) << "a playable picture stream of the recorded length";
        program_.reset();
        std::filesystem::remove(home_.LogFile());
    }
}

// A program killed while recording (a crash, an out-of-memory kill) leaves a file that plays
// up to the kill; the next start makes it a standard file with its real duration.
TEST_F(ProgramOnDisplay, AKilledRecordingIsMadeWholeAtTheNextStart) {
    const std::filesystem::path folder = home_.Path() / "recordings";
    std::filesystem::create_directories(folder);
    {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(home_.SettingsFile()));
        ASSERT_TRUE(store.WriteString("output_dir", folder.string()));
        ASSERT_TRUE(store.WriteDword("count_down", 0));
    }
    Start();
    ASSERT_FALSE(WaitForWindow().empty());
    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(test::WaitFor(
        [&] { return Log().find("record: recording into") != std::string::npos; }, kTimeoutMs));
    // Something on the screen changes, as it does while a user works: a still screen's
    // picture is held by the encoder until the next one comes.
    test::X11TestClient desk;
    ASSERT_TRUE(desk.Ok());
    const unsigned long busy = desk.ShowWindow(100, 100, 200, 200, 0x2040C0);
    test::FlickerUntil(desk, busy, [] { return true; }, 60, 60);
    program_->Signal(SIGKILL);
    ASSERT_TRUE(program_->Wait(kTimeoutMs).has_value());
    const std::vector<std::string> files = test::RecordingsIn(folder.string());
    ASSERT_EQ(files.size(), 1u);
    const std::string path = files[0];
    EXPECT_FALSE(test::IsFinishedRecording(path)) << "still in its crash-safe form";
    const test::MediaSummary killed = test::ReadMediaFile(path);
    ASSERT_TRUE(killed.opened) << killed.error;

    Start();
    ASSERT_FALSE(WaitForWindow().empty());
    ASSERT_TRUE(test::WaitFor([&] { return test::IsFinishedRecording(path); }, kTimeoutMs))
        << Log();
    EXPECT_NE(Log().find("recovered " + path), std::string::npos) << Log();
    const test::MediaSummary recovered = test::ReadMediaFile(path);
    ASSERT_EQ(recovered.streams.size(), killed.streams.size());
    for (size_t i = 0; i < killed.streams.size(); ++i) {
        EXPECT_EQ(recovered.streams[i].packets, killed.streams[i].packets);
        EXPECT_NEAR(recovered.streams[i].endSeconds, killed.streams[i].endSeconds, 0.001);
    }
    EXPECT_GT(recovered.streams[0].endSeconds, 1.5) << "up to about the kill";
    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->Wait(kTimeoutMs), 0);
}

}  // namespace
}  // namespace orvane
