// Camera-mode recordings from synthetic cameras, read back as a player would: which camera
// pictures the file holds, when, for how long, and what happens when the camera stops, goes
// away or the recording pauses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavformat/avformat.h>
}

#include "camera/camera.h"
#include "camera/camera_mode.h"
#include "camera/camera_owner.h"
#include "engine/capture.h"
#include "engine/sources/test_pattern_video.h"
#include "engine/sources/tone_audio.h"
#include "platform/synthetic_camera.h"
#include "platform/synthetic_picture.h"
#include "tests/support/eventually.h"
#include "tests/support/media_file.h"
#include "tests/support/plug_back.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

// The file reader decodes the engine's test-pattern code; the cameras write the same code.
static_assert(kSyntheticCodeBits == kCodeBits && kSyntheticCodeBlock == kCodeBlock);

constexpr const char* kCameras = "YUYV Cam=YUYV 320x240@30;MJPEG Cam=MJPG 321x241@15";
constexpr int kQp = 23;

class CameraRecording : public testing::Test {
  protected:
    void SetUp() override { setenv(kSyntheticCamerasVariable, kCameras, 1); }
    void TearDown() override { unsetenv(kSyntheticCamerasVariable); }

    // Opens the camera as its window would and starts a camera-mode recording of it, with the
    // tone as sound (stream 0) when asked.
    void Start(const char* camera, bool mirror = false, bool sound = false) {
        owner_ = std::make_unique<CameraOwner>(camera);
        owner_->mirror = mirror;
        ASSERT_EQ(OpenCamera(*owner_), kCameraOk);
        std::string error;
        job_ = CCapture::Create(RecordMode::Camera, dir_.Str(), SystemClock(), &error);
        ASSERT_TRUE(job_) << error;
        if (sound) {
            ASSERT_TRUE(AddToneAudioStream(*job_, ToneOptions{"libmp3lame"}, &error)) << error;
        }
        ASSERT_TRUE(PrepareCameraMode(*job_, *owner_, kQp, &error)) << error;
        ASSERT_TRUE(job_->Start()) << job_->LastError();
    }

    SyntheticCamera& Device() {
        CCamera* camera = owner_->GetCamera();
        auto* device = static_cast<SyntheticCamera*>(camera->Device());
        camera->Release();
        return *device;
    }

    double Now() const { return double(job_->ElapsedTicks()) / job_->Clock().Frequency(); }

    // Waits until the camera has delivered `more` pictures from now on, however long a loaded
    // machine takes for them.
    bool WaitForPictures(uint64_t more) {
        const CameraPtr camera(owner_->GetCamera());
        const uint64_t from = camera->PicturesDelivered();
        return test::Eventually([&] { return camera->PicturesDelivered() >= from + more; });
    }

    // Wall-clock seconds, for bounds around the calls a test makes.
    static double Wall() {
        const Clock& wall = SystemClock();
        return double(wall.Now()) / wall.Frequency();
    }

    // Stops and finishes the file; returns the recorded time in seconds.
    double Stop() {
        job_->MarkStopped();
        job_->Finish();
        return double(job_->Clock().StopTicks()) / job_->Clock().Frequency();
    }

    test::TempDir dir_;
    std::unique_ptr<CameraOwner> owner_;
    std::unique_ptr<CCapture> job_;
};

// Where a stream ends by the file's own account (its start plus its track's duration).
double TrackEndSeconds(const std::string& path, int index) {
    const test::MediaSummary media = test::ReadMediaFile(path);
    return index < int(media.streams.size()) ? media.streams[size_t(index)].endSeconds : -1;
}

// Where the camera stream ends: its last packet lasts until the stop. A last picture stamped
// beyond the stop (stamps keep a frame interval from the one before, however late a picture
// came) keeps a duration of one time-base unit instead.
double ExpectedEnd(double recorded, double lastPicture) {
    return std::max(recorded, lastPicture);
}
constexpr double kRounding = 0.001;

bool Reddish(uint32_t rgb) {
    return (rgb >> 16) > 160 && (rgb & 0xFF) < 100;
}
bool Bluish(uint32_t rgb) {
    return (rgb & 0xFF) > 160 && (rgb >> 16) < 100;
}

struct RecordCase {
    const char* camera;
    bool mirror;
    int width, height;  // of the file: the camera's size rounded up to even
    int fps;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.camera << (c.mirror ? " mirrored" : "");
}

class CameraRecordingModes : public CameraRecording,
                             public testing::WithParamInterface<RecordCase> {};

