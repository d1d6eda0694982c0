// orvane-record on a Wayland desktop: the screen comes through the desktop's screen-cast portal
// and its PipeWire stream. Each test has a headless desktop of its own (sway with a portal),
// changes what it shows while recording, and reads the file back: the pictures show the
// desktop's colours at their places, a region is cropped from the monitor, a still screen
// costs few pictures, a pause leaves out what it showed, and a portal that refuses or a desktop
// that goes away ends the program with a message and exit code 1, without hanging. On a
// desktop of two outputs, one at scale 2, each is recorded in its device pixels, and a region
// given in the desktop's logical coordinates is cropped exactly from the scaled one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wait.h"
#include "settings/settings_store.h"
#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/media_file.h"
#include "tests/support/portal_chooser.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wayland_desktop.h"

namespace orvane {
namespace {

using test::ChildProcess;
using test::Eventually;
using test::PortalChooser;
using test::TempDir;
using test::WaylandDesktop;

const std::string kRecorder = ORVANE_RECORD_PATH;
// Only keeps a broken program from hanging the test.
constexpr int kEndTimeoutMs = 60000;
// After the desktop showed a change, how long the recording goes on so that the change is
// surely in it: the desktop hands pictures on within a frame or two.
constexpr int kSettleMs = 1500;

constexpr uint32_t kGreen = 0x00ff00, kBlue = 0x0000ff, kYellow = 0xffff00;
// Beside a 1280 x 720 output, a 1920 x 1080 mode at scale 2: 960 x 540 on the desktop.
constexpr const char* kFirstOutput = "resolution 1280x720 position 0 0";
constexpr const char* kScaledOutput = "resolution 1920x1080 position 1280 0 scale 2";

class WaylandRecordTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartDesktop()); }

    void StartDesktop(const ChildProcess::Environment& env = {}) {
        desktop_ = std::make_unique<WaylandDesktop>(ORVANE_WAYLAND_SESSION_SCRIPT,
                                                    ORVANE_PORTAL_BACKEND_DIR, env);
        ASSERT_TRUE(desktop_->Started()) << desktop_->Error();
    }

    // orvane-record on the desktop, without sound, into the test's folder.
    std::unique_ptr<ChildProcess> StartRecorder(std::vector<std::string> arguments) {
        std::vector<std::string> argv{kRecorder, "--output", out_.Str(), "--speaker",
                                      "none",    "--mic",    "none"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ChildProcess::Environment env = desktop_->Env();
        env.emplace_back("HOME", home_.Str());
        env.emplace_back("XDG_STATE_HOME", home_.Str() + "/state");
        return std::make_unique<ChildProcess>(argv, env);
    }

    // Waits until the recording's file exists: the recording runs from then on.
    std::string WaitForRecording() const {
        std::string file;
        Eventually(
            [&] {
                const std::vector<std::string> found = test::RecordingsIn(out_.Str());
                if (!found.empty())
                    file = found.front();
                return !file.empty();
            },
            std::chrono::seconds(60));
        return file;
    }

    // Stops the recorder as a user does, and the last picture of its file.
    std::optional<test::DecodedPicture> StopAndTakeLastPicture(ChildProcess& recorder,
                                                               const std::string& file) {
        recorder.Type("q\n");
        const std::optional<int> code = recorder.Wait(kEndTimeoutMs);
        EXPECT_TRUE(code.has_value()) << "orvane-record did not end";
        EXPECT_EQ(code.value_or(-1), 0) << recorder.Stderr();
        return test::DecodeLastPicture(file);
    }

    // A terminal window filled with `rgb` ("rrggbb"), its text and cursor too; sway tiles each
    // new one to the right.
    void OpenWindow(const std::string& rgb) {
        windows_.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/foot", "-o", "colors.background=" + rgb, "-o",
                                     "colors.foreground=" + rgb, "-e", "sleep", "600"},
            desktop_->Env()));
    }

    std::unique_ptr<WaylandDesktop> desktop_;
    TempDir out_, home_;
    std::vector<std::unique_ptr<ChildProcess>> windows_;
};

struct Point {
    int x, y;
    uint32_t rgb;
};

