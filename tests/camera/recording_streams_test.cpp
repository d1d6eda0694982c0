// The streams a recording has in each mode, as the command line and the window prepare them:
// the sound first wherever there is sound, then the camera or the screen.
#include "camera/recording_streams.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/capture.h"
#include "platform/synthetic_camera_config.h"
#include "platform/wait.h"
#include "tests/support/media_file.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

// Each case makes a real recording and reads the codecs back from the finished file, so what is
// checked is the order in the container, not the order of the calls.
TEST(RecordingStreams, SoundIsTheFirstStreamInEveryModeThatHasIt) {
    // Set before any job exists; the name before the equals sign is the one the camera cases ask
    // for in cameraName.
    setenv(kSyntheticCamerasVariable, "Desk Cam=YUYV 320x240@15", 1);
    const AudioDeviceRequest speaker{AudioFlow::Render, "speaker1", 100, 0};
    const AudioDeviceRequest mic{AudioFlow::Capture, "mic1", 100, 1};
    struct Case {
        const char* name;
        RecordMode mode;
        std::vector<AudioDeviceRequest> sound;
        std::vector<std::string> codecs;  // the file's streams in order
    };
    // Two devices still give one sound stream: speaker and microphone together expect a single mp3
    // ahead of h264, and a single ac3 when only sound is recorded.
    const Case cases[] = {
        {"screen with a speaker", RecordMode::Desktop, {speaker}, {"mp3", "h264"}},
        {"screen with a speaker and a microphone",
         RecordMode::Desktop,
         {speaker, mic},
         {"mp3", "h264"}},
        {"screen alone", RecordMode::Desktop, {}, {"h264"}},
        {"camera with a microphone", RecordMode::Camera, {mic}, {"mp3", "h264"}},
        {"camera alone", RecordMode::Camera, {}, {"h264"}},
        {"sound", RecordMode::Audio, {speaker, mic}, {"ac3"}},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        std::string error;
        auto job = CCapture::Create(c.mode, dir.Str(), SystemClock(), &error);
        ASSERT_TRUE(job) << c.name << ": " << error;
        RecordingStreams streams;
        streams.mode = c.mode;
        streams.sound = c.sound;
        // Region and camera are filled in for every case; the mode decides which counts, so the
        // sound case still expects ac3 alone.
        streams.region = RegionRect{0, 0, 320, 240};
        streams.camera.cameraName = "Desk Cam";
        ASSERT_TRUE(AddRecordingStreams(*job, streams, &error)) << c.name << ": " << error;
        ASSERT_TRUE(job->Start()) << c.name << ": " << job->LastError();
        SleepMs(1000);
        // The file is read only after Finish, once the recording has ended.
        job->Finish();
        const test::MediaSummary media = test::ReadMediaFile(job->FileName());
        ASSERT_TRUE(media.opened) << c.name << ": " << media.error;
        std::vector<std::string> codecs;
        for (const test::StreamSummary& s : media.streams)
            codecs.push_back(s.codec);
        // Comparing whole lists catches a missing or extra stream as well as a wrong order.
        EXPECT_EQ(codecs, c.codecs) << c.name;
    }
    // The environment belongs to the whole process, so later tests would otherwise see this camera
    // too.
    unsetenv(kSyntheticCamerasVariable);
}

}  // namespace
}  // namespace orvane
