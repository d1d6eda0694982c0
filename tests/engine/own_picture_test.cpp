// Pictures of our own for small changes, end to end: a pointer moving over a still page, a
// still stretch, a change of the whole screen and a change that grows, recorded through x264
// with the constant frame rate, muxed, read back and decoded by libavcodec. Every period must
// show the picture drawn for it (nothing stale anywhere), small changes must be ours and
// large ones x264's, and key pictures must keep their interval through runs of ours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include "engine/encoding/video_encoder.h"
#include "engine/h264/stream_syntax.h"
#include "engine/sources/changed_blocks.h"
#include "tests/support/h264_fixture.h"
#include "tests/support/h264_other_decoders.h"
#include "tests/support/slot_recording.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

constexpr int kWidth = 320, kHeight = 192, kFps = 10;
constexpr int kColumns = kWidth / 16, kRows = kHeight / 16;
constexpr int kMostOwnBlocks = 24;
constexpr int kPointerW = 12, kPointerH = 18;

// Picture indices of the plan's parts; the periods are the indices, but for the still
// stretch after the first run of the pointer.
constexpr int kFirstRun = 30, kStill = 10, kWholeScreen = kFirstRun, kGrowing = 70,
              kGrowingSteps = 8, kPictures = 100;

int64_t SlotOf(int index) {
    return index < kFirstRun ? index : index + kStill;
}
// The picture a period shows: the last one that came.
int PictureIn(int64_t slot) {
    return slot < kFirstRun            ? int(slot)
           : slot < kFirstRun + kStill ? kFirstRun - 1
                                       : int(slot) - kStill;
}

struct Scene {
    int page = 0;        // which page is shown (the whole-screen change turns it)
    int px = 0, py = 0;  // the pointer
    int grown = 0;       // rows of the growing change
};

Scene SceneOf(int index) {
    Scene s;
    s.page = index >= kWholeScreen ? 1 : 0;
    // Back and forth over the page, a few pixels a period as a hand moves a pointer.
    const int t = index % 40, step = t < 20 ? t : 40 - t;
    s.px = 20 + step * 7 + (index / 40) * 30;
    s.py = 30 + step * 3 + (index / 40) * 20;
    if (index >= kGrowing)
        s.grown = std::min(index - kGrowing + 1, kGrowingSteps);
    return s;
}

void DrawScene(AVFrame& f, const Scene& s) {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Lines of glyph-like strokes on a light page.
            const bool stroke = (y % 12) < 8 && ((x * 7 + y * 3 + s.page * 5) / 4) % 3 == 0;
            f.data[0][y * f.linesize[0] + x] = uint8_t(stroke ? 70 : 190 - s.page * 20);
        }
    }
    for (int y = 0; y < kHeight / 2; ++y) {
        for (int x = 0; x < kWidth / 2; ++x) {
            f.data[1][y * f.linesize[1] + x] = uint8_t(128 + (x / 20) * 3);
            f.data[2][y * f.linesize[2] + x] = uint8_t(128 - (y / 12) * 3);
        }
    }
    // The growing change: a coloured band, one block row more each picture, across the
    // lower right.
    for (int y = kHeight - 16 * s.grown; y < kHeight; ++y) {
        for (int x = kWidth / 2; x < kWidth; ++x) {
            f.data[0][y * f.linesize[0] + x] = uint8_t(100 + (x + y) % 50);
            f.data[1][(y / 2) * f.linesize[1] + x / 2] = 80;
        }
    }
    for (int y = s.py; y < s.py + kPointerH; ++y) {
        for (int x = s.px; x < s.px + kPointerW; ++x) {
            const bool edge =
                x == s.px || y == s.py || x == s.px + kPointerW - 1 || y == s.py + kPointerH - 1;
            f.data[0][y * f.linesize[0] + x] = uint8_t(edge ? 250 : 20);
            f.data[1][(y / 2) * f.linesize[1] + x / 2] = 90;
            f.data[2][(y / 2) * f.linesize[2] + x / 2] = 170;
        }
    }
}

