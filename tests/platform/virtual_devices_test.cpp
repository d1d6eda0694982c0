// Checks the virtual display and sound server that every device test runs against, so a
// broken test machine shows up here rather than as puzzling failures in capture tests.

#include <gtest/gtest.h>

// Xlib comes after gtest: its None and Bool macros break gtest's headers.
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

// Opens a stream with small buffers: the default ones hold up to two seconds, which would
// hide exactly the delays these tests look for.
SimpleStream OpenStream(pa_stream_direction_t direction, const char* device, std::string* error) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, kChannels};
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength =
        direction == PA_STREAM_PLAYBACK ? 2 * kBytesPer10Ms : static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = direction == PA_STREAM_RECORD ? kBytesPer10Ms : static_cast<std::uint32_t>(-1);
    int code = 0;
    pa_simple* stream = pa_simple_new(nullptr, "orvane-virtual-devices-test", direction, device,
                                      "virtual devices test", &spec, nullptr, &attr, &code);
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

// Plays SAMPLES into DEVICE and returns once the server has played all of them.
std::string Play(const char* device, const std::vector<std::int16_t>& samples) {
    std::string error;
    SimpleStream stream = OpenStream(PA_STREAM_PLAYBACK, device, &error);
    if (!stream) {
        return error;
    }
    int code = 0;
    if (pa_simple_write(stream.get(), samples.data(), samples.size() * sizeof(samples[0]), &code) <
            0 ||
        pa_simple_drain(stream.get(), &code) < 0) {
        return std::string("playing into ") + device + ": " + pa_strerror(code);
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

// Records the left channel of a source on its own thread, so the test can play meanwhile
// and relate what it hears to the recorded frame count at the moment playback began.
class Recorder {
  public:
    explicit Recorder(const char* source) : source_(source) {
        stream_ = OpenStream(PA_STREAM_RECORD, source, &error_);
        if (stream_) {
            thread_ = std::thread([this] { Run(); });
        }
    }

    ~Recorder() { Stop(); }

    const std::string& OpenError() const { return error_; }

    std::size_t Frames() const { return frames_.load(); }

    // Waits until at least FRAMES frames have been recorded; false when the source stalls.
    bool WaitForFrames(std::size_t frames) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Frames() < frames) {
            if (failed_.load() || std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Stops recording; returns the left-channel samples and sets *ERROR on a read failure.
    std::vector<std::int16_t> Stop(std::string* error = nullptr) {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
        std::lock_guard lock(mutex_);
        if (error != nullptr) {
            *error = error_;
        }
        return samples_;
    }

  private:
    void Run() {
        std::vector<std::int16_t> chunk(static_cast<std::size_t>(kFramesPer10Ms) * kChannels);
        while (!stop_.load()) {
            int code = 0;
            if (pa_simple_read(stream_.get(), chunk.data(), chunk.size() * sizeof(chunk[0]),
                               &code) < 0) {
                std::lock_guard lock(mutex_);
                error_ = std::string("recording from ") + source_ + ": " + pa_strerror(code);
                failed_.store(true);
                return;
            }
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < chunk.size(); i += kChannels) {
                samples_.push_back(chunk[i]);
            }
            frames_.store(samples_.size());
        }
    }

    const char* source_;
    SimpleStream stream_;
    std::string error_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<std::size_t> frames_{0};
    mutable std::mutex mutex_;
    std::vector<std::int16_t> samples_;
};

// The device names of one kind ("sinks" or "sources") the sound server lists.
std::set<std::string> ListDevices(const std::string& kind) {
    std::set<std::string> names;
    const std::string command = "LC_ALL=C pactl list short " + kind + " 2>&1";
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
    const std::set<std::string> sinks = ListDevices("sinks");
    EXPECT_TRUE(sinks.contains("speaker1"));
    EXPECT_TRUE(sinks.contains("speaker2"));
    EXPECT_TRUE(ListDevices("sources").contains("mic1"));
}

TEST_F(VirtualDevicesTest, MicrophoneCarriesTheSignalPlayedIntoItsFeed) {
    Recorder recorder("mic1");
    ASSERT_EQ(recorder.OpenError(), "");
    ASSERT_TRUE(recorder.WaitForFrames(kRate / 10)) << "mic1 delivers no audio";
    const std::size_t start = recorder.Frames();

    ASSERT_EQ(Play("micfeed", Sine(1000.0, 1.0)), "");
    ASSERT_TRUE(recorder.WaitForFrames(recorder.Frames() + kRate / 5));
    std::string error;
    const std::vector<std::int16_t> samples = recorder.Stop(&error);
    ASSERT_EQ(error, "");

    const std::span<const std::int16_t> heard(samples.begin() + start, samples.end());
    const double at_1k = ToneLevel(heard, 1000.0);
    const double at_3k = ToneLevel(heard, 3000.0);
    // The tone fills most of the window, so its level is a large share of its amplitude,
    // and a clean path leaves next to nothing at other frequencies.
    EXPECT_GT(at_1k, 0.4 * kToneAmplitude);
    EXPECT_LT(at_3k, 0.01 * at_1k);
}

// A null sink left idle renders far ahead of real time, and a recorder then hears what is
// played only seconds late, or loses it. The fixture's keep-alive streams prevent that.
TEST_F(VirtualDevicesTest, SpeakerMonitorHearsPlaybackPromptly) {
    Recorder recorder("speaker1.monitor");
    ASSERT_EQ(recorder.OpenError(), "");
    ASSERT_TRUE(recorder.WaitForFrames(kRate / 5)) << "speaker1.monitor delivers no audio";
    const std::size_t start = recorder.Frames();

    ASSERT_EQ(Play("speaker1", Sine(440.0, 0.5)), "");
    ASSERT_TRUE(recorder.WaitForFrames(recorder.Frames() + kRate / 5));
    std::string error;
    const std::vector<std::int16_t> samples = recorder.Stop(&error);
    ASSERT_EQ(error, "");

    std::size_t first_sound = samples.size();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.1 * kToneAmplitude) {
            first_sound = i;
            break;
        }
    }
    ASSERT_LT(first_sound, samples.size()) << "speaker1.monitor heard nothing";
    // Recorded frames only count what the recorder has already received, so sound that
    // shows up before START was there before playback began.
    ASSERT_GE(first_sound, start) << "speaker1.monitor was not silent before playback";
    const double delay_ms = 1000.0 * static_cast<double>(first_sound - start) / kRate;
    std::fprintf(stderr, "delay_ms=%.1f start=%zu first=%zu\n", delay_ms, start, first_sound);
    EXPECT_LT(delay_ms, 300.0) << "the monitor heard playback only after " << delay_ms << " ms";

    const std::size_t window = std::min<std::size_t>(samples.size() - first_sound, kRate * 2 / 5);
    const std::span<const std::int16_t> tone(samples.begin() + first_sound, window);
    const double at_440 = ToneLevel(tone, 440.0);
    EXPECT_GT(at_440, 0.5 * kToneAmplitude);
    EXPECT_LT(ToneLevel(tone, 1000.0), 0.01 * at_440);
}

}  // namespace
