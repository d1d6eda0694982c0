// Sound recordings from the virtual speakers and microphone: what reaches the file, at
// which level, and when.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sources/audio.h"
#include "engine/encoding/audio_format.h"
#include "engine/capture.h"
#include "engine/sources/desktop_stream.h"
#include "platform/pulse_audio.h"
#include "platform/wait.h"
#include "tests/support/flash_beep.h"
#include "tests/support/media_file.h"
#include "tests/support/sound_tools.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using test::TempDir;
using test::TonePlayer;

constexpr int kSpeakerRow = 0, kMicRow = 1;

double Seconds(const CCapture& job, int64_t ticks) {
    return double(ticks) / job.Clock().Frequency();
}

TEST(AudioEndpoints, ListTheDefaultDeviceFirstAndNoMonitorsAsMicrophones) {
    std::string error;
    auto pulse = PulseConnection::Connect("orvane-test", &error);
    ASSERT_TRUE(pulse) << error;
    std::vector<AudioEndpoint> speakers, mics;
    ASSERT_TRUE(pulse->EnumerateEndpoints(AudioFlow::Render, speakers, &error)) << error;
    ASSERT_TRUE(pulse->EnumerateEndpoints(AudioFlow::Capture, mics, &error)) << error;
    ASSERT_GE(speakers.size(), 2u);
    EXPECT_EQ(speakers[0].id, "speaker1");
    EXPECT_TRUE(speakers[0].isDefault);
    EXPECT_EQ(speakers[0].name, "Speaker 1");
    ASSERT_FALSE(mics.empty());
    EXPECT_EQ(mics[0].id, "mic1");
    EXPECT_TRUE(mics[0].isDefault);
    for (const AudioEndpoint& m : mics)
        EXPECT_EQ(m.id.find(".monitor"), std::string::npos) << m.id;
}

struct SoundRecording {
    std::unique_ptr<CCapture> job;
    CAudio* audio = nullptr;
};

SoundRecording StartSound(const TempDir& dir, RecordMode mode,
                          const std::vector<AudioDeviceRequest>& devices) {
    SoundRecording r;
    std::string error;
    r.job = CCapture::Create(mode, dir.Str(), SystemClock(), &error);
    EXPECT_TRUE(r.job) << error;
    if (!r.job)
        return r;
    const char* encoder = mode == RecordMode::Audio ? "ac3" : "libmp3lame";
    EXPECT_TRUE(
        AddAudioStream(*r.job, encoder, AudioBitRate(encoder, 50), devices, &error, &r.audio))
        << error;
    return r;
}

// A tone on a speaker and another on the microphone both reach an audio-mode file; a
// microphone at volume 0 is silent until its volume is raised, from that moment on.
TEST(AudioRecording, SpeakerAndMicrophoneReachTheFileAtTheirVolumes) {
    TonePlayer speaker("speaker1", 440), mic("micfeed", 1000);
    ASSERT_TRUE(speaker.Ok() && mic.Ok());
    ASSERT_TRUE(test::WaitForSound("speaker1.monitor") && test::WaitForSound("mic1"));
    TempDir dir;
    SoundRecording r = StartSound(dir, RecordMode::Audio,
                                  {{AudioFlow::Render, "speaker1", 100, kSpeakerRow},
                                   {AudioFlow::Capture, "mic1", 0, kMicRow}});
    ASSERT_TRUE(r.audio);
    EXPECT_EQ(r.audio->DeviceCount(), 2u);
    ASSERT_TRUE(r.job->Start()) << r.job->LastError();
    SleepMs(1500);
    const double raisedAt = Seconds(*r.job, r.job->ElapsedTicks());
    EXPECT_TRUE(r.audio->SetDeviceVolume(kMicRow, 100));
    SleepMs(1500);
    r.job->MarkStopped();
    r.job->Finish();

    const test::MediaSummary media = test::ReadMediaFile(r.job->FileName());
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 1u);
    EXPECT_EQ(media.streams[0].codec, "ac3");
    const test::DecodedSound sound = test::DecodeSound(r.job->FileName());
    auto level = [&](double f, double from, double to) {
        return test::ToneLevelBetween(sound.samples, sound.rate, f, from, to);
    };
    EXPECT_GT(level(440, 0.3, raisedAt - 0.2), 0.05) << "the speaker's tone";
    EXPECT_GT(level(440, raisedAt + 0.3, 2.8), 0.05);
    EXPECT_LT(level(1000, 0.3, raisedAt - 0.2), 0.005) << "the microphone at volume 0";
    EXPECT_GT(level(1000, raisedAt + 0.3, 2.8), 0.05)
        << "the microphone after its volume was raised";
    EXPECT_NEAR(sound.Seconds(), Seconds(*r.job, r.job->Clock().StopTicks()),
                1536.0 / sound.rate + 0.01);
}

