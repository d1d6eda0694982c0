// Desktop recordings on a real X server: what the file shows, when, and what it cost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/capture.h"
#include "engine/sources/desktop_stream.h"
#include "platform/wait.h"
#include "tests/support/eventually.h"
#include "tests/support/media_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_test_client.h"

namespace orvane {
namespace {

using test::ColorsClose;
using test::DecodedPicture;
using test::TempDir;
using test::X11TestClient;

constexpr uint32_t kGrey = 0x808080, kRed = 0xE11D48, kBlue = 0x2563EB, kGreen = 0x10B981;

struct Recording {
    std::unique_ptr<CCapture> job;
    CDisplay* display = nullptr;
    double stopSeconds = 0;
};

// A fresh desktop recording in `dir`, started, the screen copied for its first picture: what
// the test does next happens while it records, however slow the start was on a busy machine.
// Fails the test when it cannot start.
Recording StartDesktop(const TempDir& dir, DesktopVideoOptions options) {
    Recording r;
    std::string error;
    r.job = CCapture::Create(RecordMode::Desktop, dir.Str(), SystemClock(), &error);
    EXPECT_TRUE(r.job) << error;
    if (!r.job)
        return r;
    EXPECT_TRUE(AddDesktopVideoStream(*r.job, options, &error, &r.display)) << error;
    EXPECT_TRUE(r.job->Start()) << r.job->LastError();
    for (int waited = 0; r.display && r.display->Stats().fullCopies.load() == 0; waited += 5) {
        if (waited >= 10000) {
            ADD_FAILURE() << "the screen was never copied";
            break;
        }
        SleepMs(5);
    }
    return r;
}

void Finish(Recording& r) {
    r.job->MarkStopped();
    r.job->Finish();
    r.stopSeconds = double(r.job->Clock().StopTicks()) / r.job->Clock().Frequency();
}

std::string MethodName(MethodPreference m) {
    return m == MethodPreference::Auto ? "Damage" : "Polled";
}

class DesktopCapture : public testing::TestWithParam<MethodPreference> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x_.Ok()) << "no X display";
        // A uniform background over the whole screen, so that pictures are predictable.
        background_ = x_.ShowWindow(0, 0, x_.ScreenWidth(), x_.ScreenHeight(), kGrey);
        x_.MovePointer(x_.ScreenWidth() - 1, x_.ScreenHeight() - 1);
    }
    void TearDown() override {
        if (x_.Ok())
            x_.Destroy(background_);
    }
    DesktopVideoOptions Options() const {
        DesktopVideoOptions o;
        o.method = GetParam();
        o.recordMouse = false;
        o.fps = 20;
        return o;
    }

    X11TestClient x_;
    unsigned long background_ = 0;
    TempDir dir_;
};

TEST_P(DesktopCapture, UsesTheMethodAskedFor) {
    Recording r = StartDesktop(dir_, Options());
    ASSERT_TRUE(r.display);
    EXPECT_EQ(r.display->Method(),
              GetParam() == MethodPreference::Auto ? CaptureMethod::Damage : CaptureMethod::Polled);
    Finish(r);
}

// A window of a known colour shows in the file at its place, for the whole screen and for a
// region (odd-sized, so the encoder rounds it up).
TEST_P(DesktopCapture, ShowsAWindowsColourAtItsPlace) {
    const unsigned long window = x_.ShowWindow(300, 200, 200, 120, kRed);
    struct Case {
        RegionRect region;
        int expectWidth, expectHeight;
        int windowX, windowY;  // where the window's middle lands in the picture
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, x_.ScreenWidth(), x_.ScreenHeight(), 400, 260},
        {{201, 101, 201 + 641, 101 + 481}, 642, 482, 199, 159},
    };
    for (const Case& c : cases) {
        TempDir dir;
        DesktopVideoOptions o = Options();
        o.region = c.region;
        Recording r = StartDesktop(dir, o);
        ASSERT_TRUE(r.display);
        SleepMs(400);
        Finish(r);
        const std::vector<DecodedPicture> pictures = test::DecodePictures(r.job->FileName());
        ASSERT_FALSE(pictures.empty());
        const DecodedPicture& last = pictures.back();
        EXPECT_EQ(last.width, c.expectWidth);
        EXPECT_EQ(last.height, c.expectHeight);
        EXPECT_TRUE(ColorsClose(last.Rgb(c.windowX, c.windowY), kRed))
            << std::hex << last.Rgb(c.windowX, c.windowY);
        EXPECT_TRUE(ColorsClose(last.Rgb(c.windowX - 150, c.windowY), kGrey))
            << "outside the window";
    }
    x_.Destroy(window);
}

