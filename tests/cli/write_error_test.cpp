// orvane-record and a disk whose writes fail (not for want of room: the drive has gone bad
// or away): the recording stops by itself, says the writes failed, exits 1, and what was
// written before the failure plays.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/wait.h"
#include "tests/cli/recorder_home.h"
#include "tests/support/child_process.h"
#include "tests/support/failing_disk.h"
#include "tests/support/media_file.h"
#include "tests/support/x11_test_client.h"

namespace orvane {
namespace {

using test::ChildProcess;
using Home = test::RecorderHome;

const std::string kRecorder = ORVANE_RECORD_PATH;

TEST(WriteError, FailingWritesStopTheRecordingWithAPlayableFile) {
    test::FailingDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a FUSE file system here: " << disk.Why();
    test::X11TestClient x;
    ASSERT_TRUE(x.Ok());
    const unsigned long window = x.ShowWindow(0, 0, 320, 240, 0x000000);
    Home home;
    // The free-space check plays no part: the disk underneath has room.
    home.StoreSettings("disk_free_margin_mb=1");
    ChildProcess run({kRecorder, "--output", disk.Str(), "--region", "0,0,320,240"}, home.Env());
    const std::string path = test::WaitForRecording(disk.Str());
    ASSERT_FALSE(path.empty()) << run.Stderr();
    // A screen that keeps changing, so that pictures keep coming; the writes fail two seconds
    // in.
    std::optional<int> code;
    for (int i = 0; i < 500 && !(code = run.Wait(0)); ++i) {
        x.SetColor(window, i % 2 ? 0xFFFFFF : 0x2040C0);
        if (i == 50)
            disk.Break();
        SleepMs(40);
    }
    x.Destroy(window);
    if (!code) {
        run.Signal(SIGKILL);
        FAIL() << "the recording did not stop by itself\n" << home.Log() << run.Stderr();
    }
    EXPECT_EQ(*code, 1);
    const std::string err = run.Stderr();
    EXPECT_NE(err.find("orvane-record: recording stopped: cannot write " + path +
                       ": Input/output error; the file plays up to there"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("full"), std::string::npos) << "not taken for a full disk: " << err;
    EXPECT_EQ(test::LastLine(run.Stdout()), path);

    // What reached the disk underneath is a file that plays up to the failure.
    const std::string onDisk =
        disk.BackingStr() + "/" + std::filesystem::path(path).filename().string();
    EXPECT_EQ(test::DecodeErrors(onDisk), "");
    const test::MediaSummary media = test::ReadMediaFile(onDisk);
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 2u);
    for (const test::StreamSummary& s : media.streams)
        EXPECT_GE(s.endSeconds, 1.0) << s.codec;
}

}  // namespace
}  // namespace orvane