struct PlacesCase {
    const char* name;
    std::vector<std::string> arguments;
    int width, height;
    Point before;                   // on the background, before the windows open
    std::vector<Point> afterwards;  // on the windows
};

// The background turns green, then two windows open side by side, blue on the left half and
// yellow on the right: the whole monitor, and a region straddling the windows' border.
TEST_F(WaylandRecordTest, PicturesShowTheDesktopAtItsPlaces) {
    const std::vector<PlacesCase> cases = {
        {"whole screen",
         {},
         1920,
         1080,
         {960, 540, kGreen},
         {{480, 700, kBlue}, {1440, 700, kYellow}}},
        {"region",
         {"--region", "900,600,120,80"},
         120,
         80,
         {60, 40, kGreen},
         {{20, 40, kBlue}, {100, 40, kYellow}}},
    };
    for (const PlacesCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(desktop_->SetBackground("#cc2222"));
        const std::unique_ptr<ChildProcess> recorder = StartRecorder(c.arguments);
        const std::string file = WaitForRecording();
        ASSERT_FALSE(file.empty()) << recorder->Stderr();
        ASSERT_TRUE(desktop_->SetBackground("#00ff00"));
        SleepMs(kSettleMs);
        OpenWindow("0000ff");
        ASSERT_TRUE(Eventually([&] { return desktop_->WindowCount() == 1; }));
        OpenWindow("ffff00");
        ASSERT_TRUE(Eventually([&] { return desktop_->WindowCount() == 2; }));
        SleepMs(kSettleMs);
        recorder->Type("q\n");
        const std::optional<int> code = recorder->Wait(kEndTimeoutMs);
        ASSERT_TRUE(code.has_value()) << "orvane-record did not end";
        ASSERT_EQ(*code, 0) << recorder->Stderr();

        const std::vector<test::DecodedPicture> pictures = test::DecodePictures(file, 256);
        ASSERT_FALSE(pictures.empty());
        size_t before = pictures.size();
        for (size_t i = 0; i < pictures.size() && before == pictures.size(); ++i) {
            if (test::ColorsClose(pictures[i].Rgb(c.before.x, c.before.y), c.before.rgb))
                before = i;
        }
        std::ostringstream seen;
        for (const test::DecodedPicture& p : pictures)
            seen << " " << p.seconds << " s: " << std::hex << p.Rgb(c.before.x, c.before.y)
                 << std::dec;
        EXPECT_LT(before, pictures.size())
            << "no picture shows the green background:" << seen.str();
        const test::DecodedPicture& last = pictures.back();
        EXPECT_EQ(last.width, c.width);
        EXPECT_EQ(last.height, c.height);
        for (const Point& p : c.afterwards) {
            EXPECT_TRUE(test::ColorsClose(last.Rgb(p.x, p.y), p.rgb))
                << "at " << p.x << "," << p.y << std::hex << ": " << last.Rgb(p.x, p.y);
        }
        windows_.clear();
        ASSERT_TRUE(Eventually([&] { return desktop_->WindowCount() == 0; }));
        for (const std::string& f : test::RecordingsIn(out_.Str()))
            std::filesystem::remove(f);
    }
}

// With the variable frame rate, pictures come only when the desktop changed: four still
// seconds after one change hold a few pictures, not the 80 of a picture every frame period at
// 20 per second.
TEST_F(WaylandRecordTest, StillScreenGivesFewPictures) {
    const std::unique_ptr<ChildProcess> recorder =
        StartRecorder({"--seconds", "4", "--fps", "20", "--variable-frame-rate"});
    const std::string file = WaitForRecording();
    ASSERT_FALSE(file.empty()) << recorder->Stderr();
    ASSERT_TRUE(desktop_->SetBackground("#0000ff"));
    const std::optional<int> code = recorder->Wait(kEndTimeoutMs);
    ASSERT_TRUE(code.has_value()) << "orvane-record did not end";
    ASSERT_EQ(*code, 0) << recorder->Stderr();

    const test::MediaSummary summary = test::ReadMediaFile(file);
    ASSERT_TRUE(summary.opened) << summary.error;
    ASSERT_EQ(summary.streams.size(), 1u);
    EXPECT_GE(summary.streams[0].packets, 1);
    EXPECT_LE(summary.streams[0].packets, 8);
    EXPECT_GE(summary.streams[0].endSeconds, 3.5);
    const std::vector<test::DecodedPicture> pictures = test::DecodePictures(file);
    ASSERT_FALSE(pictures.empty());
    EXPECT_TRUE(test::ColorsClose(pictures.back().Rgb(960, 540), kBlue));
}