// Every camera picture in the file shows the camera's counter in order, stamped on the
// camera's own timeline at its rate; the file lasts as long as the recording.
TEST_P(CameraRecordingModes, HoldsTheCameraPicturesInOrderAtTheCameraRate) {
    const RecordCase& c = GetParam();
    Start(c.camera, c.mirror);
    SleepMs(1500);
    const double recorded = Stop();
    const std::string file = job_->FileName();

    const test::MediaSummary media = test::ReadMediaFile(file);
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 1u);
    const test::StreamSummary& video = media.streams[0];
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(video.width, c.width);
    EXPECT_EQ(video.height, c.height);
    EXPECT_EQ(video.packets, int64_t(job_->Stream(0).packetsPushed));
    const double frame = 1.0 / c.fps;

    const std::vector<test::DecodedPicture> pictures = test::DecodePictures(file, 1000);
    ASSERT_GT(pictures.size(), 5u);
    EXPECT_NEAR(TrackEndSeconds(file, 0), ExpectedEnd(recorded, pictures.back().seconds),
                kRounding);
    EXPECT_EQ(int64_t(pictures.size()), video.packets);
    for (size_t i = 1; i < pictures.size(); ++i) {
        // Never closer than one frame interval (less the rounding of the time base).
        EXPECT_GT(pictures[i].seconds - pictures[i - 1].seconds, frame - 0.001) << i;
    }
    const test::DecodedPicture& last = pictures.back();
    const uint32_t left = last.Rgb(last.width / 4, last.height * 3 / 4);
    const uint32_t right = last.Rgb(last.width * 3 / 4, last.height * 3 / 4);
    EXPECT_TRUE(c.mirror ? Bluish(left) : Reddish(left)) << std::hex << left;
    EXPECT_TRUE(c.mirror ? Reddish(right) : Bluish(right)) << std::hex << right;
    if (c.mirror)
        return;  // the counter reads backwards in a mirror

    const std::vector<int64_t> numbers = test::ReadPatternNumbers(file);
    ASSERT_EQ(numbers.size(), pictures.size());
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_GT(numbers[i], numbers[i - 1]) << i;
    // The time between two pictures in the file is the time between them at the camera, give
    // or take how late the camera's pictures reached us.
    const double inFile = pictures.back().seconds - pictures.front().seconds;
    const double atCamera = double(numbers.back() - numbers.front()) / c.fps;
    EXPECT_NEAR(inFile, atCamera, 0.25);
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraRecordingModes,
                         testing::Values(RecordCase{"YUYV Cam", false, 320, 240, 30},
                                         RecordCase{"MJPEG Cam", false, 322, 242, 15},
                                         RecordCase{"YUYV Cam", true, 320, 240, 30}),
                         [](const testing::TestParamInfo<RecordCase>& info) {
                             return std::string(info.param.camera[0] == 'Y' ? "Yuyv" : "Mjpeg") +
                                    (info.param.mirror ? "Mirrored" : "");
                         });

// With sound beside the camera both streams last until the stop. (The order the streams are
// added in is the test's own here; the recording's rule is tested with its preparation.)
TEST_F(CameraRecording, SoundBesideTheCameraAndTheCameraBothLastUntilTheStop) {
    Start("YUYV Cam", false, /*sound=*/true);
    ASSERT_TRUE(WaitForPictures(8));
    const double recorded = Stop();
    const test::MediaSummary media = test::ReadMediaFile(job_->FileName());
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 2u);
    EXPECT_EQ(media.streams[0].codec, "mp3");
    EXPECT_EQ(media.streams[1].codec, "h264");
    EXPECT_GT(media.streams[1].packets, 5);
    EXPECT_NEAR(media.streams[0].endSeconds, recorded, 1152.0 / 48000);
    const std::vector<test::DecodedPicture> pictures = test::DecodePictures(job_->FileName(), 1000);
    ASSERT_FALSE(pictures.empty());
    EXPECT_NEAR(TrackEndSeconds(job_->FileName(), 1),
                ExpectedEnd(recorded, pictures.back().seconds), kRounding);
}

