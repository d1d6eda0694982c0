// orvane-record run as a user runs it: from a shell, stopped by time, Ctrl-C or "q".
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/wait.h"
#include "tests/support/child_process.h"
#include "tests/support/media_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_test_client.h"

namespace orvane {
namespace {

using test::ChildProcess;
using test::TempDir;
using test::X11TestClient;

const std::string kRecorder = ORVANE_RECORD_PATH;

// A home of its own for each run, so that the recorder reads and writes no real settings.
struct Home {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> Env(
        std::vector<std::pair<std::string, std::string>> more = {}) const {
        more.emplace_back("HOME", dir.Str());
        more.emplace_back("XDG_CONFIG_HOME", dir.Str() + "/config");
        more.emplace_back("XDG_DOCUMENTS_DIR", dir.Str() + "/Documents");
        return more;
    }
};

// Waits until the recorder has started (its file exists): a loaded machine may take a while
// to get there, and what the test does meanwhile would not be recorded.
bool WaitForRecordingStart(const TempDir& dir) {
    for (int i = 0; i < 600; ++i) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".mp4" || ext == ".m4a")
                return true;
        }
        SleepMs(50);
    }
    return false;
}

// The file a successful run names on its last line, read back.
test::MediaSummary FinishedFile(const ChildProcess& run, const TempDir& dir, std::string* path) {
    *path = test::LastLine(run.Stdout());
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), dir.Path());
    EXPECT_EQ(std::filesystem::path(*path).extension(), ".mp4");
    return test::ReadMediaFile(*path);
}

TEST(OrvaneRecord, StopsAfterTheGivenSecondsWithAFileOfThatLength) {
    TempDir dir;
    Home home;
    ChildProcess run(
        {kRecorder, "--seconds", "3", "--output", dir.Str(), "--fps", "10", "--speaker", "none"},
        home.Env());
    run.CloseInput();  // started from a script: no terminal, no commands
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    std::string path;
    test::MediaSummary media = FinishedFile(run, dir, &path);
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 1u) << "no sound was asked for";
    EXPECT_EQ(media.streams[0].codec, "h264");
    EXPECT_NEAR(media.streams[0].endSeconds, 3.0, 1.0 / 10);
}

TEST(OrvaneRecord, CtrlCFinishesAPlayableFile) {
    TempDir dir;
    Home home;
    ChildProcess run({kRecorder, "--output", dir.Str()}, home.Env());
    ASSERT_TRUE(WaitForRecordingStart(dir)) << run.Stderr();
    SleepMs(1500);
    run.Signal(SIGINT);
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    std::string path;
    test::MediaSummary media = FinishedFile(run, dir, &path);
    ASSERT_TRUE(media.opened) << media.error;
    // By default the first speaker is recorded with the screen: sound first.
    ASSERT_EQ(media.streams.size(), 2u) << run.Stderr();
    EXPECT_EQ(media.streams[0].codec, "mp3");
    EXPECT_EQ(media.streams[1].codec, "h264");
    EXPECT_GE(media.streams[1].packets, 1);
    EXPECT_GT(media.streams[1].endSeconds, 0.5);
    EXPECT_FALSE(test::DecodePictures(path, 1).empty()) << "the file must play";
}

TEST(OrvaneRecord, PAndEnterPauseAndResumeAndQStops) {
    TempDir dir;
    const Clock& wall = SystemClock();
    Home home;
    ChildProcess run(
        {kRecorder, "--output", dir.Str(), "--region", "0,0,320,240", "--speaker", "none"},
        home.Env());
    ASSERT_TRUE(WaitForRecordingStart(dir)) << run.Stderr();
    const int64_t began = wall.Now();
    SleepMs(1000);
    run.Type("p\n");
    SleepMs(1500);
    run.Type("p\n");
    SleepMs(500);
    run.Type("q\n");
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    const double wallSeconds = double(wall.Now() - began) / wall.Frequency();
    std::string path;
    test::MediaSummary media = FinishedFile(run, dir, &path);
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 1u);
    EXPECT_EQ(media.streams[0].width, 320);
    // About 1.5 s recorded of about 3 s run: the pause is not in the file.
    EXPECT_LT(media.streams[0].endSeconds, wallSeconds - 1.2);
    EXPECT_GT(media.streams[0].endSeconds, 1.2);
}