// A pause cuts as on X11: what the desktop showed only while paused is in no picture, what
// it showed at the resume is, and the paused time is not in the file.
TEST_F(WaylandRecordTest, PauseLeavesOutWhatThePauseShowed) {
    const std::unique_ptr<ChildProcess> recorder = StartRecorder({"--seconds", "3", "--fps", "20"});
    const std::string file = WaitForRecording();
    ASSERT_FALSE(file.empty()) << recorder->Stderr();
    ASSERT_TRUE(desktop_->SetBackground("#00ff00"));
    SleepMs(kSettleMs);
    recorder->Type("p\n");
    ASSERT_TRUE(recorder->WaitUntilInputRead(20000)) << recorder->Stderr();
    ASSERT_TRUE(desktop_->SetBackground("#0000ff"));
    SleepMs(kSettleMs);
    ASSERT_TRUE(desktop_->SetBackground("#ffff00"));
    SleepMs(kSettleMs);
    recorder->Type("p\n");
    const std::optional<int> code = recorder->Wait(kEndTimeoutMs);
    ASSERT_TRUE(code.has_value()) << "orvane-record did not end";
    ASSERT_EQ(*code, 0) << recorder->Stderr();

    const test::MediaSummary summary = test::ReadMediaFile(file);
    ASSERT_TRUE(summary.opened) << summary.error;
    ASSERT_EQ(summary.streams.size(), 1u);
    EXPECT_NEAR(summary.streams[0].endSeconds, 3.0, 0.1) << "the paused time is in the file";
    const std::vector<test::DecodedPicture> pictures = test::DecodePictures(file, 256);
    ASSERT_FALSE(pictures.empty());
    bool green = false;
    for (const test::DecodedPicture& p : pictures) {
        const uint32_t rgb = p.Rgb(960, 540);
        green = green || test::ColorsClose(rgb, kGreen);
        EXPECT_FALSE(test::ColorsClose(rgb, kBlue)) << "at " << p.seconds << " s";
    }
    EXPECT_TRUE(green);
    EXPECT_TRUE(test::ColorsClose(pictures.back().Rgb(960, 540), kYellow));
}

// The portal refusing: its backend gone (no session), or the user declining to share a
// monitor. The recorder says so and exits 1 at once, with no file.
TEST_F(WaylandRecordTest, PortalRefusingEndsWithAMessage) {
    struct Case {
        const char* name;
        ChildProcess::Environment env;
        bool stopBackend;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"backend gone", {}, true, "screen-cast portal failed to open a session"},
        {"user declines",
         {{"ORVANE_PORTAL_CHOOSER", "false"}},
         false,
         "the desktop refused to share the screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartDesktop(c.env));
        if (c.stopBackend)
            desktop_->Stop("xdpw");
        const std::unique_ptr<ChildProcess> recorder = StartRecorder({"--seconds", "3"});
        const std::optional<int> code = recorder->Wait(kEndTimeoutMs);
        ASSERT_TRUE(code.has_value()) << "orvane-record hangs";
        EXPECT_EQ(*code, 1);
        EXPECT_NE(recorder->Stderr().find(c.message), std::string::npos) << recorder->Stderr();
        EXPECT_TRUE(test::RecordingsIn(out_.Str()).empty());
    }
}

