// The mixing stage driven with blocks of our own making on a hand-driven clock: where
// samples land on the timeline, what the encoder receives, where the sound ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/sources/audio.h"
#include "engine/encoding/audio_format.h"
#include "engine/capture.h"
#include "tests/support/eventually.h"
#include "tests/support/manual_clock.h"
#include "tests/support/media_file.h"
#include "tests/support/sound_tools.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using test::ManualClock;
using test::TempDir;

constexpr int kRate = 48000;
constexpr int64_t kTicksPerSecond = ManualClock::kFrequency;

// Stereo float samples of a sine, `seconds` long.
std::vector<float> Tone(double frequency, double seconds, double amplitude = 0.5) {
    std::vector<float> samples(size_t(seconds * kRate) * 2);
    for (size_t i = 0; i < samples.size() / 2; ++i) {
        const float v =
            float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / kRate));
        samples[2 * i] = samples[2 * i + 1] = v;
    }
    return samples;
}

int Frames(const std::vector<float>& stereo) {
    return int(stereo.size() / 2);
}

// The length of the blocks most tests deliver.
constexpr double kBlockSeconds = 0.1;

int64_t Ticks(double seconds) {
    return int64_t(seconds * kTicksPerSecond);
}

class AudioMixing : public testing::Test {
  protected:
    // A started job with `devices` injected stereo float devices.
    CAudio* Start(RecordMode mode, const char* encoder, int devices) {
        return Start(
            mode, encoder,
            std::vector<PulseStreamFormat>(
                size_t(devices), PulseStreamFormat{PulseSampleFormat::Float32, kRate, 2, 0x3}));
    }
    // The same with injected devices of the given formats.
    CAudio* Start(RecordMode mode, const char* encoder,
                  const std::vector<PulseStreamFormat>& formats) {
        std::string error;
        job_ = CCapture::Create(mode, dir_.Str(), clock_, &error);
        EXPECT_TRUE(job_) << error;
        CAudio* audio = nullptr;
        EXPECT_TRUE(AddAudioStreamWith(
            *job_, encoder, AudioBitRate(encoder, 50),
            [&](CAudio& a, const AVCodecContext*, std::string*) {
                return a.OpenInjectedDevices(formats, 480);
            },
            &error, &audio))
            << error;
        EXPECT_TRUE(job_->Start()) << job_->LastError();
        audio_ = audio;
        return audio;
    }
    // One device's block of samples, as InjectChunk takes it.
    struct Feed {
        int device;
        const void* samples;
        int frames;
    };
    // How a run of 0.1-s blocks is delivered: block i (from 1) is read when the clock stands
    // at clockFrom + i × 0.1 s, and stamped with its read time stampFrom + i × 0.1 s on the
    // recording clock (which differs from the clock by the pauses before; by default none).
    struct Run {
        int count = 0;
        double clockFrom = 0;
        double stampFrom = -1;
        bool firstAfterBreak = false;  // the first block of each device follows a break
        int settleEvery = 0;           // let the encode thread catch up every so many blocks
    };
    // Every device delivers its block of each step of the run, in the order given.
    void Play(const Run& run, std::initializer_list<Feed> feeds) {
        const double stampFrom = run.stampFrom < 0 ? run.clockFrom : run.stampFrom;
        for (int i = 1; i <= run.count; ++i) {
            clock_.SetSeconds(run.clockFrom + kBlockSeconds * i);
            for (const Feed& feed : feeds)
                audio_->InjectChunk(feed.device, feed.samples, feed.frames,
                                    Ticks(stampFrom + kBlockSeconds * i),
                                    run.firstAfterBreak && i == 1);
            if (run.settleEvery > 0 && i % run.settleEvery == 0)
                Settle();
        }
    }
    // Waits until the encode thread has taken what was injected and seen the clock where the
    // test put it, before the clock moves on. While recording it is the only reader of the
    // clock, and each of its turns reads the clock before it takes the injected blocks: two
    // reads from now mean that a whole turn began after this call. (Not while paused: the
    // recording clock then stands without reading the clock.)
    void Settle() {
        const int64_t from = clock_.Reads();
        ASSERT_TRUE(test::Eventually([&] { return clock_.Reads() >= from + 2; }))
            << "the encode thread stopped looking at the clock";
    }

    ManualClock clock_;
    TempDir dir_;
    std::unique_ptr<CCapture> job_;
    CAudio* audio_ = nullptr;
};

