// Checks the virtual display and sound server that every device test runs against, so a
// broken test machine shows up here rather than as puzzling failures in capture tests.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Xlib comes after GoogleTest: its None and Bool macros break GoogleTest's headers.
#include <X11/Xlib.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kFramesPer10Ms = kRate / 100;
constexpr std::uint32_t kBytesPer10Ms = kFramesPer10Ms * kChannels * sizeof(std::int16_t);
constexpr double kToneAmplitude = 16000.0;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

struct SimpleFree {
    void operator()(pa_simple* stream) const { pa_simple_free(stream); }
};
using SimpleStream = std::unique_ptr<pa_simple, SimpleFree>;

// Opens a stream with explicit buffers: by default a recorder is handed sound in chunks of
// up to two seconds, which would blur when it was captured. Playback gets 200 ms, enough
// to ride out a busy machine without gaps; the tests write each tone in one go, so it
// still starts playing at once.
SimpleStream OpenStream(pa_stream_direction_t direction, const char* device, std::string* error) {
    const pa_sample_spec sampleSpec{PA_SAMPLE_S16LE, kRate, kChannels};
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength =
        direction == PA_STREAM_PLAYBACK ? 20 * kBytesPer10Ms : static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = direction == PA_STREAM_RECORD ? kBytesPer10Ms : static_cast<std::uint32_t>(-1);
    int code = 0;
    pa_simple* stream = pa_simple_new(nullptr, "orvane-virtual-devices-test", direction, device,
                                      "virtual devices test", &sampleSpec, nullptr, &attr, &code);
    if (stream == nullptr) {
        *error = std::string(device) + ": " + pa_strerror(code);
    }
    return SimpleStream(stream);
}

// Interleaved stereo sine, the same on both channels.
std::vector<std::int16_t> Sine(double frequency, double seconds) {
    const int frames = static_cast<int>(seconds * kRate);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * kChannels);
    for (int i = 0; i < frames; ++i) {
        const double value =
            kToneAmplitude * std::sin(2.0 * std::numbers::pi * frequency * i / kRate);
        for (int c = 0; c < kChannels; ++c) {
            samples[static_cast<std::size_t>(i) * kChannels + c] =
                static_cast<std::int16_t>(std::lround(value));
        }
    }
    return samples;
}

// Plays SAMPLES into STREAM and returns once the server has played all of them.
std::string PlayOn(pa_simple* stream, const std::vector<std::int16_t>& samples) {
    int code = 0;
    if (pa_simple_write(stream, samples.data(), samples.size() * sizeof(samples[0]), &code) < 0 ||
        pa_simple_drain(stream, &code) < 0) {
        return std::string("playing: ") + pa_strerror(code);
    }
    return {};
}

// Amplitude of the FREQUENCY component of SAMPLES (Goertzel); a pure sine of amplitude A
// at that frequency gives about A.
double ToneLevel(std::span<const std::int16_t> samples, double frequency) {
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / kRate);
    double s1 = 0.0;
    double s2 = 0.0;
    for (const std::int16_t x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

// Index of the first sample of SAMPLES that is clearly part of a played tone, or
// SAMPLES.size() when there is none.
std::size_t FirstSound(const std::vector<std::int16_t>& samples) {
    const auto loud = [](std::int16_t x) { return std::abs(x) > 0.1 * kToneAmplitude; };
    return std::find_if(samples.begin(), samples.end(), loud) - samples.begin();
}

using Clock = std::chrono::steady_clock;

// What a Recorder heard: the left channel, from the moment its stream was ready.
struct Recording {
    std::vector<std::int16_t> samples;
    std::string error;
};

// Records a source on its own thread, so the test can play meanwhile.
class Recorder {
  public:
    explicit Recorder(const char* source) : source_(source) {
        stream_ = OpenStream(PA_STREAM_RECORD, source, &open_error_);
        start_ = Clock::now();
        if (stream_) {
            thread_ = std::thread([this] { Run(); });
        }
    }

    ~Recorder() { Stop(); }

    const std::string& OpenError() const { return open_error_; }

    // When the first recorded frame was captured, give or take one fragment.
    Clock::time_point StartTime() const { return start_; }

    std::size_t Frames() const { return frames_.load(); }

    // Waits until at least FRAMES frames have been recorded; false when the source stalls.
    bool WaitForFrames(std::size_t frames) const {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Frames() < frames) {
            if (failed_.load() || Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    Recording Stop() {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
        std::lock_guard lock(mutex_);
        return recording_;
    }

  private:
    void Run() {
        std::vector<std::int16_t> chunk(static_cast<std::size_t>(kFramesPer10Ms) * kChannels);
        while (!stop_.load()) {
            int code = 0;
            const int result =
                pa_simple_read(stream_.get(), chunk.data(), chunk.size() * sizeof(chunk[0]), &code);
            std::lock_guard lock(mutex_);
            if (result < 0) {
                recording_.error =
                    std::string("recording from ") + source_ + ": " + pa_strerror(code);
                failed_.store(true);
                return;
            }
            for (std::size_t i = 0; i < chunk.size(); i += kChannels) {
                recording_.samples.push_back(chunk[i]);
            }
            frames_.store(recording_.samples.size());
        }
    }

    const char* source_;
    std::string open_error_;
    SimpleStream stream_;
    Clock::time_point start_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<std::size_t> frames_{0};
    mutable std::mutex mutex_;
    Recording recording_;
};

// The device names of one kind ("sinks" or "sources") the sound server lists.
std::set<std::string> ListDevices(const std::string& kind) {
    std::set<std::string> names;
    const std::string command = "LC_ALL=C pactl list short " + kind;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return names;
    }
    char buffer[1024];
    std::string output;
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        output += buffer;
    }
    pclose(pipe);
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string index;
        std::string name;
        if (fields >> index >> name) {
            names.insert(name);
        }
    }
    return names;
}

class VirtualDevicesTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "no DISPLAY; run this test through ctest so the virtual devices start";
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr)
            << "no PULSE_SERVER; run this test through ctest so the virtual devices start";
    }
};

TEST_F(VirtualDevicesTest, DisplayHasFullHdScreenAndCaptureExtensions) {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    ASSERT_NE(display, nullptr) << "cannot open display " << std::getenv("DISPLAY");
    const int screen = DefaultScreen(display.get());
    EXPECT_EQ(DisplayWidth(display.get(), screen), 1920);
    EXPECT_EQ(DisplayHeight(display.get(), screen), 1080);
    EXPECT_EQ(DefaultDepth(display.get(), screen), 24);
    for (const char* extension : {"MIT-SHM", "XFIXES", "DAMAGE", "RANDR", "XTEST"}) {
        int opcode = 0;
        int event = 0;
        int error = 0;
        EXPECT_TRUE(XQueryExtension(display.get(), extension, &opcode, &event, &error))
            << extension << " is missing";
    }
}

TEST_F(VirtualDevicesTest, SoundServerHasSpeakersAndMicrophone) {
    EXPECT_THAT(ListDevices("sinks"), testing::IsSupersetOf({"speaker1", "speaker2"}));
    EXPECT_THAT(ListDevices("sources"), testing::Contains("mic1"));
}

TEST_F(VirtualDevicesTest, MicrophoneCarriesTheSignalPlayedIntoItsFeed) {
    Recorder recorder("mic1");
    ASSERT_EQ(recorder.OpenError(), "");
    std::string error;
    SimpleStream feed = OpenStream(PA_STREAM_PLAYBACK, "micfeed", &error);
    ASSERT_TRUE(feed) << error;
    ASSERT_TRUE(recorder.WaitForFrames(kRate / 10)) << "mic1 delivers no audio";

    ASSERT_EQ(PlayOn(feed.get(), Sine(1000.0, 1.0)), "");
    ASSERT_TRUE(recorder.WaitForFrames(recorder.Frames() + kRate / 5));
    const Recording recording = recorder.Stop();
    ASSERT_EQ(recording.error, "");

    const std::size_t first_sound = FirstSound(recording.samples);
    ASSERT_LT(first_sound, recording.samples.size()) << "mic1 heard nothing";
    const std::span<const std::int16_t> tone(
        recording.samples.begin() + first_sound,
        std::min<std::size_t>(recording.samples.size() - first_sound, kRate / 2));
    const double at_1k = ToneLevel(tone, 1000.0);
    EXPECT_GT(at_1k, 0.7 * kToneAmplitude);
    EXPECT_LT(ToneLevel(tone, 3000.0), 0.02 * at_1k);
}

// A null sink that nobody plays into renders up to two seconds ahead of real time. A
// recorder attaching to its monitor then gets nothing until real time catches up, and
// what it records next is placed that much too early: a screen recording would lose
// seconds of sound and drift from its video. The fixture's keep-alive streams keep the
// sinks in step with the clock, so the recording's timeline matches the wall clock.
TEST_F(VirtualDevicesTest, SpeakerMonitorRecordsPlaybackWhenItHappens) {
    Recorder recorder("speaker1.monitor");
    ASSERT_EQ(recorder.OpenError(), "");
    std::string error;
    SimpleStream speaker = OpenStream(PA_STREAM_PLAYBACK, "speaker1", &error);
    ASSERT_TRUE(speaker) << error;

    // Long enough that losing the lead-in would show far beyond the tolerance below.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Clock::time_point play_start = Clock::now();
    ASSERT_EQ(PlayOn(speaker.get(), Sine(440.0, 0.5)), "");
    ASSERT_TRUE(recorder.WaitForFrames(recorder.Frames() + kRate / 5));
    const Recording recording = recorder.Stop();
    ASSERT_EQ(recording.error, "");

    const std::vector<std::int16_t>& samples = recording.samples;
    const std::size_t first_sound = FirstSound(samples);
    ASSERT_LT(first_sound, samples.size()) << "speaker1.monitor heard nothing";

    const double played_at_ms =
        std::chrono::duration<double, std::milli>(play_start - recorder.StartTime()).count();
    const double recorded_at_ms = 1000.0 * static_cast<double>(first_sound) / kRate;
    EXPECT_NEAR(recorded_at_ms, played_at_ms, 300.0)
        << "the recording places the start of playback off from when it happened";

    const std::span<const std::int16_t> tone(
        samples.begin() + first_sound,
        std::min<std::size_t>(samples.size() - first_sound, kRate * 2 / 5));
    const double at_440 = ToneLevel(tone, 440.0);
    EXPECT_GT(at_440, 0.7 * kToneAmplitude);
    EXPECT_LT(ToneLevel(tone, 1000.0), 0.02 * at_440);
}

}  // namespace
