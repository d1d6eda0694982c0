#include "engine/encoding/video_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/encoding/hw_frames.h"
#include "platform/log.h"
#include "tests/support/temp_dir.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace orvane {
namespace {

constexpr int kDevice = AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX;

TEST(ChoosePixelFormat, PrefersWhatTheCapturedPicturesReachWithoutConversion) {
    struct Case {
        const char* name;
        std::vector<HwConfigInfo> configs;
        std::vector<AVPixelFormat> formats;  // empty: the encoder publishes no list
        PixelFormatChoice expected;
    };
    const Case cases[] = {
        {"device configs NV12 and P010 of one type take the first config's format",
         {{kDevice, AV_PIX_FMT_NV12, AV_HWDEVICE_TYPE_VAAPI},
          {kDevice, AV_PIX_FMT_P010, AV_HWDEVICE_TYPE_VAAPI}},
         {AV_PIX_FMT_NV12, AV_PIX_FMT_P010},
         {AV_PIX_FMT_NV12, AV_HWDEVICE_TYPE_VAAPI}},
        {"no hardware, NV12 then YUV420P: the preferred YUV420P",
         {},
         {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P},
         {AV_PIX_FMT_YUV420P, AV_HWDEVICE_TYPE_NONE}},
        {"a BGR0 device config with BGRA in the list: BGRA counts as BGR0",
         {{kDevice, AV_PIX_FMT_BGR0, AV_HWDEVICE_TYPE_D3D11VA}},
         {AV_PIX_FMT_NV12, AV_PIX_FMT_BGRA},
         {AV_PIX_FMT_BGRA, AV_HWDEVICE_TYPE_D3D11VA}},
        {"no format list: YUV420P", {}, {}, {AV_PIX_FMT_YUV420P, AV_HWDEVICE_TYPE_NONE}},
        {"nothing preferred in the list: its first entry",
         {},
         {AV_PIX_FMT_NV12, AV_PIX_FMT_P010},
         {AV_PIX_FMT_NV12, AV_HWDEVICE_TYPE_NONE}},
        {"a frames-only config gives no device",
         {{AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX, AV_PIX_FMT_CUDA, AV_HWDEVICE_TYPE_CUDA}},
         {AV_PIX_FMT_YUV420P},
         {AV_PIX_FMT_YUV420P, AV_HWDEVICE_TYPE_NONE}},
    };
    for (const Case& c : cases) {
        std::vector<AVPixelFormat> list = c.formats;
        list.push_back(AV_PIX_FMT_NONE);
        const PixelFormatChoice got =
            ChoosePixelFormat(c.configs, c.formats.empty() ? nullptr : list.data());
        EXPECT_EQ(got.format, c.expected.format) << c.name;
        EXPECT_EQ(got.deviceType, c.expected.deviceType) << c.name;
    }
}

TEST(VideoQuality, TheSliderRunsFromTheCoarsestQuantiserDownToTheFinest) {
    // H.264 quantisers run from 0 (lossless) to 51 (coarsest): slider 1 is the coarsest,
    // slider 100 the finest, and values off the slider count as its ends.
    EXPECT_EQ(QpFromSlider(1), 51);
    EXPECT_EQ(QpFromSlider(100), 0);
    EXPECT_EQ(QpFromSlider(0), QpFromSlider(1));
    EXPECT_EQ(QpFromSlider(-20), QpFromSlider(1));
    EXPECT_EQ(QpFromSlider(101), QpFromSlider(100));
    EXPECT_EQ(QpFromSlider(150), QpFromSlider(100));
    // Every step of the slider makes the picture better or leaves it, never worse, and no
    // step skips more than one quantiser.
    for (int s = 2; s <= 100; ++s) {
        const int step = QpFromSlider(s - 1) - QpFromSlider(s);
        EXPECT_GE(step, 0) << "slider " << s;
        EXPECT_LE(step, 1) << "slider " << s;
    }
    // The middle of the slider is the middle of the scale.
    EXPECT_NEAR(QpFromSlider(50), 51 / 2, 1);
}

TEST(VideoQuality, TheOtherEncodersQualityScalesFollowTheQuantiser) {
    // The Windows media encoder's 1..100 quality: 1 at the coarsest quantiser, higher for
    // every finer one, and never outside 1..100.
    EXPECT_EQ(MfQualityFromQp(51), 1);
    EXPECT_EQ(MfQualityFromQp(0), 100);
    for (int qp = 1; qp <= 51; ++qp) {
        EXPECT_GT(MfQualityFromQp(qp - 1), MfQualityFromQp(qp)) << "qp " << qp;
        EXPECT_GE(MfQualityFromQp(qp), 1) << "qp " << qp;
        EXPECT_LE(MfQualityFromQp(qp), 100) << "qp " << qp;
    }
    // Quick Sync reads its quality on FFmpeg's lambda scale.
    for (int qp : {1, 26, 51})
        EXPECT_EQ(QsvGlobalQuality(qp), qp * FF_QP2LAMBDA) << "qp " << qp;
}

// x264's frame threads: one per processor, but only as many as the picture's size needs,
// since each holds a picture back from the file.
TEST(VideoQuality, X264TakesAThreadPerProcessorUpToWhatThePictureNeeds) {
    struct Case {
        int width, height;
        unsigned processors;
        int threads;
    } const cases[] = {
        {1920, 1080, 2, 2},   {1920, 1080, 15, 4}, {320, 240, 15, 4},
        {1920, 1088, 15, 8},  {2560, 1440, 15, 8}, {3840, 2160, 15, 15},
        {3840, 2160, 64, 16}, {1920, 1080, 0, 1},  {0, 0, 8, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X264FrameThreads(c.width, c.height, c.processors), c.threads)
            << c.width << "x" << c.height << " on " << c.processors;
    }
}

// The constant rate factor libx264 was opened with, read back from the encoder.
double OpenedCrf(int qp) {
    const auto x264 = VideoEncoderCandidates().last(1);
    EXPECT_STREQ(x264[0].name, "libx264");
    std::string why;
    CodecContextPtr c = OpenVideoEncoderFrom(x264, av_guess_format("mp4", nullptr, nullptr), qp,
                                             nullptr, 10, 320, 240, &why);
    EXPECT_TRUE(c) << why;
    if (!c)
        return -1;
    double crf = -1;
    EXPECT_GE(av_opt_get_double(c->priv_data, "crf", 0, &crf), 0);
    return crf;
}

TEST(VideoQuality, TheSoftwareEncoderIsNeverLossless) {
    // Slider 100 gives quantiser 0, which libx264 would take for lossless: files tens of
    // times larger than any recording needs. The encoder opens at 1 instead.
    EXPECT_EQ(OpenedCrf(QpFromSlider(100)), 1);
    EXPECT_EQ(OpenedCrf(QpFromSlider(1)), 51);
    EXPECT_EQ(OpenedCrf(QpFromSlider(50)), QpFromSlider(50));
    EXPECT_EQ(OpenedCrf(80), 51) << "beyond the scale's end";
}

TEST(VideoEncoderCandidates, AreTriedHardwareFirstWithTheSoftwareEncoderLast) {
    std::vector<std::string> names;
    for (const EncoderCandidate& c : VideoEncoderCandidates())
        names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"h264_qsv", "h264_mf", "h264_vaapi", "h264_nvenc",
                                               "libx264"}));
}

