// orvane-bench-scene: draws one benchmark scene on $DISPLAY (and plays its sound into
// $PULSE_SERVER) until SIGTERM or SIGINT, then prints what it managed as one JSON line.
//
//   orvane-bench-scene --scene pointer|motion|partial|sound|sync [--fps N] [--flashes N]
//
// "ready" on standard output means the scene is on screen and running.
#include <signal.h>
#include <time.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <numbers>
#include <string>
#include <chrono>
#include <thread>

#include "bench/scene_texture.h"
#include "bench/x_canvas.h"
#include "tests/support/flash_beep.h"
#include "tests/support/sound_tools.h"
#include "tests/support/x11_test_client.h"

namespace {

using orvane::bench::XCanvas;

// The place of the sync flash: mid-screen, far from the code and from the parked pointer.
constexpr int kFlashX = 860, kFlashY = 440, kFlashSize = 200;
constexpr int kFlashPeriodMs = 2000;
constexpr double kBeepHz = 1000;
// The tones of the sound scene: one into a speaker, one into the microphone.
constexpr double kSpeakerHz = 440, kMicHz = 660;
// Real pointers report at 60 Hz or more; the path crosses most of the screen.
constexpr int kPointerHz = 60;
// Typing speed of the partial-update scene: a fast typist, 12.5 characters a second.
constexpr int kKeyMs = 80;

struct SceneStats {
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> late{0};  // ticks drawn more than half a period after their time
    std::atomic<int64_t> maxLateUs{0};
    std::atomic<bool> ok{true};
};

std::atomic<bool> gStop{false};

// Tells the driver that the scene is on screen; it starts the recorder then.
void Announce() {
    static std::atomic<bool> said{false};
    if (said.exchange(true))
        return;
    std::printf("ready\n");
    std::fflush(stdout);
}

int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Ticks at a fixed rate on absolute deadlines, so that a late tick does not shift the next.
class Pacer {
  public:
    Pacer(int64_t periodNs, SceneStats& stats) : period_(periodNs), next_(NowNs()), stats_(stats) {}

