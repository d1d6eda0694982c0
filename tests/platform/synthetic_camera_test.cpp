// The synthetic cameras: listed only when asked for, as configured, and streaming the moving
// test picture in the modes they advertise, one user at a time, like a V4L2 device.
#include "platform/synthetic_camera.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/camera_device_list.h"
#include "platform/clock.h"
#include "platform/synthetic_picture.h"
#include "tests/support/eventually.h"

namespace orvane {
namespace {

// Reads the picture number from a luma plane; `white` is the level of a 1 bit.
int64_t ReadNumber(const uint8_t* luma, int pixelStep, int stride, int threshold) {
    int64_t number = 0;
    for (int bit = 0; bit < kSyntheticCodeBits; ++bit) {
        const int x = bit * kSyntheticCodeBlock + kSyntheticCodeBlock / 2,
                  y = kSyntheticCodeBlock / 2;
        number = (number << 1) | (luma[y * stride + x * pixelStep] > threshold ? 1 : 0);
    }
    return number;
}

// Decodes every sample as it arrives and keeps what it shows.
class PictureSink final : public CameraSampleSink {
  public:
    explicit PictureSink(const CameraFormat& format) : format_(format) {
        if (format.fourcc == kFourCcMjpg) {
            const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
            decoder_ = avcodec_alloc_context3(codec);
            avcodec_open2(decoder_, codec, nullptr);
            frame_ = av_frame_alloc();
            packet_ = av_packet_alloc();
        }
    }
    ~PictureSink() {
        avcodec_free_context(&decoder_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
    }

    void OnSample(const uint8_t* data, size_t length) override {
        std::lock_guard<std::mutex> lock(lock_);
        if (!decoder_) {
            const int stride = format_.bytesPerLine;
            sizesRight_ = sizesRight_ && length == size_t(stride) * format_.height;
            numbers_.push_back(ReadNumber(data, 2, stride, 128));
            return;
        }
        packet_->data = const_cast<uint8_t*>(data);
        packet_->size = int(length);
        if (avcodec_send_packet(decoder_, packet_) < 0 ||
            avcodec_receive_frame(decoder_, frame_) < 0) {
            sizesRight_ = false;
            return;
        }
        sizesRight_ =
            sizesRight_ && frame_->width == format_.width && frame_->height == format_.height;
        numbers_.push_back(ReadNumber(frame_->data[0], 1, frame_->linesize[0], 128));
        av_frame_unref(frame_);
    }

    void OnStreamLost() override {
        std::lock_guard<std::mutex> lock(lock_);
        ++losses_;
        lostAfter_ = numbers_.size();
    }

    std::vector<int64_t> Numbers() {
        std::lock_guard<std::mutex> lock(lock_);
        return numbers_;
    }
    // How often the stream was lost, and how many pictures had come by then.
    int Losses() {
        std::lock_guard<std::mutex> lock(lock_);
        return losses_;
    }
    size_t LostAfter() {
        std::lock_guard<std::mutex> lock(lock_);
        return lostAfter_;
    }
    bool SizesRight() {
        std::lock_guard<std::mutex> lock(lock_);
        return sizesRight_;
    }

  private:
    const CameraFormat format_;
    AVCodecContext* decoder_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::mutex lock_;
    std::vector<int64_t> numbers_;
    bool sizesRight_ = true;
    int losses_ = 0;
    size_t lostAfter_ = 0;
};

SyntheticCameraConfig Config(const char* text) {
    return ParseSyntheticCameras(text).at(0);
}

std::vector<std::string> SyntheticNames() {
    std::vector<std::string> names;
    for (const CameraDeviceInfo& info : ListCameraDevices()) {
        if (info.synthetic)
            names.push_back(info.name);
    }
    return names;
}

TEST(SyntheticCamera, ListedOnlyWhenTheEnvironmentAsksAsConfigured) {
    unsetenv(kSyntheticCamerasVariable);
    EXPECT_TRUE(SyntheticNames().empty());

    setenv(kSyntheticCamerasVariable, "1", 1);
    EXPECT_EQ(SyntheticNames(), (std::vector<std::string>{"Orvane Synthetic Camera",
                                                          "Orvane Synthetic MJPEG Camera"}));

    setenv(kSyntheticCamerasVariable,
           "Desk=YUYV 640x480@30, MJPG 1280x720@15 ;Broken=YUYV 640;Old=NV12 320x240@25", 1);
    EXPECT_EQ(SyntheticNames(), (std::vector<std::string>{"Desk", "Old"}));
    const std::vector<SyntheticCameraConfig> cameras =
        ParseSyntheticCameras(std::getenv(kSyntheticCamerasVariable));
    ASSERT_EQ(cameras.size(), 2u);
    ASSERT_EQ(cameras[0].formats.size(), 2u);
    EXPECT_EQ(cameras[0].formats[1].fourcc, kFourCcMjpg);
    EXPECT_EQ(cameras[0].formats[1].width, 1280);
    EXPECT_EQ(cameras[0].formats[1].interval100ns, 666666);
    EXPECT_EQ(FourCcText(cameras[1].formats[0].fourcc), "NV12");
    unsetenv(kSyntheticCamerasVariable);
}

// Each mode streams pictures of its size, numbered in order, never faster than its rate.
TEST(SyntheticCamera, StreamsNumberedPicturesOfTheModeAtItsRate) {
    SyntheticCamera camera(Config("Cam=YUYV 320x240@30,MJPG 321x241@15"), "synthetic:test");
    std::vector<CameraFormat> modes;
    ASSERT_EQ(camera.Capabilities(&modes), kCameraOk);
    ASSERT_EQ(modes.size(), 2u);
    for (const CameraFormat& mode : modes) {
        SCOPED_TRACE(FourCcText(mode.fourcc));
        ASSERT_EQ(camera.SetFormat(mode), kCameraOk);
        CameraFormat current;
        ASSERT_EQ(camera.CurrentFormat(&current), kCameraOk);
        PictureSink sink(current);
        const int64_t began = SystemClock().Now();
        ASSERT_EQ(camera.StartStreaming(sink), kCameraOk);
        SleepMs(600);
        camera.StopStreaming();
        const double seconds = double(SystemClock().Now() - began) / SystemClock().Frequency();

        const std::vector<int64_t> numbers = sink.Numbers();
        EXPECT_TRUE(sink.SizesRight());
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(numbers.size(), camera.SamplesDelivered());
        EXPECT_LE(double(numbers.size()), seconds * 10'000'000 / double(mode.interval100ns) + 1);
        for (size_t i = 1; i < numbers.size(); ++i)
            EXPECT_GT(numbers[i], numbers[i - 1]) << i;
    }
}

// One streaming user at a time per node, as V4L2 answers EBUSY; pictures stop while the camera
// is told not to deliver.
TEST(SyntheticCamera, BusyWhileAnotherStreamsAndSilentWhenToldToStop) {
    const SyntheticCameraConfig config = Config("Cam=YUYV 320x240@30");
    SyntheticCamera first(config, "synthetic:busy");
    SyntheticCamera second(config, "synthetic:busy");
    CameraFormat mode;
    ASSERT_EQ(first.CurrentFormat(&mode), kCameraOk);
    PictureSink sink1(mode), sink2(mode);
    ASSERT_EQ(first.StartStreaming(sink1), kCameraOk);
    EXPECT_EQ(second.StartStreaming(sink2), kCameraCannotCue);
    EXPECT_EQ(second.SetFormat(config.formats[0]), kCameraCannotCue);

    ASSERT_TRUE(test::Eventually([&] { return first.SamplesDelivered() > 3; }));
    first.SetDelivering(false);
    // A picture being made when the switch came may still arrive, and nothing after it.
    const uint64_t delivered = first.SamplesDelivered();
    SleepMs(300);
    EXPECT_LE(first.SamplesDelivered(), delivered + 1);
    // The stream was alive all along: told to deliver again, it does.
    first.SetDelivering(true);
    EXPECT_TRUE(test::Eventually([&] { return first.SamplesDelivered() > delivered + 3; }));

    first.StopStreaming();
    EXPECT_EQ(second.StartStreaming(sink2), kCameraOk);
    second.StopStreaming();
}

using test::Eventually;

// Unplugged while streaming, a camera behaves as a removed V4L2 device: its stream ends and
// says so, the object it was opened as fails from then on, opening the node fails until it is
// plugged in again, and then the node is a new device that nobody holds.
TEST(SyntheticCamera, UnpluggedWhileStreamingEndsItsStreamAndComesBackAsANewDevice) {
    const SyntheticCameraConfig config = Config("Cam=YUYV 320x240@30");
    const CameraDeviceInfo info{config.name, "synthetic:unplug", config};
    int32_t result = kCameraFailed;
    std::unique_ptr<CameraDevice> first = OpenCameraDevice(info, &result);
    ASSERT_TRUE(first);
    EXPECT_EQ(result, kCameraOk);
    CameraFormat mode;
    ASSERT_EQ(first->CurrentFormat(&mode), kCameraOk);
    PictureSink sink1(mode);
    ASSERT_EQ(first->StartStreaming(sink1), kCameraOk);
    ASSERT_TRUE(Eventually([&] { return sink1.Numbers().size() > 3; }));
    EXPECT_EQ(sink1.Losses(), 0);

    SetSyntheticCameraPlugged(info.node, false);
    EXPECT_FALSE(SyntheticCameraPlugged(info.node));
    ASSERT_TRUE(Eventually([&] { return sink1.Losses() > 0; }));
    SleepMs(200);  // long enough for several more pictures, had the stream gone on
    EXPECT_EQ(sink1.Losses(), 1);
    EXPECT_EQ(sink1.Numbers().size(), sink1.LostAfter()) << "a picture after the loss";
    EXPECT_FALSE(first->Probe());
    std::vector<CameraFormat> modes;
    EXPECT_EQ(first->Capabilities(&modes), CameraErrorResult(ENODEV));
    int32_t brightness = 0;
    EXPECT_FALSE(first->GetControl(V4L2_CID_BRIGHTNESS, &brightness));
    EXPECT_FALSE(OpenCameraDevice(info, &result));
    EXPECT_EQ(result, CameraErrorResult(ENOENT));
    SyntheticCamera whileAway(config, info.node);
    EXPECT_FALSE(whileAway.Probe());

    SetSyntheticCameraPlugged(info.node, true);
    EXPECT_FALSE(first->Probe()) << "the old object stays gone";
    std::unique_ptr<CameraDevice> second = OpenCameraDevice(info, &result);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->Probe());
    // The lost stream's claim went with the device: the node is free before the old object
    // is stopped, and stopping it later leaves the new user's claim alone.
    EXPECT_EQ(second->SetFormat(config.formats[0]), kCameraOk);
    PictureSink sink2(mode);
    ASSERT_EQ(second->StartStreaming(sink2), kCameraOk);
    first->StopStreaming();
    EXPECT_EQ(first->StartStreaming(sink1), CameraErrorResult(ENODEV));
    SyntheticCamera third(config, info.node);
    PictureSink sink3(mode);
    EXPECT_EQ(third.StartStreaming(sink3), kCameraCannotCue);
    ASSERT_TRUE(Eventually([&] { return sink2.Numbers().size() > 3; }));
    second->StopStreaming();
    EXPECT_EQ(sink2.Losses(), 0) << "a stop that was asked for is no loss";
    EXPECT_EQ(sink1.Losses(), 1);
}

TEST(SyntheticCamera, ControlsAreListedAndClampedToTheirRange) {
    SyntheticCamera camera(Config("Cam=YUYV 320x240@30"), "synthetic:controls");
    const std::vector<CameraControl> controls = camera.Controls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].name, "Brightness");
    EXPECT_EQ(controls[0].maximum, 255);
    EXPECT_EQ(controls[0].value, controls[0].defaultValue);
    int32_t value = 0;
    EXPECT_TRUE(camera.SetControl(V4L2_CID_BRIGHTNESS, 300));
    EXPECT_TRUE(camera.GetControl(V4L2_CID_BRIGHTNESS, &value));
    EXPECT_EQ(value, 255);
    EXPECT_FALSE(camera.SetControl(V4L2_CID_HUE, 3));
}

}  // namespace
}  // namespace orvane