TEST(VideoEncoderCandidates, MediaFoundationTakesHalfTheFrameRateInBFrames) {
    const auto candidates = VideoEncoderCandidates();
    const auto mf =
        std::find_if(candidates.begin(), candidates.end(),
                     [](const EncoderCandidate& c) { return std::string(c.name) == "h264_mf"; });
    ASSERT_NE(mf, candidates.end());
    AVCodecContext* c = avcodec_alloc_context3(nullptr);
    for (auto [fps, bframes] : {std::pair{24, 12}, {1, 0}, {30, 15}}) {
        mf->apply(c, 26, fps);
        EXPECT_EQ(c->max_b_frames, bframes) << fps << " fps";
    }
    avcodec_free_context(&c);
}

TEST(OpenVideoEncoder, OpensOnThisMachineWithTheCommonSettings) {
    std::string why;
    const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
    BitRates rates{67108864, 0, 0};
    CodecContextPtr c = OpenVideoEncoder(mp4, 0, &rates, 24, 1365, 767, &why);
    ASSERT_TRUE(c) << why;
    EXPECT_EQ(c->width, 1366) << "odd sizes are rounded up to even";
    EXPECT_EQ(c->height, 768);
    EXPECT_EQ(c->time_base.num, kVideoTimeBase.num)
        << "the encoder reads stamps in the stream's units";
    EXPECT_EQ(c->time_base.den, kVideoTimeBase.den);
    EXPECT_EQ(c->framerate.num, 24);
    EXPECT_EQ(c->framerate.den, 1);
    EXPECT_EQ(c->gop_size, 192);
    EXPECT_EQ(c->max_b_frames, 0);
    EXPECT_EQ(c->bit_rate / 1000, 67108864 / 1000) << "libx264 keeps kbit/s";
    EXPECT_TRUE(c->flags & AV_CODEC_FLAG_GLOBAL_HEADER) << "MP4 wants global headers";

    CodecContextPtr one = OpenVideoEncoder(mp4, 26, nullptr, 1, 640, 480, &why);
    ASSERT_TRUE(one) << why;
    EXPECT_EQ(one->gop_size, 8);
}