// The camera goes quiet midway: the recording goes on, and its last picture lasts until the
// stop.
TEST_F(CameraRecording, CameraThatStopsDeliveringStillGivesAFinishedFile) {
    Start("MJPEG Cam");
    SleepMs(700);
    Device().SetDelivering(false);
    const double quietFrom = Now();
    SleepMs(1000);
    const double recorded = Stop();

    const test::MediaSummary media = test::ReadMediaFile(job_->FileName());
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 1u);
    EXPECT_NEAR(TrackEndSeconds(job_->FileName(), 0), recorded, kRounding);
    const std::vector<test::DecodedPicture> pictures = test::DecodePictures(job_->FileName(), 1000);
    ASSERT_GT(pictures.size(), 2u);
    EXPECT_EQ(int64_t(pictures.size()), media.streams[0].packets);
    EXPECT_LT(pictures.back().seconds, quietFrom + 0.1);
    const std::vector<int64_t> numbers = test::ReadPatternNumbers(job_->FileName());
    ASSERT_EQ(numbers.size(), pictures.size());
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
}

// The camera's window closes its camera while a recording holds it: the recording keeps its
// own reference, gets no more pictures and still ends properly; the device is free at once.
// A camera closed on purpose is not one that went away: the recording goes on until stopped.
TEST_F(CameraRecording, RemovingTheCameraDuringARecordingDetachesCleanly) {
    Start("YUYV Cam");
    ASSERT_TRUE(WaitForPictures(8));
    owner_->Close();
    const double removedAt = Now();
    CameraOwner again("YUYV Cam");
    ASSERT_EQ(OpenCamera(again), kCameraOk) << "the device should be free";
    // The device goes on delivering, now to the new owner only.
    {
        const CameraPtr reopened(again.GetCamera());
        ASSERT_TRUE(test::Eventually([&] { return reopened->PicturesDelivered() > 8; }));
    }
    again.Close();
    EXPECT_EQ(job_->SelfStopCause(), CCapture::StopCause::None);
    const double recorded = Stop();
    const std::string file = job_->FileName();
    job_.reset();  // the recording lets go of the camera

    const test::MediaSummary media = test::ReadMediaFile(file);
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 1u);
    EXPECT_NEAR(TrackEndSeconds(file, 0), recorded, kRounding);
    const std::vector<test::DecodedPicture> pictures = test::DecodePictures(file, 1000);
    ASSERT_GT(pictures.size(), 5u);
    EXPECT_EQ(int64_t(pictures.size()), media.streams[0].packets);
    EXPECT_LT(pictures.back().seconds, removedAt + 0.1);
}

// The camera is unplugged midway: the recording gets no more pictures and stops by itself
// (its owner learns why and runs the stop), with a file that holds the camera's pictures up
// to the unplug and lasts until the stop. The camera coming back and being opened again (as
// its window retries) does not feed the recording: the new camera is another device.
TEST_F(CameraRecording, CameraUnpluggedMidwayStillGivesAFinishedFileUpToTheUnplug) {
    struct Case {
        const char* camera;
        const char* node;
    };
    for (const Case& c : {Case{"YUYV Cam", "synthetic:0"}, Case{"MJPEG Cam", "synthetic:1"}}) {
        SCOPED_TRACE(c.camera);
        const test::PlugBackAtEnd plugBack{c.node};
        Start(c.camera);
        CameraPtr camera(owner_->GetCamera());
        ASSERT_TRUE(test::Eventually([&] { return camera->PicturesDelivered() > 5; }));
        SetSyntheticCameraPlugged(c.node, false);
        ASSERT_TRUE(test::Eventually([&] { return camera->DeviceGone(); }));
        const double goneAt = Now();
        ASSERT_TRUE(test::Eventually([&] { return WaitOne(job_->SelfStopped(), 0); }))
            << "the job tells its owner that it stops";
        EXPECT_EQ(job_->SelfStopCause(), CCapture::StopCause::CameraLost);
        EXPECT_EQ(job_->SelfStopError(), std::string("the camera '") + c.camera + "' went away");
        SleepMs(300);
        SetSyntheticCameraPlugged(c.node, true);
        ASSERT_EQ(OpenCamera(*owner_), kCameraOk);
        CameraPtr again(owner_->GetCamera());
        ASSERT_TRUE(test::Eventually([&] { return again->PicturesDelivered() > 3; }));
        const double recorded = Stop();
        const std::string file = job_->FileName();
        job_.reset();

        const test::MediaSummary media = test::ReadMediaFile(file);
        ASSERT_TRUE(media.opened) << media.error;
        ASSERT_EQ(media.streams.size(), 1u);
        const std::vector<test::DecodedPicture> pictures = test::DecodePictures(file, 1000);
        ASSERT_GT(pictures.size(), 2u);
        EXPECT_EQ(int64_t(pictures.size()), media.streams[0].packets);
        EXPECT_LT(pictures.back().seconds, goneAt + 0.1);
        // How far the last picture reaches is the stop sequence's business (tested above with
        // a camera that goes quiet); here: past the unplug and not past the stop.
        const double end = TrackEndSeconds(file, 0);
        EXPECT_GT(end, goneAt);
        EXPECT_LE(end, recorded + kRounding);
        const std::vector<int64_t> numbers = test::ReadPatternNumbers(file);
        ASSERT_EQ(numbers.size(), pictures.size());
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        EXPECT_LE(uint64_t(pictures.size()), camera->PicturesDelivered());
    }
}