// What the screen source would report: the rectangles that were redrawn.
void MarkChange(const Scene& before, const Scene& now, ChangedBlocks& changed) {
    if (before.page != now.page) {
        changed.MarkAll();
        return;
    }
    changed.Mark({before.px, before.py, kPointerW, kPointerH});
    changed.Mark({now.px, now.py, kPointerW, kPointerH});
    if (before.grown != now.grown)
        changed.Mark({kWidth / 2, kHeight - 16 * now.grown, kWidth / 2, 16 * now.grown});
}

// The source pictures, drawn once for the comparison, by picture index.
std::vector<test::DecodedPicture> SourcePictures() {
    std::vector<test::DecodedPicture> pictures(kPictures);
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = kWidth;
    f->height = kHeight;
    EXPECT_GE(av_frame_get_buffer(f, 0), 0);
    for (int i = 0; i < kPictures; ++i) {
        DrawScene(*f, SceneOf(i));
        for (int p = 0; p < 3; ++p) {
            const int w = p ? kWidth / 2 : kWidth, h = p ? kHeight / 2 : kHeight;
            pictures[size_t(i)].plane[p].resize(size_t(w) * h);
            for (int y = 0; y < h; ++y)
                std::copy_n(f->data[p] + y * f->linesize[p], w,
                            &pictures[size_t(i)].plane[p][size_t(y) * w]);
        }
    }
    av_frame_free(&f);
    return pictures;
}

enum class Kind { X264, X264Key, Ours, Filler };

// Who wrote each period's picture: x264 (its slices are references), ours (not referenced,
// with coded blocks) or a filler (a few bytes, every block skipped).
std::map<int64_t, Kind> KindsBySlot(const std::string& path) {
    std::map<int64_t, Kind> kinds;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
        return kinds;
    AVPacket* p = av_packet_alloc();
    while (av_read_frame(in, p) >= 0) {
        const int64_t slot =
            av_rescale_q_rnd(p->pts, in->streams[0]->time_base, {1, kFps}, AV_ROUND_NEAR_INF);
        // Four-byte lengths before every unit, as x264 writes for MP4.
        for (int at = 0; at + 5 <= p->size;) {
            const int size = int(AV_RB32(p->data + at));
            const std::span<const uint8_t> nal(p->data + at + 4, size_t(size));
            const uint8_t type = h264::NalTypeOf(nal);
            if (type == h264::kNalSlice || type == h264::kNalIdrSlice) {
                kinds[slot] = h264::NalRefIdcOf(nal) != 0
                                  ? ((p->flags & AV_PKT_FLAG_KEY) ? Kind::X264Key : Kind::X264)
                              : size > 12 ? Kind::Ours
                                          : Kind::Filler;
            }
            at += 4 + size;
        }
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&in);
    return kinds;
}

bool BlockDiffers(const test::DecodedPicture& a, const test::DecodedPicture& b, int col, int row) {
    for (int y = row * 16; y < row * 16 + 16; ++y) {
        for (int x = col * 16; x < col * 16 + 16; ++x) {
            const size_t luma = size_t(y) * kWidth + x;
            const size_t chroma = size_t(y / 2) * (kWidth / 2) + x / 2;
            if (a.plane[0][luma] != b.plane[0][luma] || a.plane[1][chroma] != b.plane[1][chroma] ||
                a.plane[2][chroma] != b.plane[2][chroma])
                return true;
        }
    }
    return false;
}

// The blocks in which picture `a` and picture `b` differ.
int BlocksDiffering(const test::DecodedPicture& a, const test::DecodedPicture& b) {
    int count = 0;
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kColumns; ++col)
            count += BlockDiffers(a, b, col, row);
    return count;
}

