// A device that goes away while the main window records, on the test display: the camera of
// a camera-mode recording unplugged ends the recording by itself with a finished file and a
// message saying why.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/synthetic_camera.h"
#include "tests/app/main_window_test.h"
#include "tests/app/message_boxes.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/media_file.h"
#include "tests/support/plug_back.h"
#include "toolkit/button_ui.h"
#include "ui/record_area.h"

namespace orvane {
namespace {

constexpr int kTimeoutMs = 15000;

class LostDevice : public test::MainWindowTest {
  protected:
    static void SetUpTestSuite() {
        qputenv("ORVANE_SYNTHETIC_CAMERAS", "1");
        MainWindowTest::SetUpTestSuite();
    }
    void SetUp() override {
        MainWindowTest::SetUp();
        boxes_.emplace();
    }
    const std::vector<QString>& Texts() const { return boxes_->Texts(); }

    std::optional<test::MessageBoxes> boxes_;
};

TEST_F(LostDevice, AnUnpluggedCameraStopsTheRecordingWithAFinishedFile) {
    const std::string node = "synthetic:0";  // the first camera, the one the page picks
    test::PlugBackAtEnd plugBack{node};
    Open(2);
    ASSERT_TRUE(Button("start_stop_btn")->IsEnabled());
    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(WaitForState(1));
    test::WaitFor([] { return false; }, 2000);  // two seconds of pictures
    SetSyntheticCameraPlugged(node, false);

    ASSERT_TRUE(test::WaitFor([&] { return !Texts().empty(); }, kTimeoutMs))
        << "the recording stops by itself";
    EXPECT_TRUE(Texts()[0].startsWith(QStringLiteral("摄像头已断开，录制已停止。\n")))
        << Texts()[0].toStdString();
    EXPECT_TRUE(Texts()[0].contains(QStringLiteral("went away"))) << Texts()[0].toStdString();
    EXPECT_EQ(CRecordArea::Instance()->State(), 0);

    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(test::WaitFor([&] { return test::IsFinishedRecording(files[0]); }, kTimeoutMs))
        << "made a standard file";
    const test::MediaSummary file = test::ReadMediaFile(files[0]);
    ASSERT_TRUE(file.opened) << file.error;
    int64_t pictures = 0;
    for (const test::StreamSummary& s : file.streams)
        pictures += s.isVideo ? s.packets : 0;
    EXPECT_GT(pictures, 10) << "playable up to the unplug";
}

}  // namespace
}  // namespace orvane