TEST_F(AudioMixing, TimedBlocksGetSilenceBeforeThemAndLoseWhatOverlaps) {
    CAudio* audio = Start(RecordMode::Desktop, "libmp3lame", 1);
    ASSERT_TRUE(audio);
    clock_.SetSeconds(1.25);
    // Read at 1.0 s: half a second long, so it belongs at 0.5 s; the device stood at 0.
    const std::vector<float> first = Tone(1000, 0.5);
    audio->InjectChunk(0, first.data(), Frames(first), Ticks(1.0), true);
    // Read at 1.25 s, half a second long: its first quarter second is already placed.
    const std::vector<float> second = Tone(2000, 0.5);
    audio->InjectChunk(0, second.data(), Frames(second), Ticks(1.25), true);
    Settle();
    job_->MarkStopped();
    job_->Finish();

    const test::DecodedSound sound = test::DecodeSound(job_->FileName());
    ASSERT_EQ(sound.rate, kRate);
    EXPECT_NEAR(sound.Seconds(), 1.25, 1152.0 / kRate);
    auto level = [&](double f, double from, double to) {
        return test::ToneLevelBetween(sound.samples, kRate, f, from, to);
    };
    EXPECT_LT(level(1000, 0.05, 0.45), 0.02) << "silence before the late block";
    EXPECT_GT(level(1000, 0.55, 0.95), 0.3) << "the first block in its place";
    EXPECT_LT(level(2000, 0.55, 0.95), 0.02) << "the overlapping part of the second block is gone";
    EXPECT_GT(level(2000, 1.05, 1.2), 0.3) << "the rest of the second block follows";
}

TEST_F(AudioMixing, TheEncoderGetsOnlyWholeFramesAndTheSoundEndsAtTheStopPausesExcluded) {
    CAudio* audio = Start(RecordMode::Desktop, "libmp3lame", 1);
    ASSERT_TRUE(audio);
    // 15 s of wall time: 5 s recorded, a 2.7 s pause, then up to the stop at 12.3 s.
    const std::vector<float> block = Tone(440, 0.1);
    Play({.count = 50}, {{0, block.data(), Frames(block)}});
    Settle();
    job_->Pause();
    clock_.SetSeconds(7.7);
    job_->Resume();
    // 7.5 s more of sound than the recording needs.
    Play({.count = 75, .clockFrom = 7.7, .stampFrom = 5.0, .settleEvery = 10},
         {{0, block.data(), Frames(block)}});
    clock_.SetSeconds(15.0);
    job_->MarkStopped();
    EXPECT_NEAR(double(job_->Clock().StopTicks()) / kTicksPerSecond, 12.3, 1e-9);
    job_->Finish();

    test::MediaSummary media = test::ReadMediaFile(job_->FileName());
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 1u);
    EXPECT_EQ(media.streams[0].codec, "mp3");
    const test::DecodedSound sound = test::DecodeSound(job_->FileName());
    // At most the stop time plus the rest of one encoder frame, and no less than the stop
    // time minus one frame (a partly filled frame is not encoded).
    EXPECT_LE(sound.Seconds(), 12.3 + 1152.0 / kRate);
    EXPECT_GE(sound.Seconds(), 12.3 - 1152.0 / kRate);
    // Every packet is one whole 1152-sample frame (the last one is the encoder's own tail,
    // shortened by its start-up delay).
    const std::vector<int64_t> durations = test::ReadPacketDurations(job_->FileName());
    ASSERT_GT(durations.size(), 500u);
    for (size_t i = 0; i + 1 < durations.size(); ++i)
        EXPECT_EQ(durations[i], 1152) << "packet " << i;
}

TEST_F(AudioMixing, SeveralDevicesAreMixedThroughOneAmixGraph) {
    CAudio* audio = Start(RecordMode::Audio, "ac3", 2);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->MixGraph(), "[in0][in1]amix=inputs=2[out]");
    const std::vector<float> low = Tone(440, 0.1), high = Tone(1000, 0.1);
    Play({.count = 10}, {{0, low.data(), Frames(low)}, {1, high.data(), Frames(high)}});
    Settle();
    job_->MarkStopped();
    job_->Finish();
    const test::DecodedSound sound = test::DecodeSound(job_->FileName());
    EXPECT_NEAR(sound.Seconds(), 1.0, 1536.0 / kRate);
    EXPECT_GT(test::ToneLevelBetween(sound.samples, kRate, 440, 0.2, 0.8), 0.1);
    EXPECT_GT(test::ToneLevelBetween(sound.samples, kRate, 1000, 0.2, 0.8), 0.1);
}