// No picture is taken while paused, and the time line goes on after the pause without a gap.
TEST_F(CameraRecording, PauseTakesNoPicturesAndLeavesNoGap) {
    // Wall-clock readings around the calls bound the pause the recording must leave out.
    const double startA = Wall();
    Start("YUYV Cam");
    ASSERT_TRUE(WaitForPictures(8));
    job_->Pause();
    const double pauseB = Wall();
    SleepMs(700);
    ASSERT_TRUE(WaitForPictures(15)) << "pictures the camera takes during the pause";
    const double resumeA = Wall();
    job_->Resume();
    ASSERT_TRUE(WaitForPictures(8));
    const double recorded = Stop();
    const double stopB = Wall();
    const double paused = resumeA - pauseB;
    EXPECT_LE(recorded, (stopB - startA) - paused) << "the pause is not part of the recording";

    const std::vector<test::DecodedPicture> pictures = test::DecodePictures(job_->FileName(), 1000);
    const std::vector<int64_t> numbers = test::ReadPatternNumbers(job_->FileName());
    ASSERT_EQ(numbers.size(), pictures.size());
    ASSERT_GT(pictures.size(), 5u);
    double longestStep = 0;
    int64_t largestJump = 0;
    for (size_t i = 1; i < pictures.size(); ++i) {
        longestStep = std::max(longestStep, pictures[i].seconds - pictures[i - 1].seconds);
        largestJump = std::max(largestJump, numbers[i] - numbers[i - 1]);
    }
    EXPECT_LT(longestStep, paused / 2) << "the pause left a gap";
    EXPECT_GE(largestJump, 15) << "pictures from the pause were recorded";
}

// Recording without a camera window: the camera chosen by position or name is opened for the
// recording alone and closed once the recording and the caller let go of it.
TEST_F(CameraRecording, HelperOpensTheChosenCameraForTheRecordingAlone) {
    struct Case {
        CameraModeOptions options;
        int width;  // of the file
    };
    Case cases[3];
    cases[0].options.cameraIndex = 1;
    cases[0].width = 322;
    cases[1].options.cameraIndex = 7;  // not in the list: the first camera
    cases[1].width = 320;
    cases[2].options.cameraName = "mjpeg cam";
    cases[2].width = 322;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        test::TempDir dir;
        std::string error;
        auto job = CCapture::Create(RecordMode::Camera, dir.Str(), SystemClock(), &error);
        ASSERT_TRUE(job) << error;
        CameraPtr camera;
        ASSERT_TRUE(AddCameraModeStream(*job, c.options, &error, &camera)) << error;
        ASSERT_TRUE(job->Start()) << job->LastError();
        SleepMs(400);
        job->MarkStopped();
        job->Finish();
        const std::string file = job->FileName();
        job.reset();
        EXPECT_GT(camera->PicturesDelivered(), 0u);
        const std::string name = camera->Device()->Name();
        camera.reset();
        CameraOwner again(name);
        EXPECT_EQ(OpenCamera(again), kCameraOk) << "the camera should be closed and free";

        const test::MediaSummary media = test::ReadMediaFile(file);
        ASSERT_TRUE(media.opened) << media.error;
        ASSERT_EQ(media.streams.size(), 1u);
        EXPECT_EQ(media.streams[0].width, c.width);
        EXPECT_GT(media.streams[0].packets, 0);
    }

    auto job = CCapture::Create(RecordMode::Camera, dir_.Str());
    ASSERT_TRUE(job);
    std::string error;
    CameraModeOptions nobody;
    nobody.cameraName = "Nobody";
    EXPECT_FALSE(AddCameraModeStream(*job, nobody, &error));
    EXPECT_NE(error.find("Nobody"), std::string::npos) << error;
    CameraOwner holder("YUYV Cam");
    ASSERT_EQ(OpenCamera(holder), kCameraOk);
    CameraModeOptions busy;
    busy.cameraName = "YUYV Cam";
    EXPECT_FALSE(AddCameraModeStream(*job, busy, &error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    EXPECT_EQ(job->StreamCount(), 0u);
}

}  // namespace
}  // namespace orvane
