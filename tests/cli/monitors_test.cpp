// orvane-record on a desktop of two monitors of different sizes, each painted its own colour:
// the monitors listed, each one recorded alone, or all of them together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wait.h"

#include "tests/cli/recorder_home.h"
#include "tests/support/child_process.h"
#include "tests/support/media_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_monitors.h"
#include "tests/support/x11_test_client.h"

namespace orvane {
namespace {

using test::ChildProcess;
using test::PrimaryMonitor;
using test::SecondMonitor;
using test::TempDir;
using test::TestMonitor;
using test::X11TestClient;
using Home = test::RecorderHome;

const std::string kRecorder = ORVANE_RECORD_PATH;

std::string Geometry(const TestMonitor& m) {
    return std::to_string(m.width) + "x" + std::to_string(m.height) + "+" + std::to_string(m.x) +
           "+" + std::to_string(m.y);
}

TEST(Monitors, ListDevicesShowsEveryMonitorWithThePrimaryMarked) {
    Home home;
    ChildProcess run({kRecorder, "--list-devices"}, home.Env());
    run.CloseInput();
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    const std::string out = run.Stdout();
    const std::string all = "all  " + std::to_string(test::kMonitorsRootWidth) + "x" +
                            std::to_string(test::kMonitorsRootHeight) + "+0+0";
    for (const std::string& expected :
         {PrimaryMonitor().output + "  " + Geometry(PrimaryMonitor()) + " (primary)\n",
          SecondMonitor().output + "  " + Geometry(SecondMonitor()) + "\n", all}) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << " missing from:\n" << out;
    }
}

// A point of a recorded picture and the colour it must show there.
struct Probe {
    int x, y;
    uint32_t rgb;
};

// Each --screen gives a file of its monitor's size that holds its colour, edge to edge; "all"
// gives the box around both, each monitor's colour in its place.
TEST(Monitors, ScreenRecordsTheChosenMonitorAloneOrAllOfThem) {
    X11TestClient x;
    ASSERT_TRUE(x.Ok());
    test::PaintMonitors(x);
    const TestMonitor& primary = PrimaryMonitor();
    const TestMonitor& second = SecondMonitor();
    // Points a few pixels in from each corner of a monitor, in its file's coordinates.
    auto corners = [](const TestMonitor& m, int dx, int dy) {
        const int in = 4;
        return std::vector<Probe>{{dx + in, dy + in, m.rgb},
                                  {dx + m.width - 1 - in, dy + in, m.rgb},
                                  {dx + in, dy + m.height - 1 - in, m.rgb},
                                  {dx + m.width - 1 - in, dy + m.height - 1 - in, m.rgb}};
    };
    struct Case {
        std::vector<std::string> args;
        const char* stored;  // the window's monitor choice, null for none
        int width, height;
        std::vector<Probe> probes;
        std::string says;    // in the log: what is recorded and who chose it
        std::string notice;  // on stderr; empty: stderr stays empty
    };
    std::vector<Probe> both = corners(primary, primary.x, primary.y);
    for (const Probe& p : corners(second, second.x, second.y))
        both.push_back(p);
    const std::string primaryWords =
        "the monitor " + primary.output + " (" + Geometry(primary) + ")";
    const std::string secondWords = "the monitor " + second.output + " (" + Geometry(second) + ")";
    const Case cases[] = {
        {{"--screen", primary.output},
         nullptr,
         primary.width,
         primary.height,
         corners(primary, 0, 0),
         primaryWords + " (--screen " + primary.output + ")",
         ""},
        {{"--screen", "1"},
         nullptr,
         second.width,
         second.height,
         corners(second, 0, 0),
         secondWords + " (--screen 1)",
         ""},
        {{"--screen", "all"},
         nullptr,
         test::kMonitorsRootWidth,
         test::kMonitorsRootHeight,
         both,
         "all monitors (3200x1080+0+0) (--screen all)",
         ""},
        // Without a choice: the primary monitor, not the whole root window.
        {{},
         nullptr,
         primary.width,
         primary.height,
         corners(primary, 0, 0),
         primaryWords + " (default)",
         ""},
        // The window's choice is the default; --screen and --whole-screen win over it.
        {{},
         "DUMMY1",
         second.width,
         second.height,
         corners(second, 0, 0),
         secondWords + " (stored by the main window; --screen chooses another)",
         ""},
        {{},
         "all",
         test::kMonitorsRootWidth,
         test::kMonitorsRootHeight,
         both,
         "all monitors (3200x1080+0+0) (stored by the main window",
         ""},
        {{"--screen", primary.output},
         "DUMMY1",
         primary.width,
         primary.height,
         corners(primary, 0, 0),
         primaryWords + " (--screen " + primary.output + ")",
         ""},
        {{"--whole-screen"},
         "DUMMY1",
         primary.width,
         primary.height,
         corners(primary, 0, 0),
         primaryWords + " (--whole-screen)",
         ""},
        // A stored monitor that is gone is no error: the primary one, and a word why.
        {{},
         "HDMI-7",
         primary.width,
         primary.height,
         corners(primary, 0, 0),
         primaryWords + " (the stored monitor is not there)",
         "orvane-record: the stored monitor HDMI-7 is not there: recording " + primaryWords},
    };
    for (const Case& c : cases) {
        const std::string what = (c.args.empty() ? std::string("default") : c.args.back()) +
                                 ", stored " + (c.stored ? c.stored : "nothing");
        TempDir dir;
        Home home;
        if (c.stored)
            home.StoreSettings(std::string("desktop_screen=") + c.stored);
        std::vector<std::string> argv{kRecorder, "--seconds", "1",   "--output",
                                      dir.Str(), "--speaker", "none"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess run(argv, home.Env());
        run.CloseInput();
        ASSERT_EQ(run.Wait(), 0) << what << "\n" << run.Stderr();
        if (c.notice.empty())
            EXPECT_EQ(run.Stderr(), "") << what;
        else
            EXPECT_NE(run.Stderr().find(c.notice), std::string::npos)
                << what << ": " << run.Stderr();
        const std::string file = test::LastLine(run.Stdout());
        test::MediaSummary media = test::ReadMediaFile(file);
        ASSERT_TRUE(media.opened) << what << ": " << media.error;
        ASSERT_EQ(media.streams.size(), 1u) << what;
        EXPECT_EQ(media.streams[0].width, c.width) << what;
        EXPECT_EQ(media.streams[0].height, c.height) << what;
        const auto picture = test::DecodeLastPicture(file);
        ASSERT_TRUE(picture) << what;
        for (const Probe& p : c.probes) {
            EXPECT_TRUE(test::ColorsClose(picture->Rgb(p.x, p.y), p.rgb))
                << what << " at " << p.x << "," << p.y << ": " << std::hex << picture->Rgb(p.x, p.y)
                << " instead of " << p.rgb;
        }
        EXPECT_NE(test::Slurp(home.LogFile()).find(c.says), std::string::npos)
            << what << ": " << test::Slurp(home.LogFile());
    }
}

TEST(Monitors, AScreenThatNamesNoMonitorIsAUsageErrorListingThem) {
    TempDir dir;
    Home home;
    ChildProcess run({kRecorder, "--screen", "HDMI-9", "--output", dir.Str()}, home.Env());
    run.CloseInput();
    EXPECT_EQ(run.Wait(), 2);
    const std::string err = run.Stderr();
    EXPECT_NE(err.find("no screen 'HDMI-9'"), std::string::npos) << err;
    EXPECT_NE(err.find(Geometry(PrimaryMonitor()) + " (primary)"), std::string::npos) << err;
    EXPECT_NE(err.find(Geometry(SecondMonitor())), std::string::npos) << err;
}

// Monitors that change while a recording runs, each case ending with the monitors as the
// display had them.
class MonitorsChanging : public testing::Test {
  protected:
    void TearDown() override { EXPECT_TRUE(test::RestoreMonitors()); }
};

// A resolution change of the recorded monitor: the recording keeps its picture size and goes
// on, the monitor's new picture scaled in whole with its shape kept (black bars where it does
// not fill); the monitor turned off: the recording stops with a finished file and says why.
TEST_F(MonitorsChanging, ARecordingFollowsItsMonitorAndEndsWhenItIsGone) {
    X11TestClient x;
    ASSERT_TRUE(x.Ok());
    test::PaintMonitors(x);
    const TestMonitor& primary = PrimaryMonitor();
    const TestMonitor& second = SecondMonitor();
    struct Case {
        const TestMonitor* monitor;
        std::vector<std::string> change;  // xrandr's arguments, a second into the recording
        int exitCode;
        std::string says;         // on stderr
        std::vector<Probe> last;  // in the last picture
    };
    const Case cases[] = {
        // 1280 × 1024 in 1920 × 1080: 1350 × 1080 in the middle, bars of 284 and 286 pixels.
        {&primary,
         {"--output", primary.output, "--mode", "1280x1024"},
         0,
         "",
         {{100, 540, 0x000000},
          {400, 540, primary.rgb},
          {960, 540, primary.rgb},
          {1520, 540, primary.rgb},
          {1820, 540, 0x000000},
          {960, 10, primary.rgb},
          {960, 1070, primary.rgb}}},
        {&second,
         {"--output", second.output, "--off"},
         1,
         "orvane-record: recording stopped: the recorded monitor DUMMY1 is gone; the file plays "
         "up to there",
         {{640, 512, second.rgb}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change.back());
        TempDir dir;
        Home home;
        ChildProcess run({kRecorder, "--seconds", "4", "--output", dir.Str(), "--speaker", "none",
                          "--screen", c.monitor->output},
                         home.Env());
        run.CloseInput();
        // Once the file exists the recording runs.
        for (int i = 0; i < 300 && test::RecordingsIn(dir.Str()).empty(); ++i)
            SleepMs(50);
        SleepMs(1000);
        std::string out;
        ASSERT_TRUE(test::RunXrandr(c.change, &out)) << out;
        ASSERT_EQ(run.Wait(), c.exitCode) << run.Stderr();
        if (c.says.empty())
            EXPECT_EQ(run.Stderr(), "");
        else
            EXPECT_NE(run.Stderr().find(c.says), std::string::npos) << run.Stderr();
        const std::string file = test::LastLine(run.Stdout());
        ASSERT_TRUE(test::IsFinishedRecording(file)) << file;
        EXPECT_EQ(test::DecodeErrors(file), "");
        const test::MediaSummary media = test::ReadMediaFile(file);
        ASSERT_TRUE(media.opened) << media.error;
        EXPECT_EQ(media.streams[0].width, c.monitor->width) << "the picture keeps its size";
        EXPECT_EQ(media.streams[0].height, c.monitor->height);
        const auto picture = test::DecodeLastPicture(file);
        ASSERT_TRUE(picture);
        for (const Probe& p : c.last) {
            EXPECT_TRUE(test::ColorsClose(picture->Rgb(p.x, p.y), p.rgb))
                << "at " << p.x << "," << p.y << ": " << std::hex << picture->Rgb(p.x, p.y)
                << " instead of " << p.rgb;
        }
        EXPECT_TRUE(test::RestoreMonitors());
    }
}

}  // namespace
}  // namespace orvane