// A stored volume between 0 and 100 scales that device's sound by volume / 100: three equal
// tones on three devices come out at their devices' volumes against the one at 100.
TEST(AudioRecording, AVolumeBelowAHundredScalesTheDevicesSoundInProportion) {
    TonePlayer half("speaker1", 440), full("speaker2", 1000), fifth("micfeed", 2500);
    ASSERT_TRUE(half.Ok() && full.Ok() && fifth.Ok());
    ASSERT_TRUE(test::WaitForSound("speaker1.monitor") && test::WaitForSound("speaker2.monitor") &&
                test::WaitForSound("mic1"));
    TempDir dir;
    SoundRecording r = StartSound(dir, RecordMode::Audio,
                                  {{AudioFlow::Render, "speaker1", 50, 0},
                                   {AudioFlow::Render, "speaker2", 100, 1},
                                   {AudioFlow::Capture, "mic1", 20, 2}});
    ASSERT_TRUE(r.audio);
    ASSERT_TRUE(r.job->Start()) << r.job->LastError();
    SleepMs(3000);
    r.job->MarkStopped();
    r.job->Finish();

    const test::DecodedSound sound = test::DecodeSound(r.job->FileName());
    const double stop = Seconds(*r.job, r.job->Clock().StopTicks());
    ASSERT_GT(stop, 1.5);
    // Compared quarter second by quarter second, taking the middle ratio: a tone player
    // that falls behind on a loaded machine leaves a short gap in one tone, which only
    // touches a few of the quarters.
    auto ratio = [&](double f) {
        std::vector<double> ratios;
        for (double from = 0.5; from + 0.25 <= stop - 0.1; from += 0.25) {
            const double reference =
                test::ToneLevelBetween(sound.samples, sound.rate, 1000, from, from + 0.25);
            if (reference > 0.05)
                ratios.push_back(
                    test::ToneLevelBetween(sound.samples, sound.rate, f, from, from + 0.25) /
                    reference);
        }
        if (ratios.size() < 3)
            return -1.0;
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        return ratios[ratios.size() / 2];
    };
    EXPECT_NEAR(ratio(440), 0.5, 0.06) << "volume 50";
    EXPECT_NEAR(ratio(2500), 0.2, 0.04) << "volume 20";
}

// A speaker whose sound stops for a while (its sink suspended) leaves silence, not a stall:
// the sound lasts the whole recording and what plays after the gap is at its time.
TEST(AudioRecording, ASpeakerThatGoesQuietLeavesSilenceAndTheTimelineIntact) {
    TonePlayer tone("speaker2", 440);
    ASSERT_TRUE(tone.Ok());
    ASSERT_TRUE(test::WaitForSound("speaker2.monitor"));
    TempDir dir;
    SoundRecording r =
        StartSound(dir, RecordMode::Audio, {{AudioFlow::Render, "speaker2", 100, 0}});
    ASSERT_TRUE(r.audio);
    ASSERT_TRUE(r.job->Start()) << r.job->LastError();
    SleepMs(1000);
    const double quietFrom = Seconds(*r.job, r.job->ElapsedTicks());
    ASSERT_EQ(std::system("pactl suspend-sink speaker2 1"), 0);
    SleepMs(3500);
    ASSERT_EQ(std::system("pactl suspend-sink speaker2 0"), 0);
    const double quietTo = Seconds(*r.job, r.job->ElapsedTicks());
    SleepMs(1500);
    r.job->MarkStopped();
    r.job->Finish();

    const test::DecodedSound sound = test::DecodeSound(r.job->FileName());
    const double stop = Seconds(*r.job, r.job->Clock().StopTicks());
    EXPECT_NEAR(sound.Seconds(), stop, 1536.0 / sound.rate + 0.01);
    auto level = [&](double from, double to) {
        return test::ToneLevelBetween(sound.samples, sound.rate, 440, from, to);
    };
    EXPECT_GT(level(0.2, quietFrom - 0.2), 0.05);
    EXPECT_LT(level(quietFrom + 0.3, quietTo - 0.3), 0.005)
        << "silence while the speaker was quiet";
    EXPECT_GT(level(quietTo + 0.5, stop - 0.1), 0.05) << "the sound after the gap";
}

