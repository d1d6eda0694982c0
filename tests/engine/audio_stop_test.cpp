// The end of a sound recording: the device is read in fragments, and the one under way when
// the recording stops still reaches the file.
#include <gtest/gtest.h>

#include <string>

#include "engine/sources/audio.h"
#include "engine/encoding/audio_format.h"
#include "engine/capture.h"
#include "platform/clock.h"
#include "platform/wait.h"
#include "tests/support/media_file.h"
#include "tests/support/sound_tools.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

// A tone that plays through the stop is in the file at full level up to the stop, for stops
// at different places within a fragment and within an encoder frame: the sound still waiting
// to be read at the stop is not replaced by silence, and a stop in the last few milliseconds
// of an AC-3 frame (its 32 ms, stepped through 3 ms at a time) is not cut short by the
// encoder's priming samples.
TEST(AudioStop, TheSoundUpToTheStopReachesTheFile) {
    test::TonePlayer speaker("speaker1", 440);
    ASSERT_TRUE(speaker.Ok());
    ASSERT_TRUE(test::WaitForSound("speaker1.monitor"));
    for (int run = 0; run < 11; ++run) {
        SCOPED_TRACE(run);
        test::TempDir dir;
        std::string error;
        auto job = CCapture::Create(RecordMode::Audio, dir.Str(), SystemClock(), &error);
        ASSERT_TRUE(job) << error;
        CAudio* audio = nullptr;
        ASSERT_TRUE(AddAudioStream(*job, "ac3", AudioBitRate("ac3", 50),
                                   {{AudioFlow::Render, "speaker1", 100, 0}}, &error, &audio))
            << error;
        ASSERT_TRUE(job->Start()) << job->LastError();
        // Stop at a different place within a fragment and a frame each time.
        SleepMs(1000 + 3 * run);
        job->MarkStopped();
        job->Finish();
        const double stop = double(job->Clock().StopTicks()) / job->Clock().Frequency();

        const test::DecodedSound sound = test::DecodeSound(job->FileName());
        ASSERT_GT(sound.rate, 0);
        ASSERT_GE(sound.Seconds(), stop - 0.001);
        const auto level = [&](double from, double to) {
            return test::ToneLevelBetween(sound.samples, sound.rate, 440, from, to);
        };
        const double steady = level(stop - 0.5, stop - 0.1);
        EXPECT_GT(steady, 0.2) << "the tone before the end";
        EXPECT_GT(level(stop - 0.025, stop - 0.005), 0.7 * steady)
            << "the last milliseconds before the stop";
    }
}

}  // namespace
}  // namespace orvane