// Devices of different rates, sample formats and channel counts go into one mix, each tone
// at its own pitch (a block taken at the wrong rate would shift it) and for the whole time.
TEST_F(AudioMixing, DevicesOfDifferentRatesAndChannelCountsAreMixedAtTheirOwnPitch) {
    constexpr int kMonoRate = 44100;
    CAudio* audio = Start(RecordMode::Audio, "ac3",
                          {PulseStreamFormat{PulseSampleFormat::Float32, kRate, 2, 0x3},
                           PulseStreamFormat{PulseSampleFormat::S16, kMonoRate, 1, 0x4}});
    ASSERT_TRUE(audio);
    ASSERT_EQ(audio->DeviceCount(), 2u);
    // A tenth of a second of 1000 Hz as 16-bit mono at 44.1 kHz, whole periods long so that
    // blocks join without a step.
    std::vector<int16_t> mono(kMonoRate / 10);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = int16_t(16384 * std::sin(2 * std::numbers::pi * 1000 * double(i) / kMonoRate));
    const std::vector<float> stereo = Tone(440, 0.1);
    Play({.count = 10},
         {{0, stereo.data(), Frames(stereo)}, {1, mono.data(), int(mono.size())}});
    Settle();
    job_->MarkStopped();
    job_->Finish();

    const test::DecodedSound sound = test::DecodeSound(job_->FileName());
    EXPECT_NEAR(sound.Seconds(), 1.0, 1536.0 / sound.rate);
    auto level = [&](double f, double from, double to) {
        return test::ToneLevelBetween(sound.samples, sound.rate, f, from, to);
    };
    for (auto [from, to] : {std::pair{0.1, 0.5}, std::pair{0.5, 0.9}}) {
        SCOPED_TRACE(from);
        EXPECT_GT(level(440, from, to), 0.1) << "the stereo device";
        EXPECT_GT(level(1000, from, to), 0.1) << "the mono device";
        // 44.1 kHz samples taken for 48 kHz ones would sound at 1088 Hz.
        EXPECT_LT(level(1000.0 * kRate / kMonoRate, from, to), 0.03) << "the mono device's pitch";
    }
}

// A device that went quiet (its data stopped coming) and then comes back: the gap is
// silence, and what it delivers afterwards is put where the clock says it belongs.
TEST_F(AudioMixing, ADeviceThatComesBackAfterAGapIsPutBackInPlace) {
    CAudio* audio = Start(RecordMode::Audio, "ac3", 1);
    ASSERT_TRUE(audio);
    const std::vector<float> block = Tone(440, 0.1);
    Play({.count = 5}, {{0, block.data(), Frames(block)}});
    Settle();
    clock_.SetSeconds(3.5);  // nothing for three seconds: filled up to two seconds behind
    Settle();
    Play({.count = 5, .clockFrom = 3.5}, {{0, block.data(), Frames(block)}});
    Settle();
    job_->MarkStopped();
    job_->Finish();
    const test::DecodedSound sound = test::DecodeSound(job_->FileName());
    EXPECT_NEAR(sound.Seconds(), 4.0, 1536.0 / kRate);
    auto level = [&](double from, double to) {
        return test::ToneLevelBetween(sound.samples, kRate, 440, from, to);
    };
    EXPECT_GT(level(0.05, 0.45), 0.3);
    EXPECT_LT(level(0.6, 3.4), 0.02) << "the gap is silent";
    EXPECT_GT(level(3.55, 3.95), 0.3) << "the sound after the gap is where it was played";
}