// A still screen costs one picture, however long it stays still; its packet lasts until the
// next change. The last packet ends at the stop time.
TEST_P(DesktopCapture, StillScreenIsOnePacketLastingUntilTheNextChange) {
    const unsigned long window = x_.ShowWindow(100, 100, 300, 300, kGreen);
    Recording r = StartDesktop(dir_, Options());
    ASSERT_TRUE(r.display);
    const double stillSeconds = GetParam() == MethodPreference::Auto ? 10.0 : 3.0;
    SleepMs(int64_t(stillSeconds * 1000));
    // Screen reads made so far: one for the first picture, one more for each change.
    auto copies = [&] {
        return r.display->Stats().fullCopies.load() + r.display->Stats().partialCopies.load();
    };
    EXPECT_EQ(copies(), 1u) << "reads of a still screen";
    auto now = [&] { return double(r.job->ElapsedTicks()) / r.job->Clock().Frequency(); };
    const double changedAt = now();
    x_.SetColor(window, kBlue);
    ASSERT_TRUE(test::Eventually([&] { return copies() >= 2; }));
    const double seenBy = now();
    Finish(r);

    test::MediaSummary media = test::ReadMediaFile(r.job->FileName());
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 1u) << "no sound was asked for";
    EXPECT_EQ(media.streams[0].packets, 2);
    const std::vector<DecodedPicture> pictures = test::DecodePictures(r.job->FileName());
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_TRUE(ColorsClose(pictures[0].Rgb(250, 250), kGreen));
    EXPECT_TRUE(ColorsClose(pictures[1].Rgb(250, 250), kBlue));
    // The second picture starts when the screen changed: not before, and no later than the
    // capture was seen to take it (give or take the picture period its stamps keep to).
    const double period = 1.0 / 20;
    EXPECT_GE(pictures[1].seconds, changedAt - period);
    EXPECT_LE(pictures[1].seconds, seenBy + period);
    EXPECT_NEAR(media.streams[0].endSeconds, r.stopSeconds, 0.001);
    x_.Destroy(window);
}

// Pointer motion over a still screen: the cursor is drawn where the pointer was, and no
// whole-screen copy is made for it; outside the region it is not drawn at all.
TEST_P(DesktopCapture, DrawsTheCursorWhereThePointerWasWithoutCopyingTheScreen) {
    DesktopVideoOptions o = Options();
    o.recordMouse = true;
    o.region = RegionRect{0, 0, 800, 600};
    const int points[][2] = {{100, 100}, {300, 200}, {500, 400}};
    x_.MovePointer(points[0][0], points[0][1]);
    Recording r = StartDesktop(dir_, o);
    ASSERT_TRUE(r.display);
    SleepMs(300);
    for (int i = 1; i < 3; ++i) {
        x_.MovePointer(points[i][0], points[i][1]);
        SleepMs(300);
    }
    x_.MovePointer(1500, 900);  // out of the region
    SleepMs(300);
    Finish(r);

    EXPECT_EQ(r.display->Stats().fullCopies.load(), 1u)
        << "pointer motion must not copy the screen";
    EXPECT_EQ(r.display->Stats().framesSubmitted.load(), 1u);
    EXPECT_GE(r.display->Stats().patchesSubmitted.load(), 4u);

    const std::vector<DecodedPicture> pictures = test::DecodePictures(r.job->FileName());
    ASSERT_GE(pictures.size(), 4u);
    // The cursor's picture lies right and below the pointer's hot spot; look there.
    auto cursorNear = [](const DecodedPicture& p, int x, int y) {
        for (int dy = -2; dy <= 10; ++dy)
            for (int dx = -2; dx <= 10; ++dx)
                if (!ColorsClose(p.Rgb(x + dx, y + dy), kGrey, 40))
                    return true;
        return false;
    };
    for (int i = 0; i < 3; ++i) {
        bool seenAlone = false;
        for (const DecodedPicture& p : pictures) {
            bool othersClear = true;
            for (int j = 0; j < 3; ++j)
                if (j != i && cursorNear(p, points[j][0], points[j][1]))
                    othersClear = false;
            if (cursorNear(p, points[i][0], points[i][1]) && othersClear)
                seenAlone = true;
        }
        EXPECT_TRUE(seenAlone) << "no picture shows the cursor at point " << i << " alone";
    }
    const DecodedPicture& last = pictures.back();
    for (const auto& pt : points)
        EXPECT_FALSE(cursorNear(last, pt[0], pt[1])) << "cursor left the region";
}

