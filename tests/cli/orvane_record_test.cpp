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

namespace orvane {
namespace {

using test::ChildProcess;
using test::TempDir;

const std::string kRecorder = ORVANE_RECORD_PATH;

// The file a successful run names on its last line, read back.
test::MediaSummary FinishedFile(const ChildProcess& run, const TempDir& dir, std::string* path) {
    *path = test::LastLine(run.Stdout());
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), dir.Path());
    EXPECT_EQ(std::filesystem::path(*path).extension(), ".mp4");
    return test::ReadMediaFile(*path);
}

TEST(OrvaneRecord, StopsAfterTheGivenSecondsWithAFileOfThatLength) {
    TempDir dir;
    ChildProcess run({kRecorder, "--seconds", "3", "--output", dir.Str(), "--fps", "10"});
    run.CloseInput();  // started from a script: no terminal, no commands
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    std::string path;
    test::MediaSummary media = FinishedFile(run, dir, &path);
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 1u);
    EXPECT_EQ(media.streams[0].codec, "h264");
    EXPECT_NEAR(media.streams[0].endSeconds, 3.0, 1.0 / 10);
}

TEST(OrvaneRecord, CtrlCFinishesAPlayableFile) {
    TempDir dir;
    ChildProcess run({kRecorder, "--output", dir.Str()});
    SleepMs(1500);
    run.Signal(SIGINT);
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    std::string path;
    test::MediaSummary media = FinishedFile(run, dir, &path);
    ASSERT_TRUE(media.opened) << media.error;
    EXPECT_GE(media.streams[0].packets, 1);
    EXPECT_GT(media.streams[0].endSeconds, 0.5);
    EXPECT_FALSE(test::DecodePictures(path, 1).empty()) << "the file must play";
}

TEST(OrvaneRecord, PAndEnterPauseAndResumeAndQStops) {
    TempDir dir;
    const Clock& wall = SystemClock();
    const int64_t began = wall.Now();
    ChildProcess run({kRecorder, "--output", dir.Str(), "--region", "0,0,320,240"});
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
        {{"--mode", "audio"}, {}, 2, "not supported"},
        {{"--output", notAFolder + "/sub", "--seconds", "1"}, {}, 1, "output folder"},
        {{"--output", dir.Str(), "--seconds", "1"}, {{"DISPLAY", ":999"}}, 1, "X display"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{kRecorder};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess run(argv, c.env);
        run.CloseInput();
        EXPECT_EQ(run.Wait(), c.exitCode) << c.args[0];
        const std::string err = run.Stderr();
        EXPECT_EQ(err.rfind("orvane-record: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(run.Stdout().empty()) << "no file is named when none was made";
    }
}

}  // namespace
}  // namespace orvane