// A microphone unplugged during a recording and plugged in again under its name is recorded
// again from when it is back: its tone before, silence while it was away, its tone after, and
// the sound as long as the recording.
TEST(AudioRecording, AMicrophonePluggedInAgainIsRecordedFromWhenItIsBack) {
    const std::string micModule =
        "module-remap-source source_name=plugmic master=plugfeed.monitor";
    test::SoundModule feed("module-null-sink sink_name=plugfeed");
    ASSERT_TRUE(feed.Ok());
    auto mic = std::make_unique<test::SoundModule>(micModule);
    ASSERT_TRUE(mic->Ok());
    TonePlayer tone("plugfeed", 1000);
    ASSERT_TRUE(tone.Ok());
    ASSERT_TRUE(test::WaitForSound("plugmic"));
    TempDir dir;
    SoundRecording r =
        StartSound(dir, RecordMode::Audio, {{AudioFlow::Capture, "plugmic", 100, 0}});
    ASSERT_TRUE(r.audio);
    ASSERT_TRUE(r.job->Start()) << r.job->LastError();
    SleepMs(2000);
    const double goneAt = Seconds(*r.job, r.job->ElapsedTicks());
    mic.reset();
    SleepMs(2000);
    mic = std::make_unique<test::SoundModule>(micModule);
    ASSERT_TRUE(mic->Ok());
    const double backAt = Seconds(*r.job, r.job->ElapsedTicks());
    SleepMs(2500);
    r.job->MarkStopped();
    r.job->Finish();

    const test::DecodedSound sound = test::DecodeSound(r.job->FileName());
    const double stop = Seconds(*r.job, r.job->Clock().StopTicks());
    EXPECT_NEAR(sound.Seconds(), stop, 1536.0 / sound.rate + 0.01);
    EXPECT_GT(test::LowestToneLevel(sound.samples, sound.rate, 1000, 0.3, goneAt - 0.2), 0.05)
        << "before it went";
    EXPECT_LT(test::ToneLevelBetween(sound.samples, sound.rate, 1000, goneAt + 0.3, backAt - 0.1),
              0.005)
        << "silent while it was away";
    // Looked for twice a second: back in the file within a second of its return.
    EXPECT_GT(test::LowestToneLevel(sound.samples, sound.rate, 1000, backAt + 1.0, stop - 0.1),
              0.05)
        << "recorded again once it is back";
}

// The default output follows the desktop: switched from one sink to another while each plays
// its own tone, the recording holds the first tone up to the switch and the second after it,
// without a gap between.
TEST(AudioRecording, TheDefaultOutputFollowsTheDesktopWhenItSwitches) {
    test::SoundModule sinkA("module-null-sink sink_name=outa");
    test::SoundModule sinkB("module-null-sink sink_name=outb");
    ASSERT_TRUE(sinkA.Ok() && sinkB.Ok());
    const test::DefaultSinkBack restore;
    ASSERT_EQ(std::system("pactl set-default-sink outa"), 0);
    TonePlayer toneA("outa", 440);
    TonePlayer toneB("outb", 1000);
    ASSERT_TRUE(toneA.Ok() && toneB.Ok());
    ASSERT_TRUE(test::WaitForSound("outa.monitor"));
    ASSERT_TRUE(test::WaitForSound("outb.monitor"));
    TempDir dir;
    SoundRecording r =
        StartSound(dir, RecordMode::Audio, {{AudioFlow::Render, kDefaultOutputId, 100, 0}});
    ASSERT_TRUE(r.audio);
    ASSERT_TRUE(r.job->Start()) << r.job->LastError();
    SleepMs(3000);
    const double switchedAt = Seconds(*r.job, r.job->ElapsedTicks());
    const int switched = std::system("pactl set-default-sink outb");
    SleepMs(3000);
    r.job->MarkStopped();
    r.job->Finish();
    ASSERT_EQ(switched, 0);

    const test::DecodedSound sound = test::DecodeSound(r.job->FileName());
    const double stop = Seconds(*r.job, r.job->Clock().StopTicks());
    EXPECT_NEAR(sound.Seconds(), stop, 1536.0 / sound.rate + 0.01);
    EXPECT_GT(test::LowestToneLevel(sound.samples, sound.rate, 440, 0.6, switchedAt - 0.1), 0.05)
        << "the first sink's tone before the switch";
    EXPECT_LT(test::ToneLevelBetween(sound.samples, sound.rate, 1000, 0.6, switchedAt - 0.1), 0.005);
    EXPECT_GT(test::LowestToneLevel(sound.samples, sound.rate, 1000, switchedAt + 0.3, stop - 0.1),
              0.05)
        << "the second sink's tone after it";
    // (The first tone goes on after the switch too: the server moves a player that follows the
    // default along with it.)
    const double gap = test::LongestQuiet(sound.samples, sound.rate, 0.6, stop - 0.1);
    std::printf("longest quiet stretch around the switch: %.0f ms\n", gap * 1000);
    EXPECT_LT(gap, 0.1) << "the program sound is never lost for long";
}