// The compositor going away ends the cast: the recording stops by itself with a finished
// file that plays what was recorded, says why, and exits 1.
TEST_F(WaylandRecordTest, DesktopGoingAwayFinishesTheFile) {
    const std::unique_ptr<ChildProcess> recorder = StartRecorder({"--seconds", "120"});
    const std::string file = WaitForRecording();
    ASSERT_FALSE(file.empty()) << recorder->Stderr();
    ASSERT_TRUE(desktop_->SetBackground("#00ff00"));
    SleepMs(kSettleMs);
    desktop_->Stop("sway");
    const std::optional<int> code = recorder->Wait(kEndTimeoutMs);
    ASSERT_TRUE(code.has_value()) << "orvane-record did not stop by itself";
    EXPECT_EQ(*code, 1);
    EXPECT_NE(recorder->Stderr().find("stopped sharing the screen"), std::string::npos)
        << recorder->Stderr();
    EXPECT_TRUE(test::IsFinishedRecording(file));
    const std::vector<test::DecodedPicture> pictures = test::DecodePictures(file);
    ASSERT_FALSE(pictures.empty());
    EXPECT_TRUE(test::ColorsClose(pictures.back().Rgb(960, 540), kGreen));
}

// Each output is chosen in turn at the desktop's dialog; both change colour once the
// recording runs. Each file has its output's size in device pixels (the scaled output's mode,
// not its 960 x 540 on the desktop) and only its colour.
TEST_F(WaylandRecordTest, EachOutputIsRecordedInItsDevicePixels) {
    const PortalChooser chooser("HEADLESS-1");
    ASSERT_NO_FATAL_FAILURE(StartDesktop({chooser.Env()}));
    ASSERT_TRUE(desktop_->AddSecondOutput(kFirstOutput, kScaledOutput));
    struct Case {
        const char* output;
        int width, height;
        uint32_t rgb;
    };
    // The list says who chooses, and shows both outputs where they lie; --screen cannot choose.
    {
        const std::unique_ptr<ChildProcess> list = StartRecorder({"--list-devices"});
        ASSERT_EQ(list->Wait(kEndTimeoutMs).value_or(-1), 0) << list->Stderr();
        const std::string text = list->Stdout();
        for (const char* line : {"the desktop chooses the monitor", "HEADLESS-1  1280x720+0+0\n",
                                 "HEADLESS-2  960x540+1280+0 (scale 2: 1920x1080 pictures)\n"})
            EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
        const std::unique_ptr<ChildProcess> screen = StartRecorder({"--screen", "HEADLESS-2"});
        EXPECT_EQ(screen->Wait(kEndTimeoutMs).value_or(-1), 2);
        EXPECT_NE(screen->Stderr().find("its own dialog chooses the monitor"), std::string::npos)
            << screen->Stderr();
    }
    const Case cases[] = {{"HEADLESS-1", 1280, 720, kGreen}, {"HEADLESS-2", 1920, 1080, kBlue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        chooser.Choose(c.output);
        for (const char* output : {"HEADLESS-1", "HEADLESS-2"})
            ASSERT_TRUE(desktop_->SetBackground("#cc2222", output));
        const std::unique_ptr<ChildProcess> recorder = StartRecorder({});
        const std::string file = WaitForRecording();
        ASSERT_FALSE(file.empty()) << recorder->Stderr();
        ASSERT_TRUE(desktop_->SetBackground("#00ff00", "HEADLESS-1"));
        ASSERT_TRUE(desktop_->SetBackground("#0000ff", "HEADLESS-2"));
        SleepMs(kSettleMs);
        const std::optional<test::DecodedPicture> last = StopAndTakeLastPicture(*recorder, file);
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->width, c.width);
        EXPECT_EQ(last->height, c.height);
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{
                 {2, 2}, {c.width / 2, c.height / 2}, {c.width - 3, c.height - 3}}) {
            EXPECT_TRUE(test::ColorsClose(last->Rgb(x, y), c.rgb))
                << "at " << x << "," << y << std::hex << ": " << last->Rgb(x, y);
        }
        std::filesystem::remove(file);
    }
}

