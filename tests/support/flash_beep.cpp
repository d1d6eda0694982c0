#include "tests/support/flash_beep.h"

#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <thread>

#include "tests/support/sound_tools.h"

namespace orvane::test {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

constexpr int kRate = 48000;
constexpr int kBlock = kRate / 200;  // 5 ms

// How long each thread of this process has waited for a processor so far, in nanoseconds.
std::map<std::string, int64_t> ThreadRunQueueWaits() {
    std::map<std::string, int64_t> waits;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        int64_t running = 0, waiting = 0;
        if (in >> running >> waiting)
            waits[task.path().filename().string()] = waiting;
    }
    return waits;
}

}  // namespace

bool RunFlashBeep(X11TestClient& x, const FlashBeepPlan& plan, FlashBeepTimes* times) {
    pa_sample_spec sampleSpec{PA_SAMPLE_S16LE, kRate, 1};
    // A second of playback buffer, played from the first block on: a writer that a busy
    // machine holds back for a few hundred milliseconds must not let it run dry, or every
    // beep after would sound later than the flashes that follow them by sample count. Its
    // latency is measured and waited out before the first flash.
    pa_buffer_attr attr{uint32_t(-1), uint32_t(kRate * 2), uint32_t(kBlock * 2), uint32_t(-1),
                        uint32_t(-1)};
    int err = 0;
    pa_simple* stream = pa_simple_new(nullptr, "orvane-test-flash-beep", PA_STREAM_PLAYBACK,
                                      plan.sink.c_str(), "beep", &sampleSpec, nullptr, &attr, &err);
    if (!stream)
        return false;
    const unsigned long square = x.ShowWindow(plan.x, plan.y, plan.size, plan.size, 0x000000);

    std::mutex lock;
    std::vector<SteadyTime> flashAt;  // when each beep starts to sound
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        const int periodBlocks = plan.periodMs * kRate / 1000 / kBlock;
        const int beepBlocks = plan.lengthMs * kRate / 1000 / kBlock;
        const int totalBlocks = periodBlocks * (plan.count + 1);
        std::vector<int16_t> block(kBlock);
        uint64_t n = 0;
        for (int b = 0; b < totalBlocks; ++b) {
            const int inPeriod = b % periodBlocks;
            const bool beep = b >= periodBlocks && inPeriod < beepBlocks;
            for (int16_t& s : block) {
                s = beep ? int16_t(16000 *
                                   std::sin(2 * std::numbers::pi * plan.beepHz * double(n) / kRate))
                         : 0;
                ++n;
            }
            pa_simple_write(stream, block.data(), block.size() * sizeof(int16_t), &err);
            if (beep && inPeriod == 0) {
                std::lock_guard guard(lock);
                if (flashAt.empty()) {
                    // The block just written ends `latency` from now; the beep starts at its
                    // start.
                    const pa_usec_t latency = pa_simple_get_latency(stream, &err);
                    flashAt.push_back(
                        std::chrono::steady_clock::now() + std::chrono::microseconds(latency) -
                        std::chrono::microseconds(int64_t(kBlock) * 1'000'000 / kRate));
                } else {
                    // Later beeps follow by sample count: the sound server plays at the system
                    // clock's pace, while its interpolated latency readings drift by about
                    // 0.2 ms a second and would move the flashes away from the beeps.
                    flashAt.push_back(flashAt.front() +
                                      std::chrono::microseconds(int64_t(b - periodBlocks) * kBlock *
                                                                1'000'000 / kRate));
                }
            }
        }
        pa_simple_drain(stream, &err);
        writing = false;
    });

    size_t shown = 0;
    while (writing || shown < size_t(plan.count)) {
        SteadyTime when{};
        {
            std::lock_guard guard(lock);
            if (shown < flashAt.size())
                when = flashAt[shown];
        }
        if (when == SteadyTime{}) {
            if (!writing)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        std::this_thread::sleep_until(when);
        const SteadyTime asked = std::chrono::steady_clock::now();
        x.SetColor(square, 0xFFFFFF);
        const SteadyTime drawn = std::chrono::steady_clock::now();
        const std::map<std::string, int64_t> waitedBefore = ThreadRunQueueWaits();
        std::this_thread::sleep_for(std::chrono::milliseconds(plan.lengthMs));
        if (times) {
            int64_t longest = 0;
            for (const auto& [thread, waited] : ThreadRunQueueWaits()) {
                const auto before = waitedBefore.find(thread);
                longest =
                    std::max(longest, waited - (before == waitedBefore.end() ? 0 : before->second));
            }
            times->due.push_back(when);
            times->asked.push_back(asked);
            times->drawn.push_back(drawn);
            times->heldBack.push_back(double(longest) / 1e9);
        }
        x.SetColor(square, 0x000000);
        ++shown;
    }
    writer.join();
    pa_simple_free(stream);
    x.Destroy(square);
    return shown == size_t(plan.count);
}

std::vector<double> FindBeeps(const DecodedSound& sound, double beepHz) {
    std::vector<double> onsets;
    if (sound.rate <= 0)
        return onsets;
    const size_t window = size_t(sound.rate / 200);  // 5 ms
    size_t quiet = 0;
    for (size_t at = 0; at + window <= sound.samples.size(); at += window) {
        const double level = ToneLevel(std::span<const float>(sound.samples).subspan(at, window),
                                       sound.rate, beepHz);
        if (level > 0.05) {
            if (quiet >= 10) {
                // The beep may have begun in the window before, which was only half loud.
                size_t first = at >= window ? at - window : 0;
                while (first < at + window && std::fabs(sound.samples[first]) < 0.02)
                    ++first;
                onsets.push_back(double(first) / sound.rate);
            }
            quiet = 0;
        } else if (level < 0.01) {
            ++quiet;
        }
    }
    return onsets;
}

std::vector<double> FindFlashes(const std::vector<DecodedPicture>& pictures, int squareX,
                                int squareY) {
    std::vector<double> onsets;
    bool white = false;
    for (const DecodedPicture& p : pictures) {
        const bool now = (p.Rgb(squareX, squareY) & 0xFF) > 200;
        if (now && !white)
            onsets.push_back(p.seconds);
        white = now;
    }
    return onsets;
}

}  // namespace orvane::test