// The largest mean error over one macroblock's luma, and the PSNR of the whole picture.
struct Fidelity {
    double worstBlock = 0, psnr = 0;
};
Fidelity Compare(const test::DecodedPicture& decoded, const test::DecodedPicture& source) {
    Fidelity f;
    double squares = 0;
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            double sum = 0;
            for (int y = row * 16; y < row * 16 + 16; ++y) {
                for (int x = col * 16; x < col * 16 + 16; ++x) {
                    const int d = int(decoded.plane[0][size_t(y) * kWidth + x]) -
                                  int(source.plane[0][size_t(y) * kWidth + x]);
                    sum += std::abs(d);
                    squares += double(d) * d;
                }
            }
            f.worstBlock = std::max(f.worstBlock, sum / 256);
        }
    }
    const double mse = squares / (kWidth * kHeight);
    f.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    return f;
}

// Checks the hints of every picture x264 is given: all that differs from the picture x264 was
// given before must be marked changed, or x264 keeps showing its old blocks there.
struct HintCheck {
    const std::vector<test::DecodedPicture>* sources = nullptr;
    int previous = -1;
    int checked = 0;
    void operator()(const AVFrame& f, const ChangedBlocks* hints) {
        const int picture =
            PictureIn(av_rescale_q_rnd(f.pts, kVideoTimeBase, {1, kFps}, AV_ROUND_NEAR_INF));
        if (previous >= 0 && hints) {
            ++checked;
            const test::DecodedPicture& a = (*sources)[size_t(picture)];
            const test::DecodedPicture& b = (*sources)[size_t(previous)];
            for (int row = 0; row < kRows; ++row)
                for (int col = 0; col < kColumns; ++col)
                    if (BlockDiffers(a, b, col, row)) {
                        EXPECT_TRUE(hints->Changed(col, row))
                            << "picture " << picture << " block " << col << "," << row;
                    }
        }
        previous = picture;
    }
};

struct Variant {
    int mostOwnRepeats = kMostOwnPictureRepeats;
    bool encoderHoldsPictures = false;
};

test::SlotRecording Record(const std::string& path, int mostOwnBlocks, HintCheck* hints = nullptr,
                           Variant variant = {}) {
    test::SlotPlan plan;
    plan.mostOwnRepeats = variant.mostOwnRepeats;
    plan.encoderHoldsPictures = variant.encoderHoldsPictures;
    if (hints)
        plan.onX264Picture = [hints](const AVFrame& f, const ChangedBlocks* c) { (*hints)(f, c); };
    plan.width = kWidth;
    plan.height = kHeight;
    plan.fps = kFps;
    plan.mostOwnBlocks = mostOwnBlocks;
    for (int i = 0; i < kPictures; ++i)
        plan.slots.push_back(SlotOf(i));
    plan.endSlot = SlotOf(kPictures - 1) + 5;
    plan.draw = [](AVFrame& f, int index, ChangedBlocks& changed) {
        DrawScene(f, SceneOf(index));
        if (index == 0)
            changed.MarkAll();
        else
            MarkChange(SceneOf(index - 1), SceneOf(index), changed);
    };
    return test::RecordSlots(path, plan);
}