// Three windows tile the scaled output: blue on its left half, yellow above green on its
// right half, meeting at (1760, 270) on the desktop. A 200 x 100 region around that point is a
// 400 x 200 file whose quarters hold the three colours, split exactly at (200, 100).
TEST_F(WaylandRecordTest, ARegionOnTheScaledOutputIsCroppedInDevicePixels) {
    const PortalChooser chooser("HEADLESS-2");
    ASSERT_NO_FATAL_FAILURE(StartDesktop({chooser.Env()}));
    ASSERT_TRUE(desktop_->AddSecondOutput(kFirstOutput, kScaledOutput));
    ASSERT_TRUE(desktop_->Sway({"focus output HEADLESS-2"}));
    const std::unique_ptr<ChildProcess> recorder = StartRecorder({"--region", "1660,220,200,100"});
    const std::string file = WaitForRecording();
    ASSERT_FALSE(file.empty()) << recorder->Stderr();
    OpenWindow("0000ff");
    ASSERT_TRUE(Eventually([&] { return desktop_->WindowCount() == 1; }));
    OpenWindow("ffff00");
    ASSERT_TRUE(Eventually([&] { return desktop_->WindowCount() == 2; }));
    ASSERT_TRUE(desktop_->Sway({"splitv"}));
    OpenWindow("00ff00");
    ASSERT_TRUE(Eventually([&] { return desktop_->WindowCount() == 3; }));
    SleepMs(kSettleMs);
    const std::optional<test::DecodedPicture> last = StopAndTakeLastPicture(*recorder, file);
    ASSERT_TRUE(last.has_value());
    ASSERT_EQ(last->width, 400);
    ASSERT_EQ(last->height, 200);
    const std::vector<Point> points = {
        {2, 2, kBlue},      {2, 197, kBlue},    {196, 100, kBlue},  {204, 2, kYellow},
        {397, 96, kYellow}, {204, 104, kGreen}, {397, 197, kGreen},
    };
    for (const Point& p : points) {
        EXPECT_TRUE(test::ColorsClose(last->Rgb(p.x, p.y), p.rgb))
            << "at " << p.x << "," << p.y << std::hex << ": " << last->Rgb(p.x, p.y);
    }

    // A region on the other output is not on the one shared: no file of the wrong place.
    std::filesystem::remove(file);
    const std::unique_ptr<ChildProcess> elsewhere = StartRecorder({"--region", "100,100,200,100"});
    const std::optional<int> code = elsewhere->Wait(kEndTimeoutMs);
    ASSERT_TRUE(code.has_value()) << "orvane-record hangs";
    EXPECT_EQ(*code, 1);
    EXPECT_NE(elsewhere->Stderr().find("not on the monitor the desktop shares (960x540+1280+0"),
              std::string::npos)
        << elsewhere->Stderr();
    EXPECT_TRUE(test::RecordingsIn(out_.Str()).empty());

    // The same region stored by the window is only what was recorded last time: the monitor
    // the desktop shares now is recorded whole, and the recorder says so.
    std::string configHome = home_.Str() + "/.config";
    for (const auto& [name, value] : desktop_->Env()) {
        if (name == "XDG_CONFIG_HOME")
            configHome = value;
    }
    const std::string settingsFile = configHome + "/Orvane/OrvaneRecorder.conf";
    std::filesystem::create_directories(std::filesystem::path(settingsFile).parent_path());
    {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(settingsFile));
        ASSERT_TRUE(store.WriteBinary("desktop_select_rgn", {100, 100, 299, 199}));
    }
    const std::unique_ptr<ChildProcess> stored = StartRecorder({});
    const std::string whole = WaitForRecording();
    ASSERT_FALSE(whole.empty()) << stored->Stderr();
    // A picture to record. The portal sends pictures only where the screen changes, and under
    // a sanitizer its stream of a whole 1080p monitor can start seconds after the file: the
    // background changes a few times, so that one change comes after the stream's start.
    for (const char* colour : {"#ff00fe", "#fe00ff", "#ff00ff"}) {
        ASSERT_TRUE(desktop_->SetBackground(colour, "HEADLESS-2"));
        SleepMs(kSettleMs);
    }
    const std::optional<test::DecodedPicture> wholeLast = StopAndTakeLastPicture(*stored, whole);
    EXPECT_NE(
        stored->Stderr().find("the stored region is not on the monitor the desktop shares "
                              "(960x540+1280+0 on the desktop): recording that whole monitor"),
        std::string::npos)
        << stored->Stderr();
    ASSERT_TRUE(wholeLast.has_value()) << stored->Stderr();
    EXPECT_EQ(wholeLast->width, 1920);
    EXPECT_EQ(wholeLast->height, 1080);
}

}  // namespace
}  // namespace orvane