TEST(OrvaneRecord, RefusesBadInputWithOneLineAndAFailingExitCode) {
    TempDir dir;
    const std::string notAFolder = (dir.Path() / "plain").string();
    { std::ofstream(notAFolder) << "x"; }
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        int exitCode;
        const char* mentions;
    };
    const Case cases[] = {
        {{"--fps", "0"}, {}, 2, "--fps"},
        {{"--fps", "abc"}, {}, 2, "--fps"},
        {{"--video-quality", "101"}, {}, 2, "--video-quality"},
        {{"--region", "1,2,3"}, {}, 2, "--region"},
        {{"--seconds", "-1"}, {}, 2, "--seconds"},
        {{"--frobnicate"}, {}, 2, "unknown option"},
        {{"--mode", "camera", "--seconds", "1"}, {}, 1, "camera"},
        {{"--camera-format", "big"}, {}, 2, "--camera-format"},
        {{"--speaker", "no-such-speaker", "--seconds", "1"},
         {},
         2,
         "no speaker named 'no-such-speaker'"},
        {{"--mode", "audio", "--speaker", "none", "--mic", "none"},
         {},
         2,
         "at least one speaker or microphone"},
        {{"--output", notAFolder + "/sub", "--seconds", "1"}, {}, 1, "output folder"},
        {{"--output", dir.Str(), "--seconds", "1"}, {{"DISPLAY", ":999"}}, 1, "X display"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{kRecorder};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Home home;
        ChildProcess run(argv, home.Env(c.env));
        run.CloseInput();
        EXPECT_EQ(run.Wait(), c.exitCode) << c.args[0];
        const std::string err = run.Stderr();
        EXPECT_EQ(err.rfind("orvane-record: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(run.Stdout().empty()) << "no file is named when none was made";
    }
}

TEST(OrvaneRecord, RecordsSoundAloneIntoAnM4a) {
    TempDir dir;
    Home home;
    ChildProcess run(
        {kRecorder, "--mode", "audio", "--seconds", "2", "--output", dir.Str(), "--mic", "none"},
        home.Env());
    run.CloseInput();
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    const std::string path = test::LastLine(run.Stdout());
    EXPECT_EQ(std::filesystem::path(path).extension(), ".m4a");
    test::MediaSummary media = test::ReadMediaFile(path);
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 1u);
    EXPECT_EQ(media.streams[0].codec, "ac3");
    EXPECT_NEAR(test::DecodeSound(path).Seconds(), 2.0, 0.05);
}

TEST(OrvaneRecord, RecordsACameraWithAMicrophone) {
    TempDir dir;
    Home home;
    ChildProcess run(
        {kRecorder, "--mode", "camera", "--camera", "Desk Cam", "--camera-format", "320x240@15",
         "--seconds", "2", "--output", dir.Str(), "--mic", "default"},
        home.Env({{"ORVANE_SYNTHETIC_CAMERAS", "Desk Cam=YUYV 320x240@15,MJPG 640x480@30"}}));
    run.CloseInput();
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    test::MediaSummary media = test::ReadMediaFile(test::LastLine(run.Stdout()));
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 2u);
    EXPECT_EQ(media.streams[0].codec, "mp3");
    EXPECT_EQ(media.streams[1].codec, "h264");
    EXPECT_EQ(media.streams[1].width, 320);
    EXPECT_GE(media.streams[1].packets, 20) << "about 15 pictures a second";
}

TEST(OrvaneRecord, ListsScreensSoundDevicesAndCameras) {
    Home home;
    ChildProcess run({kRecorder, "--list-devices"},
                     home.Env({{"ORVANE_SYNTHETIC_CAMERAS", "Desk Cam=YUYV 320x240@15"}}));
    run.CloseInput();
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    const std::string out = run.Stdout();
    for (const char* expected :
         {"screen  1920x1080", "speaker1  Speaker 1 (default)", "mic1", "Desk Cam", "320x240@15"}) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << " missing from:\n" << out;
    }
}

// The frame rate the main window stored is the recorder's when --fps is not given.
TEST(OrvaneRecord, UsesTheStoredFrameRate) {
    TempDir dir;
    Home home;
    std::filesystem::create_directories(home.dir.Path() / "config/Orvane");
    std::ofstream(home.dir.Path() / "config/Orvane/OrvaneRecorder.conf")
        << "[General]\ndesktop_frames=5\n";
    X11TestClient x;
    ASSERT_TRUE(x.Ok());
    const unsigned long window = x.ShowWindow(0, 0, 320, 240, 0x000000);
    ChildProcess run({kRecorder, "--seconds", "2", "--output", dir.Str(), "--region", "0,0,320,240",
                      "--speaker", "none"},
                     home.Env());
    run.CloseInput();
    ASSERT_TRUE(WaitForRecordingStart(dir)) << run.Stderr();
    // The screen changes every 20 ms: only the frame rate limits the pictures.
    std::optional<int> exit;
    for (int i = 0; !(exit = run.Wait(0)); ++i) {
        x.SetColor(window, i % 2 ? 0xFFFFFF : 0x000000);
        SleepMs(20);
    }
    ASSERT_EQ(exit, 0) << run.Stderr();
    x.Destroy(window);
    test::MediaSummary media = test::ReadMediaFile(test::LastLine(run.Stdout()));
    ASSERT_TRUE(media.opened) << media.error;
    EXPECT_GE(media.streams[0].packets, 7);
    EXPECT_LE(media.streams[0].packets, 11) << "5 pictures a second";
}

}  // namespace
}  // namespace orvane
