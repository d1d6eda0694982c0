// orvane-record run as a user runs it: from a shell, stopped by time, Ctrl-C or "q".
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/wait.h"
#include "settings/settings_store.h"
#include "tests/cli/recorder_home.h"
#include "tests/support/child_process.h"
#include "tests/support/media_file.h"
#include "tests/support/sound_tools.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_test_client.h"

namespace orvane {
namespace {

using test::ChildProcess;
using test::HaveOwnMountNamespace;
using test::OwnMountNamespace;
using test::Slurp;
using test::TempDir;
using test::X11TestClient;
using Home = test::RecorderHome;

const std::string kRecorder = ORVANE_RECORD_PATH;

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Whether the log holds a record of orvane-record's at `level` whose message ends with
// `text`. Records read "<date> <time> orvane-record <level> <thread> <message>".
bool LogHasRecord(const std::string& logFile, char level, const std::string& text) {
    const std::string mark = std::string(" orvane-record ") + level + " ";
    for (const std::string& line : ReadLines(logFile)) {
        if (line.find(mark) != std::string::npos && line.size() >= text.size() &&
            line.compare(line.size() - text.size(), text.size(), text) == 0) {
            return true;
        }
    }
    return false;
}

// The one recording in `dir` (for runs whose standard output is not there to name it).
std::string OnlyRecording(const TempDir& dir) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        files.push_back(entry.path().string());
    return files.size() == 1 ? files[0] : std::string();
}

// What a descriptor of a running process refers to ("/dev/null", "pipe:[123]" …).
std::string DescriptorTarget(pid_t pid, int fd) {
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string("(closed)");
}

// Stores a recording region in the settings file, as the main window does (inclusive edges).
void StoreRegion(const Home& home, const BinaryValue& region) {
    std::filesystem::create_directories(std::filesystem::path(home.SettingsFile()).parent_path());
    SettingsStore store;
    ASSERT_TRUE(store.OpenFile(home.SettingsFile()));
    ASSERT_TRUE(store.WriteBinary("desktop_select_rgn", region));
}

void StoreDword(const Home& home, const char* name, uint32_t value) {
    std::filesystem::create_directories(std::filesystem::path(home.SettingsFile()).parent_path());
    SettingsStore store;
    ASSERT_TRUE(store.OpenFile(home.SettingsFile()));
    ASSERT_TRUE(store.WriteDword(name, value));
}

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
    // The log tells the same story, each record marked as orvane-record's.
    const std::string log = home.LogFile();
    EXPECT_TRUE(LogHasRecord(log, 'I', "'--fps' '10' '--speaker' 'none'")) << Slurp(log);
    EXPECT_TRUE(LogHasRecord(log, 'I', "stop: --seconds reached")) << Slurp(log);
    EXPECT_NE(Slurp(log).find("finished: " + path + ", "), std::string::npos) << Slurp(log);
    EXPECT_TRUE(LogHasRecord(log, 'I', "exit: code 0")) << Slurp(log);
}