TEST(AudioRecording, PausesAreLeftOutOfTheSound) {
    TonePlayer tone("speaker1", 440);
    ASSERT_TRUE(tone.Ok());
    ASSERT_TRUE(test::WaitForSound("speaker1.monitor"));
    TempDir dir;
    SoundRecording r =
        StartSound(dir, RecordMode::Audio, {{AudioFlow::Render, "speaker1", 100, 0}});
    ASSERT_TRUE(r.audio);
    // Wall-clock readings around each call bound what the recording clock may say.
    const Clock& wall = SystemClock();
    const int64_t startA = wall.Now();
    ASSERT_TRUE(r.job->Start()) << r.job->LastError();
    const int64_t startB = wall.Now();
    SleepMs(1000);
    const int64_t pauseA = wall.Now();
    r.job->Pause();
    const int64_t pauseB = wall.Now();
    SleepMs(1500);
    const int64_t resumeA = wall.Now();
    r.job->Resume();
    const int64_t resumeB = wall.Now();
    SleepMs(1000);
    const int64_t stopA = wall.Now();
    r.job->MarkStopped();
    const int64_t stopB = wall.Now();
    r.job->Finish();
    const double stop = Seconds(*r.job, r.job->Clock().StopTicks());
    EXPECT_GE(stop, Seconds(*r.job, (stopA - startB) - (resumeB - pauseA)));
    EXPECT_LE(stop, Seconds(*r.job, (stopB - startA) - (resumeA - pauseB)))
        << "the pause is not part of the recording";
    const test::DecodedSound sound = test::DecodeSound(r.job->FileName());
    EXPECT_NEAR(sound.Seconds(), stop, 1536.0 / sound.rate + 0.01);
    // Quarter second by quarter second: the pause left as a second and a half of silence
    // would empty several of them, though the average over the whole file stays well up.
    EXPECT_GT(test::LowestToneLevel(sound.samples, sound.rate, 440, 0.2, stop - 0.1), 0.05)
        << "no silent hole for the pause";
}

// MP3 beside the screen's pictures, both as long. (The test adds the streams in the order
// it reads them back; the recording's rule is tested with its preparation.)
TEST(AudioRecording, DesktopWithSoundHasMp3AndVideoOfEqualLength) {
    TonePlayer tone("speaker1", 440);
    ASSERT_TRUE(tone.Ok());
    ASSERT_TRUE(test::WaitForSound("speaker1.monitor"));
    TempDir dir;
    SoundRecording r =
        StartSound(dir, RecordMode::Desktop, {{AudioFlow::Render, "speaker1", 100, 0}});
    ASSERT_TRUE(r.audio);
    DesktopVideoOptions video;
    video.region = RegionRect{0, 0, 320, 240};
    std::string error;
    ASSERT_TRUE(AddDesktopVideoStream(*r.job, video, &error)) << error;
    ASSERT_TRUE(r.job->Start()) << r.job->LastError();
    SleepMs(2000);
    r.job->MarkStopped();
    r.job->Finish();
    const test::MediaSummary media = test::ReadMediaFile(r.job->FileName());
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 2u);
    EXPECT_EQ(media.streams[0].codec, "mp3");
    EXPECT_EQ(media.streams[1].codec, "h264");
    EXPECT_NEAR(media.streams[0].endSeconds, media.streams[1].endSeconds, 0.05);
}

