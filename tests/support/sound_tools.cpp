#include "tests/support/sound_tools.h"

#include <pulse/simple.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace orvane::test {

double ToneLevel(std::span<const float> samples, int rate, double frequency) {
    if (samples.empty())
        return 0;
    const double w = 2 * std::numbers::pi * frequency / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(samples.size());
}

double ToneLevelBetween(const std::vector<float>& samples, int rate, double frequency, double from,
                        double to) {
    const size_t a = std::min(samples.size(), size_t(std::max(0.0, from) * rate));
    const size_t b = std::min(samples.size(), size_t(std::max(0.0, to) * rate));
    if (b <= a)
        return 0;
    return ToneLevel(std::span<const float>(samples).subspan(a, b - a), rate, frequency);
}

TonePlayer::TonePlayer(const std::string& sink, double frequency, double amplitude) {
    constexpr int kRate = 48000;
    pa_sample_spec sampleSpec{PA_SAMPLE_S16LE, kRate, 1};
    pa_buffer_attr attr{uint32_t(-1), uint32_t(kRate / 5 * 2), uint32_t(-1), uint32_t(-1),
                        uint32_t(-1)};
    int err = 0;
    pa_simple* stream = pa_simple_new(nullptr, "orvane-test-tone", PA_STREAM_PLAYBACK, sink.c_str(),
                                      "tone", &sampleSpec, nullptr, &attr, &err);
    if (!stream) {
        ok_ = false;
        return;
    }
    thread_ = std::thread([this, stream, frequency, amplitude] {
        std::vector<int16_t> block(kRate / 100);  // 10 ms
        uint64_t n = 0;
        while (running_) {
            const bool audible = audible_;
            for (int16_t& s : block) {
                s = audible ? int16_t(std::lround(
                                  amplitude * 32767 *
                                  std::sin(2 * std::numbers::pi * frequency * double(n) / kRate)))
                            : 0;
                ++n;
            }
            int e = 0;
            if (pa_simple_write(stream, block.data(), block.size() * sizeof(int16_t), &e) < 0) {
                ok_ = false;
                break;
            }
        }
        pa_simple_free(stream);
    });
}

TonePlayer::~TonePlayer() {
    running_ = false;
    if (thread_.joinable())
        thread_.join();
}

}  // namespace orvane::test
