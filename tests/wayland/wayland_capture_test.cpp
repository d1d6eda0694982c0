// The screen source on a Wayland desktop, in this process: the portal's method is chosen, and
// the desktop's own damage makes a small change cost a copy and a conversion of that change
// only, not of the whole monitor.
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
#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/media_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wayland_desktop.h"

namespace orvane {
namespace {

using test::ChildProcess;
using test::Eventually;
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

TEST(WaylandCapture, DesktopDamageCopiesOnlyWhatChanged) {
    WaylandDesktop desktop(ORVANE_WAYLAND_SESSION_SCRIPT, ORVANE_PORTAL_BACKEND_DIR);
    ASSERT_TRUE(desktop.Started()) << desktop.Error();
    ScopedEnvironment env(desktop.Env());
    TempDir dir;
    std::string error;
    std::unique_ptr<CCapture> job =
        CCapture::Create(RecordMode::Desktop, dir.Str(), SystemClock(), &error);
    ASSERT_TRUE(job) << error;
    DesktopVideoOptions options;
    options.recordMouse = false;
    CDisplay* display = nullptr;
    ASSERT_TRUE(AddDesktopVideoStream(*job, options, &error, &display)) << error;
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

}  // namespace
}  // namespace orvane