TEST(OpenVideoEncoder, NamesEveryEncoderTriedWhenNoneOpens) {
    static constexpr EncoderCandidate kNone[] = {
        {"no_such_h264_encoder", [](AVCodecContext*, int, int) {}},
        // An absurd size that libx264 refuses.
        {"libx264", [](AVCodecContext* c, int, int) { c->width = 1 << 20; }},
    };
    std::string why;
    CodecContextPtr c = OpenVideoEncoderFrom(kNone, nullptr, 20, nullptr, 20, 640, 480, &why);
    EXPECT_FALSE(c);
    EXPECT_NE(why.find("no_such_h264_encoder: not in this FFmpeg"), std::string::npos) << why;
    EXPECT_NE(why.find("libx264: cannot open"), std::string::npos) << why;
}

// VA-API encoders take pictures only from a pool in the GPU's memory. Without a device (as on
// these machines) the set-up says which step failed, and the recorder goes on with the next
// encoder and says in the log why it passed VA-API over.
TEST(HardwareFrames, SetUpFailsCleanlyAndTheRecorderFallsBackWithTheReasonLogged) {
    const AVCodec* vaapi = avcodec_find_encoder_by_name("h264_vaapi");
    if (!vaapi)
        GTEST_SKIP() << "this FFmpeg has no h264_vaapi";
    AVBufferRef* probe = nullptr;
    if (av_hwdevice_ctx_create(&probe, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) >= 0) {
        av_buffer_unref(&probe);
        GTEST_SKIP() << "this machine has a VA-API device: the missing-device path cannot be shown";
    }
    EXPECT_TRUE(IsHardwareFormat(AV_PIX_FMT_VAAPI));
    EXPECT_FALSE(IsHardwareFormat(AV_PIX_FMT_NV12));

    const HwConfigInfo framesOnly{AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX, AV_PIX_FMT_VAAPI,
                                  AV_HWDEVICE_TYPE_VAAPI};
    struct Case {
        const char* name;
        std::vector<HwConfigInfo> configs;
        AVPixelFormat memoryFormat;
        const char* why;
    };
    const Case cases[] = {
        {"no format to upload from", {framesOnly}, AV_PIX_FMT_NONE, "takes only pictures in GPU"},
        {"no frames configuration",
         {{AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX, AV_PIX_FMT_VAAPI, AV_HWDEVICE_TYPE_VAAPI}},
         AV_PIX_FMT_NV12,
         "no frames configuration for vaapi"},
        {"no device", {framesOnly}, AV_PIX_FMT_NV12, "no vaapi device ("},
    };
    for (const Case& c : cases) {
        CodecContextPtr codec(avcodec_alloc_context3(vaapi));
        codec->width = 640;
        codec->height = 480;
        std::string why;
        EXPECT_FALSE(
            AttachHardwareFrames(codec.get(), c.configs, AV_PIX_FMT_VAAPI, c.memoryFormat, &why))
            << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(codec->hw_frames_ctx, nullptr) << c.name;
    }

    // The whole table, as a recording opens it: VA-API is passed over, the software encoder
    // opens and takes its pictures in main memory as they are.
    test::TempDir dir;
    const std::string logPath = dir.Str() + "/log";
    ASSERT_TRUE(LogToFile(logPath));
    std::string why;
    const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
    CodecContextPtr opened = OpenVideoEncoder(mp4, 23, nullptr, 30, 640, 480, &why);
    StopLogging();
    ASSERT_TRUE(opened) << why;
    EXPECT_STREQ(opened->codec->name, "libx264");
    EXPECT_EQ(opened->hw_frames_ctx, nullptr);
    EXPECT_EQ(MemoryFormatOf(opened.get()), opened->pix_fmt);
    std::ifstream in(logPath);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(log.find("video encoder: libx264 (passed over:"), std::string::npos) << log;
    EXPECT_NE(log.find("h264_vaapi: no vaapi device ("), std::string::npos) << log;
}

}  // namespace
}  // namespace orvane
