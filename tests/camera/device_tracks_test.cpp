// A sound track per recorded device beside the mix, in every mode: a speaker playing 440 Hz
// and a microphone playing 1 kHz give the mix with both tones (played by default) and two
// tracks named after their devices, each with its own tone only, starting their tones at the
// same instants as the mix and ending with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "camera/recording_streams.h"
#include "engine/capture.h"
#include "platform/synthetic_camera_config.h"
#include "platform/wait.h"
#include "tests/support/media_file.h"
#include "tests/support/sound_tools.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

constexpr double kSpeakerHz = 440, kMicHz = 1000;
// One sound frame of the mix (MP3's 1152 samples at 48 kHz) and a little for the decoders'
// windows: how far apart the same instant may be in two tracks.
constexpr double kSyncTolerance = 0.03;

// When `frequency` first sounds after `from` seconds: the start of the first 20 ms window
// that holds it at a clear level; -1 when it never does.
double Onset(const test::DecodedSound& sound, double frequency, double from) {
    const size_t window = size_t(sound.rate / 50), step = window / 4;
    const std::span<const float> all(sound.samples);
    for (size_t i = size_t(from * sound.rate); i + window <= all.size(); i += step) {
        if (test::ToneLevel(all.subspan(i, window), sound.rate, frequency) > 0.08)
            return double(i) / sound.rate;
    }
    return -1;
}

struct Expected {
    const char* name;
    RecordMode mode;
    bool separate;
    bool pause;                       // paused once after both tones began
    std::vector<std::string> codecs;  // the file's streams in order
};

TEST(DeviceTracks, EachDeviceHasItsOwnNamedTrackInSyncWithTheMix) {
    setenv(kSyntheticCamerasVariable, "Desk Cam=YUYV 320x240@15", 1);
    test::TonePlayer speakerTone("speaker1", kSpeakerHz), micTone("micfeed", kMicHz);
    ASSERT_TRUE(speakerTone.Ok() && micTone.Ok());
    ASSERT_TRUE(test::WaitForSound("speaker1.monitor") && test::WaitForSound("mic1"));
    const std::vector<AudioDeviceRequest> sound = {
        {AudioFlow::Render, "speaker1", 100, 0, "Speaker 1"},
        {AudioFlow::Capture, "mic1", 100, 1, "Microphone 1"}};
    const Expected cases[] = {
        {"screen", RecordMode::Desktop, true, false, {"mp3", "h264", "aac", "aac"}},
        {"camera, paused", RecordMode::Camera, true, true, {"mp3", "h264", "aac", "aac"}},
        {"sound alone, paused", RecordMode::Audio, true, true, {"ac3", "aac", "aac"}},
        {"sound alone, mixed track only", RecordMode::Audio, false, false, {"ac3"}},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.name);
        speakerTone.SetAudible(false);
        micTone.SetAudible(false);
        test::TempDir dir;
        std::string error;
        auto job = CCapture::Create(c.mode, dir.Str(), SystemClock(), &error);
        ASSERT_TRUE(job) << error;
        RecordingStreams streams;
        streams.mode = c.mode;
        streams.sound = sound;
        streams.separateTracks = c.separate;
        streams.region = RegionRect{0, 0, 320, 240};
        streams.camera.cameraName = "Desk Cam";
        ASSERT_TRUE(AddRecordingStreams(*job, streams, &error)) << error;
        ASSERT_TRUE(job->Start()) << job->LastError();
        SleepMs(1000);
        speakerTone.SetAudible(true);
        SleepMs(600);
        micTone.SetAudible(true);
        SleepMs(600);
        if (c.pause) {
            job->Pause();
            SleepMs(800);
            job->Resume();
        }
        SleepMs(800);
        job->MarkStopped();
        job->Finish();
        ASSERT_TRUE(job->FinishedStandard()) << job->LastError();

        const std::string file = job->FileName();
        const test::MediaSummary media = test::ReadMediaFile(file);
        ASSERT_TRUE(media.opened) << media.error;
        std::vector<std::string> codecs;
        for (const test::StreamSummary& s : media.streams)
            codecs.push_back(s.codec);
        ASSERT_EQ(codecs, c.codecs);

        const test::DecodedSound mix = test::DecodeSound(file, 0);
        ASSERT_GT(mix.rate, 0);
        const double speakerAt = Onset(mix, kSpeakerHz, 0.3);
        const double micAt = Onset(mix, kMicHz, 0.3);
        EXPECT_GT(speakerAt, 0.8) << "the speaker was silent for the first second";
        EXPECT_GT(micAt, speakerAt + 0.4) << "the microphone began 0.6 s after the speaker";
        if (!c.separate)
            continue;
        EXPECT_TRUE(media.streams[0].isDefault) << "players play the mix";
        const size_t first = media.streams.size() - 2;
        double lastEnd = 0;  // of the mix and the picture
        for (size_t i = 0; i < first; ++i)
            lastEnd = std::max(lastEnd, media.streams[i].endSeconds);
        EXPECT_NEAR(media.durationSeconds, lastEnd, kSyncTolerance)
            << "the files list and players show the recording's length; the tracks add none";

        struct Track {
            const char* title;
            double tone, otherTone, onset;
        };
        const Track tracks[] = {{"Speaker 1", kSpeakerHz, kMicHz, speakerAt},
                                {"Microphone 1", kMicHz, kSpeakerHz, micAt}};
        for (size_t t = 0; t < 2; ++t) {
            const Track& expected = tracks[t];
            SCOPED_TRACE(expected.title);
            const test::StreamSummary& s = media.streams[first + t];
            // (FFmpeg 5.1 keeps a track's title out of an MP4; its handler name is what
            // players and editors show of it.)
            EXPECT_EQ(s.handlerName, expected.title);
            EXPECT_FALSE(s.isDefault);
            EXPECT_NEAR(s.startSeconds, media.streams[0].startSeconds, kSyncTolerance);
            EXPECT_NEAR(s.endSeconds, media.streams[0].endSeconds, kSyncTolerance)
                << "the tracks end with the mix";

            const test::DecodedSound own = test::DecodeSound(file, int(first + t));
            ASSERT_GT(own.rate, 0);
            EXPECT_NEAR(own.Seconds(), mix.Seconds(), kSyncTolerance);
            EXPECT_NEAR(Onset(own, expected.tone, 0.3), expected.onset, kSyncTolerance)
                << "the device's tone starts where it starts in the mix";
            EXPECT_GT(test::ToneLevelBetween(own.samples, own.rate, expected.tone, 2.0, 2.8), 0.2);
            EXPECT_LT(test::LongestQuiet(own.samples, own.rate, expected.onset + 0.1,
                                         own.Seconds() - 0.1),
                      0.1)
                << "the track has no gap, across the pause too: a lost pause boundary or a lost "
                   "stretch of sound is longer than this. (Placing the device again at the resume "
                   "may leave a few milliseconds, and a machine busy with other tests, or a "
                   "sanitizer build, holds the tone's own player back by tens of them.)";
            EXPECT_LT(test::ToneLevelBetween(own.samples, own.rate, expected.otherTone, 0.3, 2.8),
                      0.005)
                << "the other device's tone stays out";
        }
        // The mix holds both, as before.
        EXPECT_GT(test::ToneLevelBetween(mix.samples, mix.rate, kSpeakerHz, 2.0, 2.8), 0.1);
        EXPECT_GT(test::ToneLevelBetween(mix.samples, mix.rate, kMicHz, 2.0, 2.8), 0.1);
    }
    unsetenv(kSyntheticCamerasVariable);
}

}  // namespace
}  // namespace orvane
