// A full disk while recording from the main window, on the test display: a start on a disk
// without the free margin is refused with a message naming the folder; a disk that fills
// during the recording stops it by itself with a playable file and a message saying why.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/writing/crash_safe_file.h"
#include "settings/settings_table.h"
#include "tests/app/busy_screen.h"
#include "tests/app/main_window_test.h"
#include "tests/app/message_boxes.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/media_file.h"
#include "tests/support/small_disk.h"
#include "tests/support/x11_test_client.h"
#include "ui/record_area.h"

namespace orvane {
namespace {

constexpr int kTimeoutMs = 15000;

class DiskFull : public test::MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        boxes_.emplace();
    }
    const std::vector<QString>& Texts() const { return boxes_->Texts(); }
    void RecordInto(const std::string& folder, uint32_t marginMb) {
        StoreDword("disk_free_margin_mb", marginMb);
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile_));
        ASSERT_TRUE(store.WriteString(settings::kOutputDir, folder));
    }
    bool WaitForMessage() {
        return test::WaitFor([&] { return !Texts().empty(); }, kTimeoutMs);
    }

    std::optional<test::MessageBoxes> boxes_;
};

TEST_F(DiskFull, AStartWithoutTheFreeMarginIsRefused) {
    test::SmallDisk disk(20);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Why();
    RecordInto(disk.Str(), 200);
    Open(0);
    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(WaitForMessage());
    EXPECT_EQ(Texts()[0], QStringLiteral("磁盘空间不足！\n") + QString::fromStdString(disk.Str()));
    ASSERT_TRUE(WaitForState(0));
    EXPECT_TRUE(test::WaitFor([&] { return window_->isVisible(); }, kTimeoutMs));
    EXPECT_TRUE(test::RecordingsIn(disk.Str()).empty());
}

TEST_F(DiskFull, ADiskThatFillsStopsTheRecordingWithAPlayableFile) {
    test::SmallDisk disk(40);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Why();
    RecordInto(disk.Str(), 1);
    Open(0);
    test::X11TestClient desk;
    ASSERT_TRUE(desk.Ok());
    const unsigned long busy = desk.ShowWindow(100, 100, 300, 300, 0x2040C0);
    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(WaitForState(1));
    // The disk fills once pictures are in the file: the encoder holds the first few back,
    // and what was written before the disk filled is what must stay playable.
    ASSERT_TRUE(test::FlickerUntil(
        desk, busy, [&] { return test::PicturesWritten(disk.Str()); }, 30, 400));
    disk.Fill(0);
    test::FlickerUntil(desk, busy, [&] { return !Texts().empty(); }, 0, 60);
    ASSERT_TRUE(WaitForMessage()) << "the recording stops by itself";
    EXPECT_TRUE(Texts()[0].startsWith(QStringLiteral("磁盘空间不足，录制已停止。")))
        << Texts()[0].toStdString();
    EXPECT_EQ(CRecordArea::Instance()->State(), 0);
    const std::vector<std::string> files = test::RecordingsIn(disk.Str());
    ASSERT_EQ(files.size(), 1u);
    // The message comes as the recording stops; the file is read once its writer has let
    // go of it (cut back to its last whole fragment when a write failed).
    ASSERT_TRUE(
        test::WaitFor([&] { return RecordingClaim::Take(files[0]).has_value(); }, kTimeoutMs));
    const test::MediaSummary file = test::ReadMediaFile(files[0]);
    ASSERT_TRUE(file.opened) << file.error;
    bool pictures = false;
    for (const test::StreamSummary& s : file.streams)
        pictures = pictures || (s.isVideo && s.packets > 0);
    EXPECT_TRUE(pictures) << "playable up to the stop";
    desk.Destroy(busy);
}

}  // namespace
}  // namespace orvane