// Ctrl-C, a polite kill and a closed terminal each stop the recording with a whole file.
TEST(OrvaneRecord, StopSignalsFinishAPlayableFile) {
    struct Case {
        int signal;
        const char* logged;
    };
    const Case cases[] = {{SIGINT, "stop: interrupted (SIGINT, Ctrl-C)"},
                          {SIGTERM, "stop: terminated (SIGTERM)"},
                          {SIGHUP, "stop: hung up (SIGHUP)"}};
    for (const Case& c : cases) {
        const std::string label = strsignal(c.signal);
        TempDir dir;
        Home home;
        ChildProcess run({kRecorder, "--output", dir.Str()}, home.Env());
        ASSERT_TRUE(WaitForRecordingStart(dir)) << label << "\n" << run.Stderr();
        SleepMs(1500);
        run.Signal(c.signal);
        ASSERT_EQ(run.Wait(), 0) << label << "\n" << run.Stderr();
        EXPECT_TRUE(LogHasRecord(home.LogFile(), 'I', c.logged)) << label << "\n"
                                                                 << Slurp(home.LogFile());
        EXPECT_TRUE(LogHasRecord(home.LogFile(), 'I', "exit: code 0")) << label;
        std::string path;
        test::MediaSummary media = FinishedFile(run, dir, &path);
        ASSERT_TRUE(media.opened) << label << ": " << media.error;
        // By default the first speaker is recorded with the screen: sound first.
        ASSERT_EQ(media.streams.size(), 2u) << label << "\n" << run.Stderr();
        EXPECT_EQ(media.streams[0].codec, "mp3") << label;
        EXPECT_EQ(media.streams[1].codec, "h264") << label;
        EXPECT_GE(media.streams[1].packets, 1) << label;
        EXPECT_GT(media.streams[1].endSeconds, 0.5) << label;
        EXPECT_FALSE(test::DecodePictures(path, 1).empty()) << label << ": the file must play";
    }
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
    EXPECT_TRUE(LogHasRecord(home.LogFile(), 'I', "stop: q on standard input"))
        << Slurp(home.LogFile());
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

// --seconds counts recorded time: a pause makes the run longer by the pause, and the file
// still holds the whole time asked for.
TEST(OrvaneRecord, SecondsCountRecordedTimeSoAPauseLengthensTheRun) {
    TempDir dir;
    Home home;
    const Clock& wall = SystemClock();
    const int64_t launched = wall.Now();
    ChildProcess run({kRecorder, "--seconds", "2", "--output", dir.Str(), "--region", "0,0,320,240",
                      "--fps", "10", "--speaker", "none"},
                     home.Env());
    ASSERT_TRUE(WaitForRecordingStart(dir)) << run.Stderr();
    SleepMs(500);
    run.Type("p\n");
    // Paused once the recorder has read the line: from then on the pause lasts at least
    // until the second line is typed.
    ASSERT_TRUE(run.WaitUntilInputRead(20000)) << run.Stderr();
    const int64_t pausedBy = wall.Now();
    SleepMs(2000);
    const int64_t resumedFrom = wall.Now();
    run.Type("p\n");
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    const double ran = double(wall.Now() - launched) / wall.Frequency();
    const double paused = double(resumedFrom - pausedBy) / wall.Frequency();
    EXPECT_TRUE(LogHasRecord(home.LogFile(), 'I', "stop: --seconds reached"))
        << Slurp(home.LogFile());
    std::string path;
    test::MediaSummary media = FinishedFile(run, dir, &path);
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 1u);
    EXPECT_NEAR(media.streams[0].endSeconds, 2.0, 1.0 / 10) << "the whole two seconds recorded";
    EXPECT_GE(ran, 2.0 + paused) << "the pause did not count towards the two seconds";
}

