// The screen's encoder: libx264 driven through its own library, told which 16 × 16 blocks of
// each picture stayed the same. A wrong hint would leave a block showing what it showed
// before; these tests decode what was encoded and look for that.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/sources/changed_blocks.h"
#include "engine/ffmpeg_ptr.h"
#include "engine/encoding/screen_convert.h"
#include "engine/encoding/video_encoder.h"

namespace orvane {
namespace {

constexpr int kWidth = 640, kHeight = 360, kPictures = 40;

// A desktop of the kind a screen recording shows: flat panels, and lines of small
// high-contrast marks standing for text.
void DrawDesktop(std::vector<uint8_t>& bgra) {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &bgra[(size_t(y) * kWidth + x) * 4];
            const bool panel = x > 40 && x < 600 && y > 30 && y < 330;
            uint8_t v = panel ? 245 : 90;
            if (panel && (y % 20) > 6 && (y % 20) < 17 && ((x * 7 + y * 3) % 23) < 9)
                v = 30;
            p[0] = v, p[1] = uint8_t(panel ? v : 120), p[2] = uint8_t(panel ? v : 60), p[3] = 255;
        }
    }
}

void FillRect(std::vector<uint8_t>& bgra, const ScreenRect& r, uint8_t b, uint8_t g, uint8_t red) {
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            uint8_t* p = &bgra[(size_t(y) * kWidth + x) * 4];
            p[0] = b, p[1] = g, p[2] = red, p[3] = 255;
        }
    }
}

// Picture `i` of the scene, and the rectangles where it differs from picture `i - 1`: a
// pointer moving, a mark typed every third picture, and at picture 20 a window opening.
struct Scene {
    std::vector<uint8_t> background = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
    std::vector<uint8_t> screen;
    ScreenRect pointer;

    Scene() {
        DrawDesktop(background);
        screen = background;
    }

    std::vector<ScreenRect> Step(int i) {
        std::vector<ScreenRect> changed;
        if (i % 3 == 0) {
            const ScreenRect glyph{60 + (i / 3) * 11, 48, 8, 14};
            FillRect(background, glyph, 20, 20, 160);
            changed.push_back(glyph);
        }
        if (i == 20) {
            const ScreenRect window{300, 150, 200, 120};
            FillRect(background, window, 200, 120, 40);
            changed.push_back(window);
        }
        const ScreenRect old = pointer;
        pointer = {100 + i * 9, 80 + i * 5, 12, 19};
        screen = background;
        FillRect(screen, pointer, 255, 255, 255);
        FillRect(screen, {pointer.x + 2, pointer.y + 2, 8, 15}, 0, 0, 0);
        changed.push_back(old);
        changed.push_back(pointer);
        return changed;
    }
};

enum class Hints { None, Exact, MissingPointer };

// Luma of every picture as decoded, and as drawn.
struct Encoded {
    std::vector<std::vector<uint8_t>> decoded, drawn;
    int smallPictures = 0;
    int64_t bytes = 0;
};

std::vector<uint8_t> Luma(const AVFrame& f) {
    std::vector<uint8_t> y(size_t(kWidth) * kHeight);
    for (int row = 0; row < kHeight; ++row)
        std::copy_n(f.data[0] + row * f.linesize[0], kWidth, &y[size_t(row) * kWidth]);
    return y;
}