// Drawing in far-apart places within one picture period, then taking one away: every change
// reaches the file, however the pictures in between were merged, and the cursor leaves no
// trace behind.
TEST_P(DesktopCapture, EveryChangeReachesThePictureWhereverItWasDrawn) {
    DesktopVideoOptions o = Options();
    o.recordMouse = true;
    o.fps = 5;  // a long picture period, so that the three windows fall into one
    x_.MovePointer(700, 300);
    Recording r = StartDesktop(dir_, o);
    ASSERT_TRUE(r.display);
    SleepMs(300);
    const unsigned long red = x_.ShowWindow(100, 100, 120, 80, kRed);
    SleepMs(60);
    const unsigned long green = x_.ShowWindow(900, 100, 120, 80, kGreen);
    SleepMs(60);
    const unsigned long blue = x_.ShowWindow(1500, 800, 120, 80, kBlue);
    x_.MovePointer(1000, 500);
    SleepMs(300);
    x_.Destroy(red);
    x_.MovePointer(x_.ScreenWidth() - 1, x_.ScreenHeight() - 1);
    // Pictures come at most every 200 ms here, each in the slot after the last: leave a few
    // slots before the stop so that the last change is not stamped after it on a busy machine.
    SleepMs(800);
    Finish(r);
    x_.Destroy(green);
    x_.Destroy(blue);

    const std::vector<DecodedPicture> pictures = test::DecodePictures(r.job->FileName());
    ASSERT_FALSE(pictures.empty());
    const DecodedPicture& last = pictures.back();
    EXPECT_TRUE(ColorsClose(last.Rgb(160, 140), kGrey)) << "the removed window stays";
    EXPECT_TRUE(ColorsClose(last.Rgb(960, 140), kGreen)) << std::hex << last.Rgb(960, 140);
    EXPECT_TRUE(ColorsClose(last.Rgb(1560, 840), kBlue)) << std::hex << last.Rgb(1560, 840);
    for (const auto& [x, y] : {std::pair{700, 300}, std::pair{1000, 500}}) {
        for (int dy = 0; dy <= 10; dy += 2)
            for (int dx = 0; dx <= 10; dx += 2)
                ASSERT_TRUE(ColorsClose(last.Rgb(x + dx, y + dy), kGrey, 40))
                    << "a cursor trace at " << x + dx << "," << y + dy;
    }
}

// The capture hands its few screen buffers round: one back from the encoder is brought up to
// the newest picture before the next change goes in. A window shown in one place after
// another, then the pointer passed over each place it left: a buffer that missed a change
// would show the old window there, in the cursor's picture or around it.
TEST_P(DesktopCapture, AReusedBufferShowsNothingTheScreenNoLongerHas) {
    DesktopVideoOptions o = Options();
    o.recordMouse = true;
    constexpr int kPlaces = 8, kSize = 80;
    auto centre = [](int k) { return std::pair{100 + 120 * k, 200}; };
    x_.MovePointer(1800, 1000);
    Recording r = StartDesktop(dir_, o);
    ASSERT_TRUE(r.display);
    unsigned long window = 0;
    for (int k = 0; k < kPlaces; ++k) {
        const auto [x, y] = centre(k);
        const unsigned long next = x_.ShowWindow(x - kSize / 2, y - kSize / 2, kSize, kSize, kRed);
        if (window)
            x_.Destroy(window);
        window = next;
        SleepMs(150);
    }
    auto now = [&] { return double(r.job->ElapsedTicks()) / r.job->Clock().Frequency(); };
    const double sweepFrom = now();
    for (int k = 0; k + 1 < kPlaces; ++k) {
        x_.MovePointer(centre(k).first, centre(k).second);
        SleepMs(200);
    }
    Finish(r);
    x_.Destroy(window);
    if (GetParam() == MethodPreference::Auto) {
        EXPECT_GE(r.display->Stats().partialCopies.load(), uint64_t(kPlaces));
    }

    const std::vector<DecodedPicture> pictures = test::DecodePictures(r.job->FileName(), 400);
    int checked = 0;
    for (const DecodedPicture& p : pictures) {
        if (p.seconds < sweepFrom)
            continue;
        ++checked;
        for (int k = 0; k + 1 < kPlaces; ++k) {
            const auto [cx, cy] = centre(k);
            for (int y = cy - 30; y <= cy + 30; y += 3) {
                for (int x = cx - 30; x <= cx + 30; x += 3) {
                    ASSERT_FALSE(ColorsClose(p.Rgb(x, y), kRed, 60))
                        << "the window left place " << k << " but shows at " << x << "," << y
                        << " at " << p.seconds << " s";
                }
            }
        }
    }
    // One picture for each place the pointer passed, short of moves a busy machine merged.
    EXPECT_GE(checked, 3) << "the pointer's passes were not recorded";
    EXPECT_TRUE(ColorsClose(pictures.back().Rgb(centre(kPlaces - 1).first, 200), kRed));
}

