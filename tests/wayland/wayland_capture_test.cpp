// The screen source on a Wayland desktop, in this process: the portal's method is chosen, and
// the desktop's own damage makes a small change cost a copy and a conversion of that change
// only, not of the whole monitor; on a desktop of two outputs each monitor keeps the
// permission the desktop gave for it, so that asking for it again does not ask the user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/capture.h"
#include "engine/sources/desktop_stream.h"
#include "platform/clock.h"
#include "platform/screencast_portal.h"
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

// The desktop's environment set in this process for as long as it lives, the old one put
// back afterwards.
class ScopedEnvironment {
  public:
    explicit ScopedEnvironment(const ChildProcess::Environment& env) {
        for (const auto& [name, value] : env) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, old] : saved_) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A recording of the portal's screen without the cursor, not started; null after a failure.
std::unique_ptr<CCapture> ScreenJob(const std::string& dir, const std::string& monitor,
                                    CDisplay** display) {
    std::string error;
    std::unique_ptr<CCapture> job =
        CCapture::Create(RecordMode::Desktop, dir, SystemClock(), &error);
    if (!job) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    DesktopVideoOptions options;
    options.recordMouse = false;
    options.monitor = monitor;
    if (!AddDesktopVideoStream(*job, options, &error, display)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return job;
}

TEST(WaylandCapture, DesktopDamageCopiesOnlyWhatChanged) {
    WaylandDesktop desktop(ORVANE_WAYLAND_SESSION_SCRIPT, ORVANE_PORTAL_BACKEND_DIR);
    ASSERT_TRUE(desktop.Started()) << desktop.Error();
    ScopedEnvironment env(desktop.Env());
    TempDir dir;
    CDisplay* display = nullptr;
    std::unique_ptr<CCapture> job = ScreenJob(dir.Str(), "", &display);
    ASSERT_TRUE(job);
    EXPECT_EQ(display->Method(), CaptureMethod::Portal);
    EXPECT_EQ(display->Width(), 1920);
    EXPECT_EQ(display->Height(), 1080);
    ASSERT_TRUE(job->Start()) << job->LastError();

    // A whole new background, then a terminal (a whole new picture too) that writes a line
    // every fifth of a second: each line is a small change.
    ASSERT_TRUE(desktop.SetBackground("#00ff00"));
    ChildProcess terminal({"/usr/bin/foot", "-e", "sh", "-c", "while :; do date; sleep 0.2; done"},
                          desktop.Env());
    const DisplayStats& stats = display->Stats();
    const bool partial = Eventually([&] { return stats.partialCopies.load() >= 5; });
    job->MarkStopped();
    job->Finish();
    EXPECT_TRUE(partial) << "partial copies: " << stats.partialCopies.load();
    // The first picture, the background's (with the moment between two backgrounds) and the
    // terminal's first: the lines that followed were not whole copies.
    EXPECT_LE(stats.fullCopies.load(), 5u);
    const test::MediaSummary summary = test::ReadMediaFile(job->FileName());
    ASSERT_TRUE(summary.opened) << summary.error;
    ASSERT_EQ(summary.streams.size(), 1u);
    EXPECT_EQ(summary.streams[0].width, 1920);
}

// A 1280 x 720 output and a 1920 x 1080 mode at scale 2 beside it. The user shares the
// second, then the first; asking for the second again brings it back without asking, and the
// source knows which output it got and where it lies.
TEST(WaylandCapture, EachMonitorKeepsThePermissionTheDesktopGaveForIt) {
    const PortalChooser chooser("HEADLESS-2");
    WaylandDesktop desktop(ORVANE_WAYLAND_SESSION_SCRIPT, ORVANE_PORTAL_BACKEND_DIR,
                           {chooser.Env()});
    ASSERT_TRUE(desktop.Started()) << desktop.Error();
    ASSERT_TRUE(desktop.AddSecondOutput("resolution 1280x720 position 0 0",
                                        "resolution 1920x1080 position 1280 0 scale 2"));
    ScopedEnvironment env(desktop.Env());
    for (const char* name : {"", "HEADLESS-1", "HEADLESS-2", "DP-9"})
        ScreenCastPortal::SetRestoreToken(name, "");

    struct Step {
        const char* wanted;     // the monitor asked for
        const char* userPicks;  // what the user answers when asked
        int width, height;      // what was shared
        const char* shared;
        int timesAsked;  // after this step
    };
    const Step steps[] = {
        {"HEADLESS-2", "HEADLESS-2", 1920, 1080, "HEADLESS-2", 1},
        {"HEADLESS-1", "HEADLESS-1", 1280, 720, "HEADLESS-1", 2},
        {"HEADLESS-2", "HEADLESS-1", 1920, 1080, "HEADLESS-2", 2},  // not asked: restored
        {"HEADLESS-1", "HEADLESS-2", 1280, 720, "HEADLESS-1", 2},
        // A monitor never shared is asked for; the user's answer is filed under what was
        // shared, not under what was asked.
        {"DP-9", "HEADLESS-2", 1920, 1080, "HEADLESS-2", 3},
        {"DP-9", "HEADLESS-1", 1280, 720, "HEADLESS-1", 4},
        {"HEADLESS-2", "HEADLESS-1", 1920, 1080, "HEADLESS-2", 4},
    };
    TempDir dir;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.wanted);
        chooser.Choose(step.userPicks);
        CDisplay* display = nullptr;
        const std::unique_ptr<CCapture> job = ScreenJob(dir.Str(), step.wanted, &display);
        ASSERT_TRUE(job);
        EXPECT_EQ(display->Width(), step.width);
        EXPECT_EQ(display->Height(), step.height);
        EXPECT_EQ(display->SharedOutput(), step.shared);
        EXPECT_EQ(chooser.TimesAsked(), step.timesAsked);
    }
}

}  // namespace
}  // namespace orvane