Encoded EncodeScene(Hints hints) {
    Encoded result;
    const auto x264 = VideoEncoderCandidates().last(1);
    std::string why;
    PictureEncoderSet set = OpenPictureEncoderFrom(x264, av_guess_format("mp4", nullptr, nullptr),
                                                   23, nullptr, 30, kWidth, kHeight, &why);
    EXPECT_TRUE(set) << why;
    if (!set)
        return result;
    EXPECT_FALSE(avcodec_is_open(set.context.get())) << "driven through x264's own library";
    EXPECT_GT(set.context->extradata_size, 0) << "an MP4 keeps the headers once";

    const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
    CodecContextPtr decoder(avcodec_alloc_context3(h264));
    decoder->extradata = static_cast<uint8_t*>(
        av_mallocz(size_t(set.context->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy_n(set.context->extradata, set.context->extradata_size, decoder->extradata);
    decoder->extradata_size = set.context->extradata_size;
    decoder->thread_count = 1;
    EXPECT_EQ(avcodec_open2(decoder.get(), h264, nullptr), 0);

    FramePtr picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = kWidth;
    picture->height = kHeight;
    EXPECT_GE(av_frame_get_buffer(picture.get(), 0), 0);
    FramePtr decoded(av_frame_alloc());
    AVPacket* packet = av_packet_alloc();
    auto decodeReady = [&] {
        for (;;) {
            const int rc = set.encoder->Receive(packet);
            if (rc < 0) {
                EXPECT_TRUE(rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) << AvErrorText(rc);
                return;
            }
            result.bytes += packet->size;
            EXPECT_EQ(avcodec_send_packet(decoder.get(), packet), 0);
            av_packet_unref(packet);
            while (avcodec_receive_frame(decoder.get(), decoded.get()) == 0)
                result.decoded.push_back(Luma(*decoded));
        }
    };

    Scene scene;
    ChangedBlocks changed;
    changed.Reset(kWidth, kHeight);
    for (int i = 0; i < kPictures; ++i) {
        const std::vector<ScreenRect> rects = scene.Step(i);
        ConvertRectToI420(scene.screen.data(), kWidth * 4, kWidth, kHeight, {0, 0, kWidth, kHeight},
                          *picture);
        for (size_t r = 0; r < rects.size(); ++r) {
            const bool pointerRect = r + 2 >= rects.size();
            if (!(hints == Hints::MissingPointer && pointerRect))
                changed.Mark(rects[r]);
        }
        if (i > 0 && changed.Small())
            ++result.smallPictures;
        picture->pts = i * 3000;
        EXPECT_EQ(set.encoder->Send(picture.get(), hints == Hints::None ? nullptr : &changed), 0);
        changed.Clear();
        result.drawn.push_back(Luma(*picture));
        decodeReady();
    }
    EXPECT_EQ(set.encoder->Send(nullptr, nullptr), 0);
    decodeReady();
    avcodec_send_packet(decoder.get(), nullptr);
    while (avcodec_receive_frame(decoder.get(), decoded.get()) == 0)
        result.decoded.push_back(Luma(*decoded));
    av_packet_free(&packet);
    return result;
}

// The largest mean absolute luma difference of any 16 × 16 block.
double WorstBlock(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double worst = 0;
    for (int by = 0; by < kHeight; by += 16) {
        for (int bx = 0; bx < kWidth; bx += 16) {
            int sum = 0, n = 0;
            for (int y = by; y < std::min(by + 16, kHeight); ++y)
                for (int x = bx; x < bx + 16; ++x, ++n)
                    sum +=
                        std::abs(int(a[size_t(y) * kWidth + x]) - int(b[size_t(y) * kWidth + x]));
            worst = std::max(worst, double(sum) / n);
        }
    }
    return worst;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / se);
}

// Encoded with exact hints, every picture decodes as close to what was drawn as without them:
// no block is worse than the unhinted encoding's worst by more than the encoder's own
// spread, the whole picture keeps its quality (the still parts included: the picture after
// a key picture goes unhinted to lift them), and the stream is no larger.
TEST(X264Encoder, HintedPicturesDecodeLikeUnhintedOnesWhereverTheScreenChanged) {
    const Encoded plain = EncodeScene(Hints::None);
    const Encoded hinted = EncodeScene(Hints::Exact);
    ASSERT_EQ(plain.decoded.size(), size_t(kPictures));
    ASSERT_EQ(hinted.decoded.size(), size_t(kPictures));
    EXPECT_GE(hinted.smallPictures, kPictures - 3) << "the scene is mostly a pointer moving";
    EXPECT_LE(double(hinted.bytes), 1.1 * double(plain.bytes));
    for (int i = 0; i < kPictures; ++i) {
        const double plainWorst = WorstBlock(plain.decoded[i], plain.drawn[i]);
        const double hintedWorst = WorstBlock(hinted.decoded[i], hinted.drawn[i]);
        EXPECT_LE(hintedWorst, std::max(2 * plainWorst, plainWorst + 3)) << "picture " << i;
        EXPECT_GE(Psnr(hinted.decoded[i], hinted.drawn[i]),
                  Psnr(plain.decoded[i], plain.drawn[i]) - 0.3)
            << "picture " << i;
    }
}

// The check above can fail: hints that leave out the pointer's blocks leave the pointer
// where it was, and the blocks it moved from and to differ from what was drawn.
TEST(X264Encoder, AWrongHintShowsAsStaleBlocks) {
    const Encoded wrong = EncodeScene(Hints::MissingPointer);
    ASSERT_EQ(wrong.decoded.size(), size_t(kPictures));
    int stale = 0;
    for (int i = 1; i < kPictures; ++i)
        stale += WorstBlock(wrong.decoded[i], wrong.drawn[i]) > 20;
    EXPECT_GT(stale, kPictures / 2);
}

// x264 writes the settings it encodes with into its first picture; the screen's encoder
// must take the quality and key interval it was given, not x264's defaults.
std::string FirstPictureSettings(int qp, int fps) {
    const auto x264 = VideoEncoderCandidates().last(1);
    std::string why;
    PictureEncoderSet set = OpenPictureEncoderFrom(x264, av_guess_format("mp4", nullptr, nullptr),
                                                   qp, nullptr, fps, kWidth, kHeight, &why);
    EXPECT_TRUE(set) << why;
    if (!set)
        return {};
    FramePtr picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = kWidth;
    picture->height = kHeight;
    EXPECT_GE(av_frame_get_buffer(picture.get(), 0), 0);
    Scene scene;
    scene.Step(0);
    ConvertRectToI420(scene.screen.data(), kWidth * 4, kWidth, kHeight, {0, 0, kWidth, kHeight},
                      *picture);
    picture->pts = 0;
    EXPECT_EQ(set.encoder->Send(picture.get(), nullptr), 0);
    EXPECT_EQ(set.encoder->Send(nullptr, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    std::string text;
    if (set.encoder->Receive(packet) == 0)
        text.assign(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
    av_packet_free(&packet);
    return text;
}

std::string Setting(const std::string& settings, const std::string& name) {
    const size_t at = settings.find(" " + name + "=");
    if (at == std::string::npos)
        return "missing";
    const size_t start = at + name.size() + 2;
    return settings.substr(start, settings.find(' ', start) - start);
}

TEST(X264Encoder, EncodesWithTheQualityAndKeyIntervalItWasGiven) {
    for (auto [qp, fps, crf, keyint] :
         {std::tuple{23, 30, "23.0", "240"}, {35, 30, "35.0", "240"}, {12, 24, "12.0", "192"}}) {
        const std::string settings = FirstPictureSettings(qp, fps);
        EXPECT_EQ(Setting(settings, "crf"), crf) << "qp " << qp;
        EXPECT_EQ(Setting(settings, "keyint"), keyint) << fps << " fps";
        EXPECT_EQ(Setting(settings, "bframes"), "0");
    }
}

}  // namespace
}  // namespace orvane