// Flashes on the screen and beeps on a speaker at the same instants stay together in the
// file: each flash's picture and its beep are at most one picture period apart, once the
// time the flash itself came late to the screen and the time a busy machine kept the
// recording's threads waiting for a processor are allowed for.
TEST(AudioRecording, PicturesAndSoundStayInSync) {
    test::X11TestClient x;
    ASSERT_TRUE(x.Ok());
    const unsigned long background = x.ShowWindow(0, 0, 640, 480, 0x404040);
    TempDir dir;
    SoundRecording r =
        StartSound(dir, RecordMode::Desktop, {{AudioFlow::Render, "speaker1", 100, 0}});
    ASSERT_TRUE(r.audio);
    DesktopVideoOptions video;
    video.fps = 20;
    video.recordMouse = false;
    video.region = RegionRect{0, 0, 640, 480};
    std::string error;
    ASSERT_TRUE(AddDesktopVideoStream(*r.job, video, &error)) << error;
    ASSERT_TRUE(r.job->Start()) << r.job->LastError();
    SleepMs(500);
    // The recording's time of a steady-clock reading (there is no pause in this recording).
    const auto steadyBefore = std::chrono::steady_clock::now();
    const double recordedAt = Seconds(*r.job, r.job->ElapsedTicks());
    const auto steadyAfter = std::chrono::steady_clock::now();
    const auto steadyAt = steadyBefore + (steadyAfter - steadyBefore) / 2;
    auto recordingTime = [&](std::chrono::steady_clock::time_point t) {
        return recordedAt + std::chrono::duration<double>(t - steadyAt).count();
    };
    test::FlashBeepPlan plan;
    plan.x = 200;
    plan.y = 150;
    // Long enough for a capture thread that a busy machine holds back to see each flash.
    plan.lengthMs = 300;
    test::FlashBeepTimes times;
    ASSERT_TRUE(test::RunFlashBeep(x, plan, &times));
    SleepMs(1000);
    r.job->MarkStopped();
    r.job->Finish();
    x.Destroy(background);

    const std::vector<double> beeps =
        test::FindBeeps(test::DecodeSound(r.job->FileName()), plan.beepHz);
    const std::vector<double> flashes =
        test::FindFlashes(test::DecodePictures(r.job->FileName(), 200), plan.x + plan.size / 2,
                          plan.y + plan.size / 2);
    auto list = [](const std::vector<double>& times) {
        std::string text;
        for (double t : times) {
            text += ' ';
            text += std::to_string(t);
        }
        return text;
    };
    std::vector<double> due, drawn;
    for (size_t i = 0; i < times.due.size(); ++i) {
        due.push_back(recordingTime(times.due[i]));
        drawn.push_back(recordingTime(times.drawn[i]));
    }
    const std::string found = "beeps at" + list(beeps) + "; flashes at" + list(flashes) +
                              "; beeps due at" + list(due) + "; flashes drawn by" + list(drawn);
    ASSERT_EQ(beeps.size(), size_t(plan.count)) << found;
    ASSERT_EQ(flashes.size(), size_t(plan.count)) << found;
    ASSERT_EQ(times.due.size(), size_t(plan.count));
    std::string offsets, lateness;
    for (size_t i = 0; i < size_t(plan.count); ++i) {
        // The flash reached the screen between these two times after its beep was due.
        const double askedLate =
            std::chrono::duration<double>(times.asked[i] - times.due[i]).count();
        const double drawnLate =
            std::chrono::duration<double>(times.drawn[i] - times.due[i]).count();
        const double offset = flashes[i] - beeps[i];
        EXPECT_GE(offset, askedLate - 1.0 / video.fps) << "flash and beep " << i << "; " << found;
        EXPECT_LE(offset, drawnLate + 1.0 / video.fps + times.heldBack[i])
            << "flash and beep " << i << "; " << found;
        char text[64];
        std::snprintf(text, sizeof text, " %ld", std::lround(offset * 1000));
        offsets += text;
        std::snprintf(text, sizeof text, " %ld..%ld+%ld", std::lround(askedLate * 1000),
                      std::lround(drawnLate * 1000), std::lround(times.heldBack[i] * 1000));
        lateness += text;
    }
    RecordProperty("picture_minus_sound_ms", offsets);
    std::printf("picture minus sound, ms:%s; flash drawn late by, ms:%s\n", offsets.c_str(),
                lateness.c_str());
}