TEST(OwnPictures, EveryPeriodShowsItsPictureAndSmallChangesAreOurs) {
    test::TempDir dir;
    const std::vector<test::DecodedPicture> sources = SourcePictures();
    HintCheck hints{&sources};
    const test::SlotRecording file =
        Record((dir.Path() / "own.mp4").string(), kMostOwnBlocks, &hints);
    ASSERT_FALSE(file.path.empty());
    EXPECT_GT(hints.checked, 5) << "x264's hints after runs of ours";
    const auto decoded = test::DecodeBySlot(file.path, kWidth, kHeight, kFps);
    const auto kinds = KindsBySlot(file.path);
    const int64_t endSlot = SlotOf(kPictures - 1) + 5;
    ASSERT_EQ(decoded.size(), size_t(endSlot)) << "a decoded picture every period";
    ASSERT_EQ(kinds.size(), size_t(endSlot));

    int ours = 0, x264 = 0, index = 0, lastX264 = 0;
    for (int64_t slot = 0; slot < endSlot; ++slot) {
        SCOPED_TRACE("period " + std::to_string(slot));
        while (index + 1 < kPictures && SlotOf(index + 1) <= slot)
            ++index;
        const Kind kind = kinds.at(slot);
        const bool newPicture = SlotOf(index) == slot;
        if (newPicture) {
            // Ours code only what changed since x264's reference, and only while it is small;
            // anything larger is x264's.
            const int since = BlocksDiffering(sources[size_t(index)], sources[size_t(lastX264)]);
            if (kind == Kind::Ours) {
                EXPECT_LE(since, kMostOwnBlocks) << "picture " << index;
            }
            EXPECT_NE(kind, Kind::Filler) << "picture " << index << " was lost";
            if (kind == Kind::X264 || kind == Kind::X264Key)
                lastX264 = index;
            ours += kind == Kind::Ours;
            x264 += kind != Kind::Ours;
        }
        const Fidelity f = Compare(decoded.at(slot), sources[size_t(index)]);
        EXPECT_LT(f.worstBlock, 8.0) << "a block shows another picture (picture " << index << ")";
        EXPECT_GT(f.psnr, 32.0);
    }
    EXPECT_GT(ours, 2 * x264) << ours << " of ours, " << x264 << " of x264's";
    // Nothing waits inside the encoder: once a picture is sent, its period is in the stream,
    // which is all a killed recording can keep.
    ASSERT_EQ(file.latestOut.size(), size_t(kPictures));
    for (int i = 0; i < kPictures; ++i)
        EXPECT_EQ(file.latestOut[size_t(i)], SlotOf(i)) << "picture " << i << " held back";
    EXPECT_EQ(kinds.at(SlotOf(kWholeScreen)), Kind::X264) << "the whole screen changed";
    // The growing band passes the threshold within its steps: x264 takes one of them.
    bool grownByX264 = false;
    for (int i = kGrowing; i < kGrowing + kGrowingSteps; ++i)
        grownByX264 |= kinds.at(SlotOf(i)) == Kind::X264;
    EXPECT_TRUE(grownByX264);
    // Key pictures every 8 × fps pictures, ours counted.
    EXPECT_EQ(kinds.at(SlotOf(0)), Kind::X264Key);
    EXPECT_EQ(kinds.at(SlotOf(8 * kFps)), Kind::X264Key);
    for (const auto& [slot, kind] : kinds) {
        if (slot != SlotOf(0) && slot != SlotOf(8 * kFps)) {
            EXPECT_NE(kind, Kind::X264Key) << "period " << slot;
        }
    }
}

// The still stretch after the pointer's first run, whose last picture is ours: written again in
// a few periods, then x264 codes it into the stretch's first period and every period after that
// is a skipped picture. Allowed as many repeats as the stretch is long, ours fills it all.
TEST(OwnPictures, AStillStretchAfterOursRepeatsItOrIsX264s) {
    const std::vector<test::DecodedPicture> sources = SourcePictures();
    const struct {
        int mostOwnRepeats;
        Kind first, rest;  // of the stretch's periods
    } cases[] = {{kMostOwnPictureRepeats, Kind::X264, Kind::Filler},
                 {kStill, Kind::Ours, Kind::Ours}};
    for (const auto& c : cases) {
        SCOPED_TRACE("at most " + std::to_string(c.mostOwnRepeats) + " repeats");
        test::TempDir dir;
        const test::SlotRecording file = Record((dir.Path() / "still.mp4").string(), kMostOwnBlocks,
                                                nullptr, {c.mostOwnRepeats});
        ASSERT_FALSE(file.path.empty());
        const auto kinds = KindsBySlot(file.path);
        const auto decoded = test::DecodeBySlot(file.path, kWidth, kHeight, kFps);
        ASSERT_EQ(kinds.at(SlotOf(kFirstRun - 1)), Kind::Ours) << "the scene's premise";
        for (int64_t slot = kFirstRun; slot < kFirstRun + kStill; ++slot) {
            EXPECT_EQ(kinds.at(slot), slot == kFirstRun ? c.first : c.rest) << "period " << slot;
            const Fidelity f = Compare(decoded.at(slot), sources[size_t(kFirstRun - 1)]);
            EXPECT_LT(f.worstBlock, 8.0) << "period " << slot;
        }
    }
}