// Stopping: nothing after the stop time, the last packet ends there, and a pause is cut out
// of the timeline.
TEST_P(DesktopCapture, PausesAreCutAndNothingFollowsTheStop) {
    const unsigned long window = x_.ShowWindow(100, 100, 200, 200, kRed);
    const Clock& wall = SystemClock();
    const int64_t began = wall.Now();
    Recording r = StartDesktop(dir_, Options());
    ASSERT_TRUE(r.display);
    int64_t pausedFor = 0;
    for (int i = 0; i < 24; ++i) {
        x_.SetColor(window, i % 2 ? kRed : kBlue);
        SleepMs(100);
        if (i == 8) {
            const int64_t pauseAt = wall.Now();
            r.job->Pause();
            SleepMs(700);
            r.job->Resume();
            pausedFor = wall.Now() - pauseAt;
        }
    }
    Finish(r);
    const double wallSeconds = double(wall.Now() - began) / wall.Frequency();

    test::MediaSummary media = test::ReadMediaFile(r.job->FileName());
    ASSERT_TRUE(media.opened) << media.error;
    EXPECT_NEAR(media.streams[0].endSeconds, r.stopSeconds, 0.001);
    EXPECT_LT(r.stopSeconds, wallSeconds - double(pausedFor) / wall.Frequency() + 0.05);
    EXPECT_GE(media.streams[0].packets, 5) << "the changes were recorded";
    // Never more pictures than the frame rate allows.
    EXPECT_LE(media.streams[0].packets, int64_t(r.stopSeconds * 20) + 2);
    const std::vector<DecodedPicture> pictures = test::DecodePictures(r.job->FileName(), 200);
    for (const DecodedPicture& p : pictures)
        EXPECT_LE(p.seconds, r.stopSeconds);
    x_.Destroy(window);
}

// The screen configuration changed (the main window bumps the job's generation): capture
// starts over on the new configuration and the recording goes on.
TEST_P(DesktopCapture, StartsOverWhenTheScreenConfigurationChanges) {
    const unsigned long window = x_.ShowWindow(100, 100, 200, 200, kGreen);
    Recording r = StartDesktop(dir_, Options());
    ASSERT_TRUE(r.display);
    SleepMs(300);
    r.job->displayGeneration.fetch_add(1);
    SleepMs(300);
    x_.SetColor(window, kBlue);
    SleepMs(300);
    Finish(r);
    EXPECT_GE(r.display->Stats().reinitialisations.load(), 1u);
    const std::vector<DecodedPicture> pictures = test::DecodePictures(r.job->FileName());
    ASSERT_FALSE(pictures.empty());
    EXPECT_TRUE(ColorsClose(pictures.back().Rgb(200, 200), kBlue));
    x_.Destroy(window);
}

INSTANTIATE_TEST_SUITE_P(Methods, DesktopCapture,
                         testing::Values(MethodPreference::Auto, MethodPreference::PolledOnly),
                         [](const testing::TestParamInfo<MethodPreference>& info) {
                             return MethodName(info.param);
                         });

// A server without DAMAGE: the capture falls back to copying at the frame rate.
TEST(DesktopCaptureFallback, UsesPolledCopiesWhenTheServerHasNoDamage) {
    char display[16];
    std::snprintf(display, sizeof display, ":%d", 200 + getpid() % 50);
    const pid_t server = fork();
    if (server == 0) {
        execlp("Xvfb", "Xvfb", display, "-screen", "0", "640x480x24", "-nolisten", "tcp",
               "-noreset", "-extension", "DAMAGE", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::unique_ptr<X11TestClient> x;
    for (int i = 0; i < 100 && !(x && x->Ok()); ++i) {
        SleepMs(50);
        x = std::make_unique<X11TestClient>(display);
    }
    ASSERT_TRUE(x && x->Ok()) << "the second X server did not come up";
    x->ShowWindow(0, 0, 640, 480, kRed);

    const char* previous = std::getenv("DISPLAY");
    const std::string saved = previous ? previous : "";
    setenv("DISPLAY", display, 1);
    TempDir dir;
    DesktopVideoOptions o;
    o.recordMouse = false;
    Recording r = StartDesktop(dir, o);
    if (r.display) {
        EXPECT_EQ(r.display->Method(), CaptureMethod::Polled);
        SleepMs(300);
        Finish(r);
        const std::vector<DecodedPicture> pictures = test::DecodePictures(r.job->FileName());
        ASSERT_FALSE(pictures.empty());
        EXPECT_TRUE(ColorsClose(pictures.back().Rgb(320, 240), kRed));
    }
    r = Recording{};
    x.reset();
    if (previous)
        setenv("DISPLAY", saved.c_str(), 1);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

}  // namespace
}  // namespace orvane