// The level of a tone in each channel of a recorded file, in dB of full scale.
std::string LevelsDb(const test::DecodedChannels& sound, double frequency, double from, double to) {
    std::string text;
    for (const std::vector<float>& c : sound.channels) {
        const double level = test::ToneLevelBetween(c, sound.rate, frequency, from, to);
        text += ' ';
        text += std::to_string(int(std::lround(20 * std::log10(std::max(level, 1e-6)))));
    }
    return text;
}

// The tone is in channel `toned` of the file and in no other: at least 40 dB below it
// everywhere else (a device remixed by the sound server spreads it at -21 dB and above).
void ExpectToneOnlyIn(const test::DecodedChannels& sound, double frequency, int toned, double from,
                      double to, const std::string& what) {
    ASSERT_LT(size_t(toned), sound.channels.size()) << what;
    const double level =
        test::ToneLevelBetween(sound.channels[size_t(toned)], sound.rate, frequency, from, to);
    // A tone of 0.5 comes out at 0.14 and above (mixed with another device, or six channels
    // folded into two); far less means a part of the recording lost it.
    EXPECT_GT(level, 0.1) << what << ": the tone in channel " << toned;
    for (size_t c = 0; c < sound.channels.size(); ++c) {
        if (int(c) == toned)
            continue;
        EXPECT_LT(test::ToneLevelBetween(sound.channels[c], sound.rate, frequency, from, to),
                  level / 100)
            << what << ": the tone leaks into channel " << c
            << "; levels in dB:" << LevelsDb(sound, frequency, from, to);
    }
}

// Records two seconds of the devices and decodes the file channel by channel.
test::DecodedChannels RecordChannels(RecordMode mode,
                                     const std::vector<AudioDeviceRequest>& devices) {
    TempDir dir;
    SoundRecording r = StartSound(dir, mode, devices);
    if (!r.audio)
        return {};
    EXPECT_TRUE(r.job->Start()) << r.job->LastError();
    SleepMs(2000);
    r.job->MarkStopped();
    r.job->Finish();
    return test::DecodeSoundChannels(r.job->FileName());
}