// The file's pictures as Annex B packets, parameter sets in the first, as a decoder outside a
// container reads them.
std::vector<std::vector<uint8_t>> AnnexBPackets(const std::string& path) {
    std::vector<std::vector<uint8_t>> packets;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
        return packets;
    AVBSFContext* bsf = nullptr;
    if (avformat_find_stream_info(in, nullptr) >= 0 &&
        av_bsf_alloc(av_bsf_get_by_name("h264_mp4toannexb"), &bsf) >= 0 &&
        avcodec_parameters_copy(bsf->par_in, in->streams[0]->codecpar) >= 0 &&
        av_bsf_init(bsf) >= 0) {
        AVPacket* p = av_packet_alloc();
        auto take = [&] {
            while (av_bsf_receive_packet(bsf, p) == 0) {
                packets.emplace_back(p->data, p->data + p->size);
                av_packet_unref(p);
            }
        };
        while (av_read_frame(in, p) >= 0) {
            if (av_bsf_send_packet(bsf, p) < 0)
                av_packet_unref(p);
            take();
        }
        av_bsf_send_packet(bsf, nullptr);
        take();
        av_packet_free(&p);
    }
    av_bsf_free(&bsf);
    avformat_close_input(&in);
    return packets;
}

// GStreamer's H.264 decoder and openh264 (Cisco's, no FFmpeg code in it) read the stream of
// x264's pictures, ours, x264's after a still stretch and fillers, and show every period as
// libavcodec does; libavcodec's are checked against the drawn pictures above.
TEST(OwnPictures, OtherDecodersShowEveryPeriodAlike) {
    test::TempDir dir;
    const test::SlotRecording file = Record((dir.Path() / "own.mp4").string(), kMostOwnBlocks);
    ASSERT_FALSE(file.path.empty());
    const auto packets = AnnexBPackets(file.path);
    const auto reference = test::DecodeWithLibavcodec(packets);
    ASSERT_EQ(reference.size(), size_t(SlotOf(kPictures - 1) + 5));
    std::string error;
    const auto gst =
        test::DecodeWithGStreamer(packets, "avdec_h264", kWidth, kHeight, dir.Str(), &error);
    EXPECT_TRUE(error.empty()) << error;
    ASSERT_EQ(gst.size(), reference.size()) << "GStreamer";
    for (size_t i = 0; i < gst.size(); ++i)
        EXPECT_TRUE(test::SamePicture(gst[i], reference[i])) << "GStreamer, period " << i;
    error.clear();
    const auto cisco = test::DecodeWithOpenh264(packets, &error);
    EXPECT_TRUE(error.empty()) << error;
    ASSERT_EQ(cisco.size(), reference.size()) << "openh264";
    for (size_t i = 0; i < cisco.size(); ++i)
        EXPECT_TRUE(test::SamePicture(cisco[i], reference[i])) << "openh264, period " << i;
}

// x264's alone and fillers: without our pictures, and behind an x264 opened to look ahead,
// which holds a dozen pictures back (ours would wait behind them). The comparison above is not
// one our pictures pass by luck of the scene.
TEST(OwnPictures, X264CodesEveryPictureWithoutOursOrBehindAnEncoderThatHoldsPictures) {
    const struct {
        const char* name;
        int mostOwnBlocks;
        bool encoderHoldsPictures;
    } cases[] = {{"without ours", kOwnPicturesOff, false},
                 {"behind look-ahead", kMostOwnBlocks, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const test::SlotRecording file =
            Record((dir.Path() / "x264.mp4").string(), c.mostOwnBlocks, nullptr,
                   {.encoderHoldsPictures = c.encoderHoldsPictures});
        ASSERT_FALSE(file.path.empty());
        int x264 = 0;
        for (const auto& [slot, kind] : KindsBySlot(file.path)) {
            EXPECT_NE(kind, Kind::Ours) << "period " << slot;
            x264 += kind == Kind::X264 || kind == Kind::X264Key;
        }
        EXPECT_EQ(x264, kPictures);
    }
}

}  // namespace
}  // namespace orvane
