#include "tests/support/sound_tools.h"

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

double LowestToneLevel(const std::vector<float>& samples, int rate, double frequency, double from,
                       double to, double window) {
    // Whole windows of nearly the asked length: no short remainder that reads low by itself.
    const int count = std::max(1, int((to - from) / window));
    const double length = (to - from) / count;
    double lowest = 1e9;
    for (int i = 0; i < count; ++i) {
        const double start = from + i * length;
        lowest = std::min(lowest, ToneLevelBetween(samples, rate, frequency, start, start + length));
    }
    return lowest;
}

double LongestQuiet(const std::vector<float>& samples, int rate, double from, double to,
                    float level) {
    const size_t a = std::min(samples.size(), size_t(std::max(0.0, from) * rate));
    const size_t b = std::min(samples.size(), size_t(std::max(0.0, to) * rate));
    size_t longest = 0;
    size_t run = 0;
    for (size_t i = a; i < b; ++i) {
        run = std::abs(samples[i]) < level ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return double(longest) / rate;
}

double ToneLevelBetween(const std::vector<float>& samples, int rate, double frequency, double from,
                        double to) {
    const size_t a = std::min(samples.size(), size_t(std::max(0.0, from) * rate));
    const size_t b = std::min(samples.size(), size_t(std::max(0.0, to) * rate));
    if (b <= a)
        return 0;
    // Measured over the whole span at once, a cut of a few milliseconds in a tone (which moves
    // its phase) makes the parts before and after it cancel, so that a tone heard throughout
    // can read at half its level. Short overlapping windows, each smoothed at its edges, are
    // measured on their own and averaged: a cut then costs only the windows around it, and a
    // tone present in part of the span still reads in proportion.
    const size_t window = std::min(b - a, size_t(rate / 20));
    const size_t hop = std::max<size_t>(1, window / 2);
    std::vector<float> hann(window), smoothed(window);
    for (size_t i = 0; i < window; ++i)
        hann[i] =
            float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(i) + 0.5) / double(window)));
    double sum = 0;
    int count = 0;
    for (size_t start = a;; start += hop) {
        start = std::min(start, b - window);
        for (size_t i = 0; i < window; ++i)
            smoothed[i] = samples[start + i] * hann[i];
        // The smoothing halves a steady tone's measured level.
        sum += 2 * ToneLevel(smoothed, rate, frequency);
        ++count;
        if (start + window >= b)
            break;
    }
    return sum / count;
}

namespace {

// The rate the tests' sound is played and listened to at.
constexpr int kRate = 48000;

// The channel map of a sink as the server reports it; false when there is no such sink.
bool SinkChannelMap(const std::string& sink, pa_channel_map& map) {
    struct State {
        bool done = false, found = false;
        pa_channel_map* map;
    } state{false, false, &map};
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "orvane-test-map");
    bool ok = context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    while (ok && pa_context_get_state(context) != PA_CONTEXT_READY)
        ok = PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) &&
             pa_mainloop_iterate(loop, 1, nullptr) >= 0;
    pa_operation* op = ok ? pa_context_get_sink_info_by_name(
                                context, sink.c_str(),
                                [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                                    auto* s = static_cast<State*>(data);
                                    if (!eol && info) {
                                        *s->map = info->channel_map;
                                        s->found = true;
                                    }
                                    if (eol)
                                        s->done = true;
                                },
                                &state)
                          : nullptr;
    while (op && !state.done && pa_operation_get_state(op) == PA_OPERATION_RUNNING &&
           pa_mainloop_iterate(loop, 1, nullptr) >= 0) {
    }
    if (op)
        pa_operation_unref(op);
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return state.found;
}

}  // namespace

bool WaitForSound(const std::string& source, int timeoutMs) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
    pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1),
                        uint32_t(kRate / 100 * 2)};
    int err = 0;
    pa_simple* stream = pa_simple_new(nullptr, "orvane-test-listen", PA_STREAM_RECORD,
                                      source.c_str(), "listen", &format, nullptr, &attr, &err);
    if (!stream)
        return false;
    std::vector<int16_t> block(kRate / 100);  // 10 ms
    bool heard = false;
    for (int waited = 0; waited < timeoutMs && !heard; waited += 10) {
        if (pa_simple_read(stream, block.data(), block.size() * sizeof(int16_t), &err) < 0)
            break;
        heard =
            std::any_of(block.begin(), block.end(), [](int16_t s) { return std::abs(s) > 1600; });
    }
    pa_simple_free(stream);
    return heard;
}

TonePlayer::TonePlayer(const std::string& sink, double frequency, double amplitude, int channel) {
    // One channel the server spreads over the whole sink, or the sink's own channels, which
    // the server hands on as they are.
    pa_channel_map map;
    pa_channel_map_init_mono(&map);
    if (channel >= 0 && (!SinkChannelMap(sink, map) || channel >= map.channels)) {
        ok_ = false;
        return;
    }
    const int channels = map.channels;
    pa_sample_spec format{PA_SAMPLE_S16LE, kRate, uint8_t(channels)};
    pa_buffer_attr attr{uint32_t(-1), uint32_t(kRate / 5 * 2 * channels), uint32_t(-1),
                        uint32_t(-1), uint32_t(-1)};
    int err = 0;
    pa_simple* stream = pa_simple_new(nullptr, "orvane-test-tone", PA_STREAM_PLAYBACK, sink.c_str(),
                                      "tone", &format, &map, &attr, &err);
    if (!stream) {
        ok_ = false;
        return;
    }
    const int toned = std::max(channel, 0);
    thread_ = std::thread([this, stream, frequency, amplitude, channels, toned] {
        std::vector<int16_t> block(size_t(kRate / 100 * channels));  // 10 ms
        uint64_t n = 0;
        while (running_) {
            const bool audible = audible_;
            for (size_t i = 0; i < block.size(); i += size_t(channels)) {
                block[i + size_t(toned)] =
                    audible ? int16_t(std::lround(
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

SoundModule::SoundModule(const std::string& arguments) {
    FILE* pactl = popen(("pactl load-module " + arguments).c_str(), "r");
    if (!pactl)
        return;
    long index = -1;
    const bool read = std::fscanf(pactl, "%ld", &index) == 1;
    if (pclose(pactl) == 0 && read)
        index_ = index;
}

SoundModule::~SoundModule() {
    // A module that cannot be unloaded goes with the server at the end of the test run.
    if (index_ < 0)
        return;
    [[maybe_unused]] const int rc =
        std::system(("pactl unload-module " + std::to_string(index_)).c_str());
}

DefaultSinkBack::DefaultSinkBack() {
    if (FILE* pactl = popen("pactl get-default-sink", "r")) {
        char name[256] = {};
        if (std::fgets(name, sizeof name, pactl))
            sink_ = name;
        pclose(pactl);
    }
    while (!sink_.empty() && std::isspace(static_cast<unsigned char>(sink_.back())))
        sink_.pop_back();
}

DefaultSinkBack::~DefaultSinkBack() {
    if (sink_.empty())
        return;
    [[maybe_unused]] const int rc = std::system(("pactl set-default-sink " + sink_).c_str());
}

}  // namespace orvane::test
