// A device that goes away while the main window records, on the test display: the camera of
// a camera-mode recording unplugged, the sound server killed, or the X server whose screen is
// recorded killed, ends the recording by itself with a finished file and a message saying
// why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/synthetic_camera.h"
#include "tests/app/busy_screen.h"
#include "tests/app/main_window_test.h"
#include "tests/app/message_boxes.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/media_file.h"
#include "tests/support/plug_back.h"
#include "tests/support/private_devices.h"
#include "tests/support/x11_test_client.h"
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

// The environment the recording job reads when it starts (the display to record, the sound
// server); the old values come back with the object.
class EngineEnvironment {
  public:
    EngineEnvironment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~EngineEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    EngineEnvironment(const EngineEnvironment&) = delete;
    EngineEnvironment& operator=(const EngineEnvironment&) = delete;
    std::string Saved(const std::string& name) const {
        for (const auto& [listed, value] : saved_)
            if (listed == name)
                return value.value_or("");
        return {};
    }

  private:
    static constexpr const char* kNames[] = {"DISPLAY", "PULSE_SERVER", "PULSE_COOKIE"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The sound server or the X server of the recording killed two and a half seconds in. The
// window stays on the shared test display; what it records comes from a display and a sound
// server of the test's own, which the job opens from the environment when it starts.
TEST_F(LostDevice, ALostSoundServerOrDisplayStopsTheRecordingWithAFinishedFile) {
    const struct {
        const char* what;
        int tab;
        const char* killed;  // the script's name of the server that goes
        const char* text;
        size_t streams;
    } cases[] = {
        {"sound server, sound mode", 1, "pulseaudio",
         "声音服务已断开，录制已停止。\nthe sound server went away", 1},
        {"sound server, screen mode", 0, "pulseaudio",
         "声音服务已断开，录制已停止。\nthe sound server went away", 2},
        {"X server, screen mode", 0, "xvfb",
         "与显示服务器的连接已断开，录制已停止。\nthe connection to the X display was lost", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::PrivateDevices devices;
        ASSERT_TRUE(devices.Ok()) << devices.Why();
        EngineEnvironment environment;
        // The window lists the devices of the sound server it records from...
        for (const char* name : {"PULSE_SERVER", "PULSE_COOKIE"})
            setenv(name, devices.Value(name).c_str(), 1);
        boxes_.emplace();
        Open(c.tab);
        ASSERT_TRUE(Button("start_stop_btn")->IsEnabled());
        // ...and keeps its own display, where its hot keys are.
        setenv("DISPLAY", devices.Display().c_str(), 1);
        test::RunCommand("DISPLAY=" + environment.Saved("DISPLAY") + " xdotool key F7");
        ASSERT_TRUE(WaitForState(1));
        {
            // A screen that keeps changing, so that pictures keep coming; the test's own
            // connection goes before the server does.
            test::X11TestClient x(devices.Display().c_str());
            ASSERT_TRUE(x.Ok());
            const unsigned long busy = x.ShowWindow(0, 0, 320, 240, 0x2040C0);
            test::FlickerUntil(x, busy, [] { return true; }, 50, 50);
        }
        ASSERT_TRUE(devices.Kill(c.killed));

        ASSERT_TRUE(test::WaitFor([&] { return !Texts().empty(); }, kTimeoutMs))
            << "the recording stops by itself";
        EXPECT_EQ(Texts()[0].toStdString(), c.text);
        EXPECT_EQ(CRecordArea::Instance()->State(), 0);
        const std::vector<std::string> files = Files();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(
            test::WaitFor([&] { return test::IsFinishedRecording(files[0]); }, kTimeoutMs))
            << "made a standard file";
        const test::MediaSummary file = test::ReadMediaFile(files[0]);
        ASSERT_TRUE(file.opened) << file.error;
        ASSERT_EQ(file.streams.size(), c.streams);
        for (const test::StreamSummary& s : file.streams)
            EXPECT_GE(s.endSeconds, 1.5) << s.codec << ": the file holds what came before";
        Close();
        boxes_.reset();
        std::filesystem::remove(files[0]);
    }
}

}  // namespace
}  // namespace orvane