// Every refusal: one line on standard error, the exit code the README gives, no file named,
// and the same reason in the log, marked as orvane-record's.
TEST(OrvaneRecord, RefusesBadInputWithOneLineAndAFailingExitCode) {
    TempDir dir;
    const std::string notAFolder = (dir.Path() / "plain").string();
    { std::ofstream(notAFolder) << "x"; }
    X11TestClient x;
    ASSERT_TRUE(x.Ok());
    const std::string screen =
        std::to_string(x.ScreenWidth()) + "x" + std::to_string(x.ScreenHeight()) + " screen";
    const std::string offRight = std::to_string(x.ScreenWidth()) + ",0,100,100";
    const std::pair<std::string, std::string> cameras{
        "ORVANE_SYNTHETIC_CAMERAS",
        "Desk Cam=YUYV 320x240@15,MJPG 640x480@30;Side Cam=YUYV 352x288@15"};
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        int exitCode;
        std::string mentions;
    };
    const Case cases[] = {
        {{"--fps", "0"}, {}, 2, "--fps"},
        {{"--fps", "abc"}, {}, 2, "--fps"},
        {{"--video-quality", "101"}, {}, 2, "--video-quality"},
        {{"--region", "1,2,3"}, {}, 2, "--region"},
        {{"--seconds", "-1"}, {}, 2, "--seconds"},
        {{"--frobnicate"}, {}, 2, "unknown option"},
        {{"--screen", "HDMI-9"},
         {},
         2,
         "no screen 'HDMI-9'; the screens are: 0 screen  " + std::to_string(x.ScreenWidth()) + "x" +
             std::to_string(x.ScreenHeight()) + "+0+0 (primary)"},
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
        // A region that does not meet the screen, on either axis or both.
        {{"--region", "3000,3000,100,100", "--output", dir.Str(), "--seconds", "1"},
         {},
         2,
         "--region 3000,3000,100,100 is not on the " + screen},
        {{"--region", "3000,0,100,100", "--output", dir.Str(), "--seconds", "1"}, {}, 2, screen},
        {{"--region", "100,1500,300,200", "--output", dir.Str(), "--seconds", "1"}, {}, 2, screen},
        {{"--region", offRight, "--output", dir.Str(), "--seconds", "1"}, {}, 2, screen},
        // Cameras: unknown by name or by id, and a mode the camera does not offer.
        {{"--mode", "camera", "--camera", "Front Cam", "--output", dir.Str(), "--seconds", "1"},
         {cameras},
         2,
         "no camera named 'Front Cam'"},
        {{"--mode", "camera", "--camera", "synthetic:2", "--output", dir.Str(), "--seconds", "1"},
         {cameras},
         2,
         "no camera named 'synthetic:2'"},
        {{"--mode", "camera", "--camera", "Desk Cam", "--camera-format", "1920x1080@60", "--output",
          dir.Str(), "--seconds", "1"},
         {cameras},
         2,
         "does not offer 1920x1080@60; it offers 640x480@30 MJPG, 320x240@15 YUYV"},
        {{"--mode", "camera", "--camera", "synthetic:1", "--camera-format", "320x240@15",
          "--output", dir.Str(), "--seconds", "1"},
         {cameras},
         2,
         "camera 'Side Cam' (synthetic:1) does not offer 320x240@15; it offers 352x288@15 YUYV"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{kRecorder};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string label;
        for (const std::string& a : c.args)
            label += a + " ";
        Home home;
        ChildProcess run(argv, home.Env(c.env));
        run.CloseInput();
        EXPECT_EQ(run.Wait(), c.exitCode) << label;
        const std::string err = run.Stderr();
        EXPECT_EQ(err.rfind("orvane-record: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.mentions), std::string::npos) << label << "\n" << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(run.Stdout().empty()) << "no file is named when none was made";
        if (err.size() > 16) {
            const std::string reason = err.substr(15, err.size() - 16);  // prefix and newline
            EXPECT_TRUE(LogHasRecord(home.LogFile(), 'E', "failed: " + reason))
                << label << "\n"
                << Slurp(home.LogFile());
        }
        EXPECT_TRUE(LogHasRecord(home.LogFile(), 'I', "exit: code " + std::to_string(c.exitCode)))
            << label;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename(), "plain") << "nothing was recorded";
}

TEST(OrvaneRecord, RecordsSoundAloneIntoAnM4a) {
    test::TonePlayer tone("speaker1", 440);
    ASSERT_TRUE(tone.Ok());
    ASSERT_TRUE(test::WaitForSound("speaker1.monitor"));
    TempDir dir;
    Home home;
    ChildProcess run({kRecorder, "--mode", "audio", "--seconds", "2", "--output", dir.Str(),
                      "--speaker", "speaker1", "--mic", "none"},
                     home.Env());
    run.CloseInput();
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    const std::string path = test::LastLine(run.Stdout());
    EXPECT_EQ(std::filesystem::path(path).extension(), ".m4a");
    test::MediaSummary media = test::ReadMediaFile(path);
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 1u);
    EXPECT_EQ(media.streams[0].codec, "ac3");
    const test::DecodedSound sound = test::DecodeSound(path);
    EXPECT_NEAR(sound.Seconds(), 2.0, 0.05);
    // The speaker's tone, all through: a silent file, or one with a hole, fails here.
    EXPECT_GT(test::LowestToneLevel(sound.samples, sound.rate, 440, 0.2, 1.9), 0.05);
}

// The camera by its name or by the id --list-devices shows, in the mode asked for. The
// modes asked for are not the cameras' first ones, so the size and the rate tell whether
// the option was honoured. The rate is read from the pictures' numbers, which the camera
// draws by the time it took them: a camera that a busy machine holds back drops pictures,
// but the numbers still advance at its rate.
TEST(OrvaneRecord, RecordsTheChosenCameraInTheChosenModeWithAMicrophone) {
    const std::pair<std::string, std::string> cameras{
        "ORVANE_SYNTHETIC_CAMERAS",
        "Desk Cam=YUYV 320x240@15,MJPG 640x480@30;Side Cam=YUYV 352x288@15,YUYV 320x240@10"};
    struct Case {
        std::vector<std::string> choice;
        bool mirror;  // the stored setting; a camera is mirrored unless the settings say not
        int width, height, fps;
    };
    const Case cases[] = {
        {{"--camera", "Desk Cam", "--camera-format", "640x480@30"}, true, 640, 480, 30},
        {{"--camera", "synthetic:0", "--camera-format", "640x480@30"}, false, 640, 480, 30},
        {{"--camera", "synthetic:1", "--camera-format", "320x240@10"}, true, 320, 240, 10},
        {{"--camera", "side cam"}, false, 352, 288, 15},
    };
    // The microphone hears a tone all along, which the file's sound must hold.
    test::TonePlayer voice("micfeed", 1000);
    ASSERT_TRUE(voice.Ok());
    for (const Case& c : cases) {
        TempDir dir;
        Home home;
        if (!c.mirror)
            StoreDword(home, "camera_flip", 0);
        std::vector<std::string> argv{kRecorder,  "--mode",  "camera", "--seconds", "2",
                                      "--output", dir.Str(), "--mic",  "default"};
        argv.insert(argv.end(), c.choice.begin(), c.choice.end());
        const std::string label = c.choice[1];
        ChildProcess run(argv, home.Env({cameras}));
        run.CloseInput();
        ASSERT_EQ(run.Wait(), 0) << label << "\n" << run.Stderr();
        const std::string path = test::LastLine(run.Stdout());
        test::MediaSummary media = test::ReadMediaFile(path);
        ASSERT_TRUE(media.opened) << media.error;
        ASSERT_EQ(media.streams.size(), 2u) << label;
        EXPECT_EQ(media.streams[0].codec, "mp3") << label;
        EXPECT_EQ(media.streams[1].codec, "h264") << label;
        EXPECT_EQ(media.streams[1].width, c.width) << label;
        EXPECT_EQ(media.streams[1].height, c.height) << label;
        const test::DecodedSound sound = test::DecodeSound(path);
        EXPECT_GT(
            test::ToneLevelBetween(sound.samples, sound.rate, 1000, 0.3, sound.Seconds() - 0.2),
            0.05)
            << label << ": the microphone's tone";

        const std::vector<test::DecodedPicture> pictures = test::DecodePictures(path, 1000);
        const std::vector<int64_t> numbers = test::ReadPatternNumbers(path, c.mirror);
        ASSERT_EQ(numbers.size(), pictures.size()) << label;
        ASSERT_GE(pictures.size(), 5u) << label;
        // Read the other way round, the numbers would not follow each other.
        for (size_t i = 1; i < numbers.size(); ++i)
            EXPECT_GT(numbers[i], numbers[i - 1]) << label << ", picture " << i;
        // The time between the second and the last picture in the file is the time between
        // them at the camera, give or take how late the camera's pictures reached us. (The
        // first is the picture in hand at the start, which the camera may have taken a while
        // before.)
        const double inFile = pictures.back().seconds - pictures[1].seconds;
        const double atCamera = double(numbers.back() - numbers[1]) / c.fps;
        EXPECT_NEAR(inFile, atCamera, 0.25) << label << ": " << numbers[0] << ", " << numbers[1]
                                            << " to " << numbers.back() << " in " << inFile << " s";
    }
}

// Without a sound server a recording that asks for sound is refused; one that would only
// have taken the default speaker goes on without sound and says so on standard error.
TEST(OrvaneRecord, WithoutASoundServerRefusesSoundAskedForAndElseRecordsWithout) {
    TempDir nowhere;
    const std::pair<std::string, std::string> noServer{"PULSE_SERVER",
                                                       "unix:" + nowhere.Str() + "/no-server"};
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string says;  // on standard error; empty: nothing at all
    };
    const Case cases[] = {
        {{"--speaker", "speaker1"}, 1, "orvane-record: no sound server: "},
        {{"--mic", "default"}, 1, "orvane-record: no sound server: "},
        {{"--mode", "audio"}, 1, "orvane-record: no sound server: "},
        {{}, 0, "recording without sound (no sound server: "},
        {{"--speaker", "none"}, 0, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Home home;
        std::vector<std::string> argv{kRecorder, "--seconds", "1",          "--output",
                                      dir.Str(), "--region",  "0,0,320,240"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string label = "with";
        for (const std::string& a : c.args)
            label += " " + a;
        ChildProcess run(argv, home.Env({noServer}));
        run.CloseInput();
        EXPECT_EQ(run.Wait(), c.exitCode) << label << "\n" << run.Stderr();
        const std::string err = run.Stderr();
        if (c.says.empty()) {
            EXPECT_EQ(err, "") << label;
        } else {
            EXPECT_NE(err.find(c.says), std::string::npos) << label << "\n" << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << label << "\n" << err;
        }
        const std::vector<std::string> files = test::RecordingsIn(dir.Str());
        if (c.exitCode != 0) {
            EXPECT_TRUE(files.empty()) << label << ": nothing recorded";
            EXPECT_TRUE(
                LogHasRecord(home.LogFile(), 'E', "failed: " + err.substr(15, err.size() - 16)))
                << label << "\n"
                << Slurp(home.LogFile());
            continue;
        }
        ASSERT_EQ(files.size(), 1u) << label;
        test::MediaSummary media = test::ReadMediaFile(files[0]);
        ASSERT_TRUE(media.opened) << label << ": " << media.error;
        ASSERT_EQ(media.streams.size(), 1u) << label << ": pictures only";
        EXPECT_EQ(media.streams[0].codec, "h264") << label;
    }
}

// An output folder that exists but cannot be written is refused before anything is
// recorded, naming the folder and why. The folder is on a read-only mount (in a mount
// namespace of the run's own), which holds for root as well as for anyone else.
TEST(OrvaneRecord, RefusesAnOutputFolderItCannotWriteInto) {
    if (!HaveOwnMountNamespace())
        GTEST_SKIP() << "no mount namespace for a read-only folder";
    TempDir dir;
    Home home;
    const std::string folder = dir.Str();
    std::vector<std::string> argv = OwnMountNamespace();
    argv.insert(argv.end(),
                {"/bin/sh", "-c",
                 "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"",
                 folder, kRecorder, "--output", folder, "--seconds", "1", "--speaker", "none"});
    ChildProcess run(argv, home.Env());
    run.CloseInput();
    EXPECT_EQ(run.Wait(), 1) << run.Stderr();
    EXPECT_EQ(run.Stderr(), "orvane-record: cannot write into the output folder " + folder +
                                ": Read-only file system\n");
    EXPECT_TRUE(run.Stdout().empty()) << "no file is named when none was made";
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "nothing was left in the folder";
}

// A region partly on the screen is clipped to it; a stored one that has left the screen
// (the resolution changed since) gives way to the whole screen, with a word on stderr.
TEST(OrvaneRecord, ClipsARegionToTheScreenAndDropsAStoredOneOffIt) {
    X11TestClient x;
    ASSERT_TRUE(x.Ok());
    const int w = x.ScreenWidth(), h = x.ScreenHeight();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<BinaryValue> stored;
        int width, height;
        bool notice;  // stderr says the stored region gave way; else stderr stays empty
    };
    const std::string partly = std::to_string(w - 120) + "," + std::to_string(h - 80) + ",300,200";
    const Case cases[] = {
        {"--region partly on", {"--region", partly}, std::nullopt, 120, 80, false},
        {"stored region partly on",
         {},
         BinaryValue{w - 200, h - 100, w + 99, h + 99},
         200,
         100,
         false},
        {"stored region off the screen", {}, BinaryValue{w + 1000, 0, w + 1099, 99}, w, h, true},
        {"--region wins over the stored one",
         {"--region", "0,0,320,240"},
         BinaryValue{w + 1000, 0, w + 1099, 99},
         320,
         240,
         false},
        {"--whole-screen wins over the stored one",
         {"--whole-screen"},
         BinaryValue{0, 0, 319, 239},
         w,
         h,
         false},
        {"--screen primary wins over the stored one",
         {"--screen", "primary"},
         BinaryValue{0, 0, 319, 239},
         w,
         h,
         false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Home home;
        if (c.stored)
            StoreRegion(home, *c.stored);
        std::vector<std::string> argv{kRecorder, "--seconds", "1",   "--output",
                                      dir.Str(), "--speaker", "none"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess run(argv, home.Env());
        run.CloseInput();
        ASSERT_EQ(run.Wait(), 0) << c.what << "\n" << run.Stderr();
        const std::string err = run.Stderr();
        if (c.notice) {
            EXPECT_NE(err.find("orvane-record: the stored region"), std::string::npos) << err;
            EXPECT_NE(err.find("recording the whole screen"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "") << c.what;
        }
        test::MediaSummary media = test::ReadMediaFile(test::LastLine(run.Stdout()));
        ASSERT_TRUE(media.opened) << c.what << ": " << media.error;
        ASSERT_EQ(media.streams.size(), 1u) << c.what;
        EXPECT_EQ(media.streams[0].width, c.width) << c.what;
        EXPECT_EQ(media.streams[0].height, c.height) << c.what;
    }
}

// On a terminal the recorder says, above its status line, what it records and who chose it: a
// region the window stored long ago is no surprise.
TEST(OrvaneRecord, OnATerminalSaysWhatItRecordsAndWhoChoseIt) {
    X11TestClient x;
    ASSERT_TRUE(x.Ok());
    const std::string screen =
        std::to_string(x.ScreenWidth()) + "x" + std::to_string(x.ScreenHeight()) + " screen";
    TempDir dir;
    Home home;
    StoreRegion(home, BinaryValue{0, 0, 319, 239});
    // `script` gives the recorder a terminal; what it writes there comes out on its stdout.
    const std::string command = std::string(kRecorder) + " --seconds 1 --speaker none --output " +
                                dir.Str();
    ChildProcess run({"/usr/bin/script", "-qec", command, "/dev/null"}, home.Env());
    run.CloseInput();
    ASSERT_EQ(run.Wait(), 0) << run.Stdout();
    EXPECT_NE(run.Stdout().find("orvane-record: recording the region 0,0,320,240 of the " +
                                screen + " (stored by the main window; --whole-screen records it all)"),
              std::string::npos)
        << run.Stdout();
    const std::string log = Slurp(home.LogFile());
    EXPECT_NE(log.find("plan: screen, the region 0,0,320,240 of the " + screen), std::string::npos)
        << log;
}

TEST(OrvaneRecord, ListsScreensSoundDevicesAndCameras) {
    Home home;
    ChildProcess run({kRecorder, "--list-devices"},
                     home.Env({{"ORVANE_SYNTHETIC_CAMERAS", "Desk Cam=YUYV 320x240@15"}}));
    run.CloseInput();
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    const std::string out = run.Stdout();
    for (const char* expected :
         {"0  screen  1920x1080+0+0 (primary)", "speaker1  Speaker 1 (default)", "mic1",
          "default-output", "Desk Cam", "320x240@15"}) {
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

// HOME unset or empty: the user database's home folder is the home, for the recording, the
// settings and the log alike. The run gets a mount namespace of its own in which the user
// database names the test's private folder as our home, so nothing lands in the real one.
TEST(OrvaneRecord, WithoutHomeUsesTheUserDatabasesHomeFolder) {
    if (!HaveOwnMountNamespace())
        GTEST_SKIP() << "no mount namespace for a user database of the test's own";
    const std::vector<std::string> homeSettings[] = {{"-u", "HOME"}, {"HOME="}};
    for (const std::vector<std::string>& homeSetting : homeSettings) {
        const std::string label = homeSetting.size() == 2 ? "HOME unset" : "HOME empty";
        Home home;
        // The user database with our entry's home folder moved to the private home.
        const std::string passwd = home.dir.Str() + "/passwd";
        bool found = false;
        {
            std::ofstream out(passwd);
            for (std::string line : ReadLines("/etc/passwd")) {
                std::vector<std::string> fields;
                std::stringstream in(line);
                for (std::string f; std::getline(in, f, ':');)
                    fields.push_back(f);
                if (fields.size() == 7 && fields[2] == std::to_string(getuid())) {
                    fields[5] = home.dir.Str();
                    line = fields[0];
                    for (size_t i = 1; i < fields.size(); ++i)
                        line += ":" + fields[i];
                    found = true;
                }
                out << line << "\n";
            }
        }
        if (!found)
            GTEST_SKIP() << "our user is not in /etc/passwd";
        const bool rootDocumentsBefore = std::filesystem::exists("/Documents");
        const bool rootConfigBefore = std::filesystem::exists("/.config/Orvane");
        std::vector<std::string> argv = OwnMountNamespace();
        argv.insert(argv.end(), {"/bin/sh", "-c", "mount --bind \"$0\" /etc/passwd && exec \"$@\"",
                                 passwd, "/usr/bin/env", "-u", "XDG_CONFIG_HOME", "-u",
                                 "XDG_DOCUMENTS_DIR", "-u", "XDG_STATE_HOME"});
        argv.insert(argv.end(), homeSetting.begin(), homeSetting.end());
        argv.insert(argv.end(), {kRecorder, "--seconds", "1", "--speaker", "none"});
        ChildProcess run(argv);
        run.CloseInput();
        ASSERT_EQ(run.Wait(), 0) << label << "\n" << run.Stderr();
        const std::filesystem::path file = test::LastLine(run.Stdout());
        EXPECT_EQ(file.parent_path(), home.dir.Path() / "Documents/OrvaneRecorder") << label;
        EXPECT_TRUE(test::ReadMediaFile(file).opened) << label << ": " << file;
        EXPECT_TRUE(std::filesystem::exists(home.dir.Path() / ".config/Orvane/OrvaneRecorder.conf"))
            << label;
        EXPECT_TRUE(LogHasRecord(
            (home.dir.Path() / ".local/state/OrvaneRecorder/OrvaneRecorder.log").string(), 'I',
            "exit: code 0"))
            << label;
        // Nothing at the root of the filesystem; should a run put something there, it goes
        // again so that it cannot hide the next run's.
        std::error_code ignored;
        if (!rootDocumentsBefore) {
            EXPECT_FALSE(std::filesystem::exists("/Documents")) << label;
            std::filesystem::remove_all("/Documents", ignored);
        }
        if (!rootConfigBefore) {
            EXPECT_FALSE(std::filesystem::exists("/.config/Orvane")) << label;
            std::filesystem::remove_all("/.config/Orvane", ignored);
        }
    }
}

// Started with standard input, output or error closed: the number stays /dev/null's and is
// never handed to something the recorder opens, so no event object's wake-ups are read as
// keys and the file name goes nowhere it should not. The recording runs its full time.
TEST(OrvaneRecord, RecordsInFullWithAStandardDescriptorClosed) {
    struct Case {
        int fd;
        const char* redirection;
    };
    const Case cases[] = {{0, "<&-"}, {1, ">&-"}, {2, "2>&-"}};
    for (const Case& c : cases) {
        TempDir dir;
        Home home;
        ChildProcess run({"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" ") + c.redirection,
                          kRecorder, "--seconds", "2", "--output", dir.Str()},
                         home.Env());
        ASSERT_TRUE(WaitForRecordingStart(dir)) << c.redirection << "\n" << run.Stderr();
        EXPECT_EQ(DescriptorTarget(run.Pid(), c.fd), "/dev/null") << c.redirection;
        ASSERT_EQ(run.Wait(), 0) << c.redirection << "\n" << run.Stderr();
        const std::string path = OnlyRecording(dir);
        ASSERT_FALSE(path.empty()) << c.redirection;
        test::MediaSummary media = test::ReadMediaFile(path);
        ASSERT_TRUE(media.opened) << c.redirection << ": " << media.error;
        // The default speaker with the screen: sound first, both the full two seconds.
        ASSERT_EQ(media.streams.size(), 2u) << c.redirection;
        EXPECT_EQ(media.streams[0].codec, "mp3") << c.redirection;
        EXPECT_EQ(media.streams[1].codec, "h264") << c.redirection;
        for (const test::StreamSummary& stream : media.streams)
            EXPECT_NEAR(stream.endSeconds, 2.0, 0.1) << c.redirection << " " << stream.codec;
        EXPECT_TRUE(LogHasRecord(home.LogFile(), 'I', "stop: --seconds reached"))
            << c.redirection << "\n"
            << Slurp(home.LogFile());
        if (c.fd != 1) {
            EXPECT_EQ(test::LastLine(run.Stdout()), path) << c.redirection;
        }
    }
}

}  // namespace
}  // namespace orvane
