// A disk whose writes fail while the main window records, on the test display (the drive has
// gone bad or away; there is room on it): the recording stops by itself with a message saying
// the file could not be written, not that the disk is full, and what was written before
// plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/writing/crash_safe_file.h"
#include "settings/settings_table.h"
#include "tests/app/busy_screen.h"
#include "tests/app/main_window_test.h"
#include "tests/app/message_boxes.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/failing_disk.h"
#include "tests/support/media_file.h"
#include "tests/support/x11_test_client.h"
#include "ui/record_area.h"

namespace orvane {
namespace {

constexpr int kTimeoutMs = 15000;

class WriteError : public test::MainWindowTest {};

TEST_F(WriteError, FailingWritesStopTheRecordingWithAPlayableFile) {
    test::FailingDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a FUSE file system here: " << disk.Why();
    StoreDword("disk_free_margin_mb", 1);
    {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        ASSERT_TRUE(store.WriteString(settings::kOutputDir, disk.Str()));
    }
    test::MessageBoxes boxes;
    Open(0);
    test::X11TestClient desk;
    ASSERT_TRUE(desk.Ok());
    const unsigned long busy = desk.ShowWindow(100, 100, 300, 300, 0x2040C0);
    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(WaitForState(1));
    // The writes fail once pictures are in the file: what was written before is what must
    // stay playable.
    ASSERT_TRUE(test::FlickerUntil(
        desk, busy, [&] { return test::PicturesWritten(disk.Str()); }, 30, 400));
    disk.Break();
    test::FlickerUntil(desk, busy, [&] { return !boxes.Texts().empty(); }, 0, 100);
    desk.Destroy(busy);
    ASSERT_TRUE(test::WaitFor([&] { return !boxes.Texts().empty(); }, kTimeoutMs))
        << "the recording stops by itself";
    const std::vector<std::string> files = test::RecordingsIn(disk.Str());
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(boxes.Texts()[0].toStdString(),
              "写入录制文件失败，录制已停止。\ncannot write " + files[0] + ": Input/output error");
    EXPECT_EQ(CRecordArea::Instance()->State(), 0);
    // Once the writer has let go of it, the file on the disk underneath plays up to the
    // failure.
    ASSERT_TRUE(
        test::WaitFor([&] { return RecordingClaim::Take(files[0]).has_value(); }, kTimeoutMs));
    const test::MediaSummary file = test::ReadMediaFile(
        disk.BackingStr() + "/" + std::filesystem::path(files[0]).filename().string());
    ASSERT_TRUE(file.opened) << file.error;
    int64_t pictures = 0;
    for (const test::StreamSummary& s : file.streams)
        pictures += s.isVideo ? s.packets : 0;
    EXPECT_GT(pictures, 0) << "playable up to the failure";
}

}  // namespace
}  // namespace orvane