// A device's read times are late by a varying few milliseconds (the server hands its data
// over in pieces, and the reading thread gathers them). Early in a recording the earliest of
// them says where the device started; learning it must neither cut the sound already placed
// nor leave the device where its first, later read put it.
TEST_F(AudioMixing, JitteryReadTimesAtTheStartNeitherCutTheSoundNorDelayIt) {
    CAudio* audio = Start(RecordMode::Desktop, "libmp3lame", 1);
    ASSERT_TRUE(audio);
    constexpr double kFrequency = 440, kDeviceStart = 0.2, kBlock = 0.01;
    constexpr int kBlocks = 200;
    // Milliseconds each read comes late: the first 12, most 6 … 14, the least (0) well into
    // the first second, after a 4 that comes earlier.
    auto lateness = [](int i) {
        if (i == 0)
            return 12;
        if (i == 18)
            return 4;
        if (i == 58)
            return 0;
        return 6 + i * 7 % 9;
    };
    const std::vector<float> tone = Tone(kFrequency, kBlocks * kBlock);
    const int blockFrames = int(kBlock * kRate);
    double now = 0;
    for (int i = 0; i < kBlocks; ++i) {
        const double readAt = kDeviceStart + (i + 1) * kBlock + lateness(i) / 1000.0;
        now = std::max(now, readAt);
        clock_.SetSeconds(now);
        audio->InjectChunk(0, tone.data() + size_t(i) * blockFrames * 2, blockFrames, Ticks(readAt),
                           i == 0);
        if (i % 50 == 49)
            Settle();
    }
    clock_.SetSeconds(kDeviceStart + kBlocks * kBlock + 0.05);
    Settle();
    job_->MarkStopped();
    job_->Finish();

    const test::DecodedSound sound = test::DecodeSound(job_->FileName());
    ASSERT_EQ(sound.rate, kRate);
    // Where the sound begins: the device's first sample, not its first read's lateness later.
    const auto loud = std::find_if(sound.samples.begin(), sound.samples.end(),
                                   [](float x) { return std::abs(x) > 0.1f; });
    ASSERT_NE(loud, sound.samples.end()) << "no sound at all";
    EXPECT_NEAR(double(loud - sound.samples.begin()) / kRate, kDeviceStart, 0.003);
    // No cut: the tone's phase, window by window, moves on exactly as a continuous tone's.
    const double start = kDeviceStart + 0.05, end = kDeviceStart + kBlocks * kBlock - 0.05;
    const size_t window = size_t(0.02 * kRate);
    double firstPhase = 0, worstJump = 0, worstAt = 0;
    for (double t = start; t < end; t += 0.02) {
        const size_t a = size_t(t * kRate);
        ASSERT_LE(a + window, sound.samples.size());
        double re = 0, im = 0;
        for (size_t n = a; n < a + window; ++n) {
            const double w = 2 * std::numbers::pi * kFrequency * double(n) / kRate;
            re += sound.samples[n] * std::cos(w);
            im -= sound.samples[n] * std::sin(w);
        }
        const double phase = std::atan2(im, re);
        if (t == start)
            firstPhase = phase;
        const double jump = std::remainder(phase - firstPhase, 2 * std::numbers::pi);
        if (std::abs(jump) > std::abs(worstJump))
            std::tie(worstJump, worstAt) = std::pair{jump, t};
    }
    EXPECT_LT(std::abs(worstJump), 0.3)
        << "the tone jumps by " << worstJump << " rad at " << worstAt << " s";
}

// A recording shorter than the time a device's first blocks are held still has their sound.
TEST_F(AudioMixing, ARecordingStoppedWithinTheFirstSecondKeepsItsSound) {
    CAudio* audio = Start(RecordMode::Audio, "ac3", 1);
    ASSERT_TRUE(audio);
    const std::vector<float> block = Tone(440, 0.1);
    Play({.count = 5, .firstAfterBreak = true}, {{0, block.data(), Frames(block)}});
    Settle();
    clock_.SetSeconds(0.6);
    job_->MarkStopped();
    job_->Finish();
    const test::DecodedSound sound = test::DecodeSound(job_->FileName());
    EXPECT_NEAR(sound.Seconds(), 0.6, 1536.0 / kRate);
    EXPECT_GT(test::ToneLevelBetween(sound.samples, kRate, 440, 0.05, 0.45), 0.3);
}

TEST_F(AudioMixing, ADeviceThatDeliversNothingIsFilledWithSilenceToTheStop) {
    CAudio* audio = Start(RecordMode::Audio, "ac3", 1);
    ASSERT_TRUE(audio);
    clock_.SetSeconds(3.0);
    Settle();
    job_->MarkStopped();
    job_->Finish();
    const test::DecodedSound sound = test::DecodeSound(job_->FileName());
    EXPECT_NEAR(sound.Seconds(), 3.0, 1536.0 / kRate);
}

}  // namespace
}  // namespace orvane
