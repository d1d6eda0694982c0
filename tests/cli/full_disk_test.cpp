// orvane-record and a small filesystem: a start without the free margin is refused, and a
// disk that fills during the recording stops it with a playable file and a failing exit code.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/wait.h"
#include "tests/cli/recorder_home.h"
#include "tests/support/child_process.h"
#include "tests/support/media_file.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_test_client.h"

namespace orvane {
namespace {

using test::ChildProcess;
using test::TempDir;

const std::string kRecorder = ORVANE_RECORD_PATH;

using test::DecodeErrors;
using test::SmallDisk;
using test::WaitForRecording;
using Home = test::RecorderHome;

// The free margin a start needs, as the settings page would store it.
void StoreMargin(const Home& home, int megabytes) {
    home.StoreSettings("disk_free_margin_mb=" + std::to_string(megabytes));
}

TEST(FullDisk, StartWithoutTheFreeMarginIsRefused) {
    SmallDisk disk(16);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Why();
    Home home;  // the default margin: 200 MB, more than the disk holds
    ChildProcess run({kRecorder, "--seconds", "2", "--output", disk.Str()}, home.Env());
    run.CloseInput();
    EXPECT_EQ(run.Wait(), 1);
    const std::string err = run.Stderr();
    EXPECT_EQ(err.rfind("orvane-record: not enough free disk space in " + disk.Str(), 0), 0u)
        << err;
    EXPECT_NE(err.find("200.0 MB needed"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(run.Stdout(), "");
    EXPECT_TRUE(test::RecordingsIn(disk.Str()).empty()) << "nothing is recorded";
}

// The disk fills while recording: below the running margin (a quarter of the stored one),
// or to the brim with no margin at all so that a write fails. Either way the recording
// stops by itself, says the disk is full, exits 1, and the file plays up to the stop.
TEST(FullDisk, DiskFillingUpStopsTheRecordingWithAPlayableFile) {
    struct Case {
        const char* what;
        int marginMb;
        int64_t leaveBytes;
    };
    const Case cases[] = {
        {"below the running margin", 8, 1 << 20},
        {"full to the brim", 0, 0},
    };
    test::X11TestClient x;
    ASSERT_TRUE(x.Ok());
    const unsigned long window = x.ShowWindow(0, 0, 320, 240, 0x000000);
    for (const Case& c : cases) {
        SmallDisk disk(24);
        if (!disk.Mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Why();
        Home home;
        StoreMargin(home, c.marginMb);
        ChildProcess run({kRecorder, "--output", disk.Str(), "--region", "0,0,320,240"},
                         home.Env());
        const std::string path = WaitForRecording(disk.Str());
        ASSERT_FALSE(path.empty()) << c.what << "\n" << run.Stderr();
        // A screen that keeps changing, so that pictures keep coming; the disk fills two
        // seconds in.
        std::optional<int> code;
        for (int i = 0; i < 500 && !(code = run.Wait(0)); ++i) {
            x.SetColor(window, i % 2 ? 0xFFFFFF : 0x2040C0);
            if (i == 50)
                disk.Fill(c.leaveBytes);
            SleepMs(40);
        }
        if (!code) {
            run.Signal(SIGKILL);
            FAIL() << c.what << ": the recording did not stop by itself\n"
                   << home.Log() << run.Stderr();
        }
        EXPECT_EQ(*code, 1) << c.what;
        const std::string err = run.Stderr();
        EXPECT_NE(err.find("orvane-record: recording stopped: the disk of " + path + " is full"),
                  std::string::npos)
            << c.what << "\n"
            << err;
        EXPECT_EQ(test::LastLine(run.Stdout()), path) << c.what;

        EXPECT_EQ(DecodeErrors(path), "") << c.what;
        const test::MediaSummary media = test::ReadMediaFile(path);
        ASSERT_TRUE(media.opened) << c.what << ": " << media.error;
        ASSERT_EQ(media.streams.size(), 2u) << c.what;
        for (const test::StreamSummary& s : media.streams)
            EXPECT_GE(s.endSeconds, 1.0) << c.what << " " << s.codec;
    }
    x.Destroy(window);
}

}  // namespace
}  // namespace orvane