    // Sleeps until the next tick; false once the scene is told to stop.
    bool Wait() {
        next_ += period_;
        const timespec ts{time_t(next_ / 1'000'000'000), long(next_ % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
        return !gStop.load();
    }
    // Called once the tick's drawing reached the server.
    void Done() {
        const int64_t lateUs = (NowNs() - next_) / 1000;
        stats_.frames.fetch_add(1);
        if (lateUs * 1000 > period_ / 2)
            stats_.late.fetch_add(1);
        if (lateUs > stats_.maxLateUs.load())
            stats_.maxLateUs = lateUs;
    }

  private:
    int64_t period_;
    int64_t next_;
    SceneStats& stats_;
};

unsigned long ShowWallpaper(XCanvas& canvas) {
    const unsigned long window = canvas.ShowWindow(0, 0, canvas.Width(), canvas.Height(), 0x000000);
    canvas.DrawTexture(window, orvane::bench::kWallpaperX, orvane::bench::kWallpaperY, 0, 0,
                       canvas.Width(), canvas.Height());
    canvas.Sync();
    return window;
}

void ParkPointer(XCanvas& canvas) {
    canvas.MovePointer(canvas.Width() - 8, canvas.Height() - 8);
    canvas.Sync();
}

// A still desktop: nothing moves, the pointer is parked. What a recorder costs doing nothing.
void RunStill(SceneStats& stats) {
    Announce();
    while (!gStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stats.frames.fetch_add(1);
    }
}

// (a) A still desktop; only the pointer moves, along a Lissajous path over most of it.
void RunPointer(XCanvas& canvas, SceneStats& stats) {
    Pacer pacer(1'000'000'000 / kPointerHz, stats);
    const double cx = canvas.Width() / 2.0, cy = canvas.Height() / 2.0;
    const int64_t start = NowNs();
    Announce();
    while (pacer.Wait()) {
        const double t = double(NowNs() - start) / 1e9;
        const int x = int(cx + 0.4 * canvas.Width() * std::sin(2 * std::numbers::pi * t / 5.0));
        const int y = int(cy + 0.4 * canvas.Height() * std::sin(2 * std::numbers::pi * t / 3.7));
        canvas.MovePointer(x, y);
        canvas.Sync();
        pacer.Done();
    }
}

// (b) Full motion: a screen-sized window whose whole content pans every picture, with the
// picture number as code blocks and as text in a band at the top-left corner.
void RunMotion(XCanvas& canvas, SceneStats& stats, int fps) {
    const int w = canvas.Width(), h = canvas.Height();
    const unsigned long window = canvas.ShowWindow(0, 0, w, h, 0x000000);
    const int bandW = 400, bandH = 24 + canvas.FontHeight() + 8;
    Pacer pacer(1'000'000'000 / fps, stats);
    uint32_t number = 0;
    do {
        const int sx = orvane::bench::MotionPanX(number);
        const int sy = orvane::bench::MotionPanY(number);
        // The texture never covers the band, so no grab can see a half-drawn number.
        canvas.DrawTexture(window, sx + bandW, sy, bandW, 0, w - bandW, bandH);
        canvas.DrawTexture(window, sx, sy + bandH, 0, bandH, w, h - bandH);
        canvas.DrawCode(window, number & 0xFFFF);
        char text[32];
        std::snprintf(text, sizeof text, "picture %06u", number);
        canvas.FillRect(window, 0, 24, bandW, bandH - 24, 0x000000);
        canvas.DrawText(window, 8, 28, text, 0xFFFFFF, 0x000000);
        canvas.Sync();
        if (number > 0)
            pacer.Done();
        else
            Announce();
        ++number;
    } while (pacer.Wait());
}

// (c) Partial updates: text typed into an editor window with a blinking caret, and a clock
// that changes once a second. Everything else stays still.
void RunPartial(XCanvas& canvas, SceneStats& stats) {
    const int editorX = 240, editorY = 160, editorW = 960, editorH = 540;
    const unsigned long editor = canvas.ShowWindow(editorX, editorY, editorW, editorH, 0xFFFFFF);
    const unsigned long clock = canvas.ShowWindow(canvas.Width() - 260, 16, 240, 40, 0x1F2937);
    static const char kText[] =
        "Orvane Recorder records the desktop, whole or a rectangle, with the cursor, the "
        "system sound and microphones into MP4. Pictures are copied only where the screen "
        "changed; the rest of the time the recorder waits. ";
    const int margin = 12, columns = (editorW - 2 * margin) / canvas.FontWidth();
    const int rows = (editorH - 2 * margin) / canvas.FontHeight();
    int column = 0, row = 0;
    size_t at = 0;
    bool caret = false;
    int64_t lastSecond = -1;
    Pacer pacer(int64_t(kKeyMs) * 1'000'000, stats);
    int tick = 0;
    Announce();
    while (pacer.Wait()) {
        const int x = margin + column * canvas.FontWidth();
        const int y = margin + row * canvas.FontHeight();
        canvas.DrawText(editor, x, y, std::string(1, kText[at]), 0x111827, 0xFFFFFF);
        at = (at + 1) % (sizeof kText - 1);
        if (++column == columns) {
            column = 0;
            if (++row == rows) {
                row = 0;
                canvas.FillRect(editor, 0, 0, editorW, editorH, 0xFFFFFF);
            }
        }
        // The caret blinks about twice a second.
        if (++tick % 6 == 0)
            caret = !caret;
        canvas.FillRect(editor, margin + column * canvas.FontWidth(),
                        margin + row * canvas.FontHeight(), 2, canvas.FontHeight(),
                        caret ? 0x2563EB : 0xFFFFFF);
        const std::time_t now = std::time(nullptr);
        if (now != lastSecond) {
            lastSecond = now;
            char text[16];
            std::strftime(text, sizeof text, "%H:%M:%S", std::localtime(&now));
            canvas.DrawText(clock, 20, 10, text, 0xFFFFFF, 0x1F2937);
        }
        canvas.Sync();
        pacer.Done();
    }
}

// (d) Sound: a tone into a speaker and another into the microphone while the pointer moves.
void RunSound(XCanvas& canvas, SceneStats& stats) {
    orvane::test::TonePlayer speaker("speaker1", kSpeakerHz, 0.3);
    orvane::test::TonePlayer mic("micfeed", kMicHz, 0.3);
    if (!speaker.Ok() || !mic.Ok()) {
        stats.ok = false;
        Announce();
        return;
    }
    RunPointer(canvas, stats);
    if (!speaker.Ok() || !mic.Ok())
        stats.ok = false;
}

// The A/V sync meter's source: a white square flashes while a beep sounds in a speaker,
// every two seconds, on a still desktop.
void RunSync(SceneStats& stats, int flashes) {
    orvane::test::X11TestClient x;
    if (!x.Ok()) {
        stats.ok = false;
        Announce();
        return;
    }
    orvane::test::FlashBeepPlan plan;
    plan.sink = "speaker1";
    plan.x = kFlashX;
    plan.y = kFlashY;
    plan.size = kFlashSize;
    plan.count = flashes;
    plan.periodMs = kFlashPeriodMs;
    plan.beepHz = kBeepHz;
    // The plan starts with a silent period, long enough for the recorder to start.
    Announce();
    if (!orvane::test::RunFlashBeep(x, plan))
        stats.ok = false;
    stats.frames = uint64_t(flashes);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: orvane-bench-scene --scene still|pointer|motion|partial|sound|sync [--fps N] "
                 "[--flashes N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scene;
    int fps = 30, flashes = 40;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return Usage();
        if (a == "--scene")
            scene = argv[++i];
        else if (a == "--fps")
            fps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--flashes")
            flashes = std::max(1, std::atoi(argv[++i]));
        else
            return Usage();
    }
    if (scene != "still" && scene != "pointer" && scene != "motion" && scene != "partial" &&
        scene != "sound" && scene != "sync") {
        return Usage();
    }

    // Only the main thread takes the stop signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    XCanvas canvas;
    if (!canvas.Ok()) {
        std::fprintf(stderr, "orvane-bench-scene: cannot draw on the display (DISPLAY=%s)\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 1;
    }
    ShowWallpaper(canvas);
    if (scene != "pointer" && scene != "sound")
        ParkPointer(canvas);

    SceneStats stats;
    const int64_t start = NowNs();
    std::thread worker([&] {
        if (scene == "still")
            RunStill(stats);
        else if (scene == "pointer")
            RunPointer(canvas, stats);
        else if (scene == "motion")
            RunMotion(canvas, stats, fps);
        else if (scene == "partial")
            RunPartial(canvas, stats);
        else if (scene == "sound")
            RunSound(canvas, stats);
        else
            RunSync(stats, flashes);
    });

    int signal = 0;
    sigwait(&stopSignals, &signal);
    gStop = true;
    const double seconds = double(NowNs() - start) / 1e9;
    // The flash-and-beep run cannot be interrupted; the process simply ends under it.
    if (scene != "sync")
        worker.join();
    std::printf(
        "{\"scene\": \"%s\", \"ok\": %s, \"seconds\": %.3f, \"ticks\": %llu, "
        "\"late_ticks\": %llu, \"max_late_ms\": %.1f}\n",
        scene.c_str(), stats.ok ? "true" : "false", seconds,
        (unsigned long long)stats.frames.load(), (unsigned long long)stats.late.load(),
        double(stats.maxLateUs.load()) / 1000.0);
    std::fflush(stdout);
    if (scene == "sync")
        _exit(0);
    return stats.ok ? 0 : 1;
}
