// A constant frame rate from filler pictures: x264 encodes only the pictures that changed,
// the periods between them get skipped-macroblock pictures of our own. The file must hold a
// picture every period, and every one must decode to what the variable-rate file shows at
// that time: the same x264 pictures, shown again in between.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/encoding/constant_rate_encoder.h"
#include "engine/encoding/video_encoder.h"
#include "engine/sources/changed_blocks.h"
#include "tests/support/slot_recording.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

constexpr int kWidth = 160, kHeight = 96, kFps = 5;
constexpr int64_t kPeriod = 90000 / kFps;

// The periods in which the screen changed: a burst, sparse changes, a long still stretch,
// then enough pictures in a row for x264's key picture (every 8 × fps pictures) and for its
// four-bit frame numbers to wrap.
std::vector<int64_t> ChangedPeriods() {
    std::vector<int64_t> slots = {0, 1, 2, 3, 4};
    for (int64_t s = 7; s < 60; s += 3)
        slots.push_back(s);
    for (int64_t s = 100; s < 150; ++s)
        slots.push_back(s);
    slots.push_back(170);
    return slots;
}
constexpr int64_t kEndSlot = 185;

void DrawPicture(AVFrame& f, int index) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            f.data[0][y * f.linesize[0] + x] = uint8_t(40 + (x + y) % 64);
    for (int y = 0; y < kHeight / 2; ++y) {
        for (int x = 0; x < kWidth / 2; ++x) {
            f.data[1][y * f.linesize[1] + x] = 128;
            f.data[2][y * f.linesize[2] + x] = 128;
        }
    }
    // A box that moves and changes brightness with every change.
    const int bx = (index * 13) % (kWidth - 24), by = (index * 7) % (kHeight - 24);
    for (int y = by; y < by + 24; ++y)
        for (int x = bx; x < bx + 24; ++x)
            f.data[0][y * f.linesize[0] + x] = uint8_t(120 + (index * 37) % 130);
}

// Encodes the changes (stamped about `jitter` units off their period, the first, which a
// recording's start waits for, late by most of a period) with x264 alone.
test::SlotRecording Record(const std::string& path, bool constantRate, int64_t jitter) {
    test::SlotPlan plan;
    plan.width = kWidth;
    plan.height = kHeight;
    plan.fps = kFps;
    plan.constantRate = constantRate;
    plan.slots = ChangedPeriods();
    plan.endSlot = kEndSlot;
    plan.draw = [](AVFrame& f, int index, ChangedBlocks& changed) {
        DrawPicture(f, index);
        changed.MarkAll();
    };
    plan.offset = [jitter](int i) -> int64_t {
        return i == 0 ? jitter * 5 / 2 : i % 2 ? jitter : -jitter;
    };
    return test::RecordSlots(path, plan);
}

// Luma of every decoded picture by its time in periods.
std::map<int64_t, std::vector<uint8_t>> DecodeByPeriod(const std::string& path) {
    std::map<int64_t, std::vector<uint8_t>> luma;
    for (auto& [slot, picture] : test::DecodeBySlot(path, kWidth, kHeight, kFps))
        luma[slot] = std::move(picture.plane[0]);
    return luma;
}

struct RateInfo {
    AVRational real{0, 1}, average{0, 1};
    int64_t packets = 0;
    bool everyPeriod = true;
};

RateInfo ReadRates(const std::string& path) {
    RateInfo info;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
        return info;
    avformat_find_stream_info(in, nullptr);
    AVStream* s = in->streams[0];
    info.real = s->r_frame_rate;
    info.average = s->avg_frame_rate;
    AVPacket* p = av_packet_alloc();
    int64_t expected = 0;
    while (av_read_frame(in, p) >= 0) {
        info.everyPeriod &=
            av_rescale_q(p->pts, s->time_base, kVideoTimeBase) == expected * kPeriod &&
            av_rescale_q(p->duration, s->time_base, kVideoTimeBase) == kPeriod;
        ++expected;
        ++info.packets;
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&in);
    return info;
}

TEST(ConstantFrameRate, EveryPeriodHasAPictureAndShowsWhatTheVariableRateShows) {
    test::TempDir dir;
    const test::SlotRecording variable = Record((dir.Path() / "variable.mp4").string(), false, 0);
    const test::SlotRecording constant =
        Record((dir.Path() / "constant.mp4").string(), true, kPeriod / 3);
    ASSERT_FALSE(constant.path.empty());
    EXPECT_EQ(constant.endPts, (kEndSlot + 0) * kPeriod) << "the end rounded to whole periods";

    const RateInfo rates = ReadRates(constant.path);
    EXPECT_EQ(rates.packets, kEndSlot);
    EXPECT_TRUE(rates.everyPeriod) << "a picture every period from the start, each one period long";
    EXPECT_EQ(av_cmp_q(rates.real, {kFps, 1}), 0) << rates.real.num << "/" << rates.real.den;
    EXPECT_EQ(av_cmp_q(rates.average, {kFps, 1}), 0)
        << rates.average.num << "/" << rates.average.den;

    const auto shown = DecodeByPeriod(variable.path);
    const auto filled = DecodeByPeriod(constant.path);
    ASSERT_EQ(shown.size(), ChangedPeriods().size());
    ASSERT_EQ(filled.size(), size_t(kEndSlot)) << "every picture decodes";
    int differing = 0;
    for (const auto& [slot, luma] : filled) {
        // What the variable-rate file shows at this time: its latest picture.
        auto now = shown.upper_bound(slot);
        ASSERT_NE(now, shown.begin());
        --now;
        differing += luma != now->second;
        EXPECT_EQ(luma, now->second) << "period " << slot;
        if (differing > 3)
            break;
    }
}

// The same x264 stream wrapped twice cannot happen; a stream whose headers are inside its
// pictures (no global headers) cannot be followed and keeps the variable rate.
TEST(ConstantFrameRate, AStreamWithoutHeadersToFollowKeepsTheVariableRate) {
    const auto x264 = VideoEncoderCandidates().last(1);
    std::string why;
    PictureEncoderSet set =
        OpenPictureEncoderFrom(x264, av_guess_format("mpegts", nullptr, nullptr), 23, nullptr, kFps,
                               kWidth, kHeight, &why);
    ASSERT_TRUE(set) << why;
    PictureEncoder* before = set.encoder.get();
    EXPECT_FALSE(WithConstantFrameRate(set.encoder, set.context.get(), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(set.encoder.get(), before) << "the encoder is left as it was";
}

}  // namespace
}  // namespace orvane