// A device is recorded in its own channels, and the file has no more than the widest device:
// speakers of one, two and six channels, in a sound recording (AC-3, up to six channels) and
// in a desktop recording (MP3, up to two). A tone on one channel of the speaker stays in the
// file's channel of the same place.
TEST(AudioRecording, TheFileHasTheDevicesChannelsAndEachChannelStaysInPlace) {
    struct Result {
        int channels;
        const char* layout;
        int tonedChannel;
    };
    struct Case {
        const char* name;
        const char* sinkArguments;  // for module-null-sink, besides the name
        uint32_t sourceChannels;    // what the monitor's channel map becomes
        uint64_t sourceMask;
        int tonedChannel;  // in the sink's own channel map
        Result ac3, mp3;
    };
    const Case cases[] = {
        {"mono", "channels=1", 1, 0x4, 0, {1, "mono", 0}, {1, "mono", 0}},
        {"stereo, tone on the left", "channels=2", 2, 0x3, 0, {2, "stereo", 0}, {2, "stereo", 0}},
        {"stereo, tone on the right", "channels=2", 2, 0x3, 1, {2, "stereo", 1}, {2, "stereo", 1}},
        // The server's own map for six channels: front left, front left of centre, front
        // centre, front right, front right of centre, rear centre. No table configuration has
        // it, so the device is read in the server's format.
        {"six channels, the server's map, tone front left",
         "channels=6",
         6,
         0x1C7,
         0,
         {6, "5.1(side)", 0},
         {2, "stereo", 0}},
        {"six channels as 5.1, tone front right",
         "channels=6 channel_map=front-left,front-right,rear-left,rear-right,front-center,lfe",
         6,
         0x3F,
         1,
         {6, "5.1(side)", 1},
         {2, "stereo", 1}},
    };
    std::string error;
    auto pulse = PulseConnection::Connect("orvane-test", &error);
    ASSERT_TRUE(pulse) << error;
    for (const Case& c : cases) {
        const std::string sink = "channels_test";
        test::SoundModule module("module-null-sink sink_name=" + sink + " " + c.sinkArguments);
        ASSERT_TRUE(module.Ok()) << c.name;
        PulseStreamFormat own;
        bool mapTold = false;
        ASSERT_TRUE(pulse->SourceFormat(sink + ".monitor", own, &mapTold)) << c.name;
        EXPECT_TRUE(mapTold) << c.name;
        EXPECT_EQ(own.channels, c.sourceChannels) << c.name;
        EXPECT_EQ(own.channelMask, c.sourceMask) << c.name;

        TonePlayer tone(sink, 440, 0.5, c.tonedChannel);
        ASSERT_TRUE(tone.Ok()) << c.name;
        ASSERT_TRUE(test::WaitForSound(sink + ".monitor")) << c.name;
        for (RecordMode mode : {RecordMode::Audio, RecordMode::Desktop}) {
            const Result& expected = mode == RecordMode::Audio ? c.ac3 : c.mp3;
            const std::string what =
                std::string(c.name) + (mode == RecordMode::Audio ? " (AC-3)" : " (MP3)");
            const test::DecodedChannels sound =
                RecordChannels(mode, {{AudioFlow::Render, sink, 100, 0}});
            EXPECT_EQ(int(sound.channels.size()), expected.channels) << what;
            EXPECT_EQ(sound.layout, expected.layout) << what;
            ExpectToneOnlyIn(sound, 440, expected.tonedChannel, 0.3, 1.9, what);
            std::printf("%s: %s, 440 Hz in dB:%s\n", what.c_str(), sound.layout.c_str(),
                        LevelsDb(sound, 440, 0.3, 1.9).c_str());
        }
    }
}

// A mono microphone mixed with a stereo speaker makes a stereo file: the speaker's left
// channel stays on the left, the microphone is heard on both sides (the mix halves both).
TEST(AudioRecording, AMonoMicrophoneWithAStereoSpeakerIsStereo) {
    test::SoundModule speakerSink("module-null-sink sink_name=stereo_speaker channels=2");
    test::SoundModule micFeed("module-null-sink sink_name=mono_feed channels=1");
    test::SoundModule mic(
        "module-virtual-source source_name=mono_mic master=mono_feed.monitor channels=1");
    ASSERT_TRUE(speakerSink.Ok() && micFeed.Ok() && mic.Ok());
    TonePlayer speaker("stereo_speaker", 440, 0.5, 0), voice("mono_feed", 1000);
    ASSERT_TRUE(speaker.Ok() && voice.Ok());
    ASSERT_TRUE(test::WaitForSound("stereo_speaker.monitor") && test::WaitForSound("mono_mic"));
    const test::DecodedChannels sound = RecordChannels(
        RecordMode::Audio,
        {{AudioFlow::Render, "stereo_speaker", 100, 0}, {AudioFlow::Capture, "mono_mic", 100, 1}});
    EXPECT_EQ(sound.layout, "stereo");
    ASSERT_EQ(sound.channels.size(), 2u);
    ExpectToneOnlyIn(sound, 440, 0, 0.3, 1.9, "the speaker");
    for (const std::vector<float>& side : sound.channels)
        EXPECT_GT(test::ToneLevelBetween(side, sound.rate, 1000, 0.3, 1.9), 0.1)
            << "the microphone on both sides; levels in dB:" << LevelsDb(sound, 1000, 0.3, 1.9);
}

TEST(AudioRecording, AMissingDeviceIsAClearError) {
    TempDir dir;
    std::string error;
    auto job = CCapture::Create(RecordMode::Audio, dir.Str(), SystemClock(), &error);
    ASSERT_TRUE(job);
    EXPECT_FALSE(AddAudioStream(*job, "ac3", 192000,
                                {{AudioFlow::Capture, "unplugged-mic", 100, 0}}, &error));
    EXPECT_NE(error.find("unplugged-mic"), std::string::npos) << error;
}

}  // namespace
}  // namespace orvane
