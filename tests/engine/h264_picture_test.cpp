// Our own pictures after x264's: every unchanged macroblock skipped, every changed one coded by
// us. Each picture is decoded by libavcodec after x264's key picture and compared with its
// source: the coded macroblocks within what x264 itself loses at the same quantiser (and
// exactly what our coder predicted from), the skipped ones the reference picture unmoved.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/h264/changed_picture.h"
#include "engine/sources/changed_blocks.h"
#include "tests/support/h264_changes.h"
#include "tests/support/h264_fixture.h"
#include "tests/support/h264_other_decoders.h"
#include "tests/support/temp_dir.h"

namespace orvane::h264 {
namespace {

using test::TestPicture;

// Not a whole number of macroblock rows: the bottom row is cropped.
constexpr int kWidth = 320, kHeight = 184;
constexpr int kColumns = kWidth / 16, kRows = (kHeight + 15) / 16;

using test::DrawFlat;
using test::DrawNoise;
using test::DrawPointer;
using test::DrawRamp;
using test::DrawText;
using test::Mb;

// I_PCM: its samples, mb_type and the alignment before them.
constexpr size_t kPcmBytes = 384 + 2;

// What changed: the macroblocks, what was drawn into them, and what a macroblock may cost.
struct Change {
    const char* name;
    std::vector<Mb> mbs;
    test::DrawChange draw;
    size_t bytesPerMb = kPcmBytes;  // at most
};

ChangedBlocks MaskOf(const std::vector<Mb>& mbs) {
    return test::MaskOf(kWidth, kHeight, mbs);
}

std::vector<bool> BoolMask(const std::vector<Mb>& mbs) {
    std::vector<bool> mask(size_t(kColumns) * kRows, false);
    for (const Mb& m : mbs)
        mask[size_t(m.y * kColumns + m.x)] = true;
    return mask;
}

bool SameMacroblock(const TestPicture& a, const TestPicture& b, int mx, int my) {
    for (int p = 0; p < 3; ++p) {
        const int size = p ? 8 : 16;
        const int w = p ? (a.width + 1) / 2 : a.width, h = p ? (a.height + 1) / 2 : a.height;
        for (int y = my * size; y < std::min(my * size + size, h); ++y)
            for (int x = mx * size; x < std::min(mx * size + size, w); ++x)
                if (a.At(p, x, y) != b.At(p, x, y))
                    return false;
    }
    return true;
}

std::vector<Change> Changes() {
    return {
        {"pointer", {{5, 4}, {6, 4}, {5, 5}, {6, 5}}, DrawPointer},
        // Beside the window, where the wallpaper's two chroma planes differ.
        {"pointer on wallpaper", {{16, 1}, {17, 1}, {16, 2}, {17, 2}}, DrawPointer},
        {"typed word", {{3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6}, {8, 6}, {9, 6}}, DrawText},
        {"edges and corners",
         {{0, 0}, {1, 0}, {19, 0}, {0, 1}, {10, 0}, {0, 6}, {19, 6}, {0, 11}, {19, 11}, {10, 11}},
         DrawRamp},
        {"single macroblock", {{12, 3}}, DrawRamp},
        {"flat colour", {{14, 8}, {15, 8}, {16, 8}, {14, 9}, {15, 9}, {16, 9}}, DrawFlat, 6},
        {"noise", {{2, 8}, {3, 8}, {2, 9}, {3, 9}}, DrawNoise},
        {"a block of text",
         {{11, 2}, {12, 2}, {13, 2}, {11, 3}, {12, 3}, {13, 3}, {12, 4}},
         DrawText},
        // Text right of and below noise: where the noise is I_PCM, its neighbours' nC counts
        // each of its blocks as 16.
        {"text beside noise",
         {{5, 8}, {6, 8}, {7, 8}, {5, 9}, {6, 9}},
         [](TestPicture& p, const std::vector<Mb>& mbs) {
             DrawNoise(p, {mbs[0]});
             DrawText(p, {mbs[1], mbs[2], mbs[3], mbs[4]});
         }},
    };
}

struct Decoded {
    std::vector<TestPicture> pictures;  // x264's key picture, then ours
    std::vector<Yuv420Picture> predicted;
    std::vector<size_t> bytes;
    std::vector<ChangedPictureStats> stats;
};

// What our coder is told of the reference picture: nothing (intra macroblocks only), or
// x264's reconstruction of it (inter macroblocks too), in planes or with its chroma
// interleaved as x264 itself keeps it.
enum class Known { Nothing, Reconstruction, InterleavedReconstruction };

const char* NameOf(Known k) {
    return k == Known::Nothing ? "intra" : k == Known::Reconstruction ? "recon" : "nv12";
}

// `p`'s chroma interleaved (Cb, Cr, Cb, …) into one plane.
std::vector<uint8_t> Interleaved(const TestPicture& p) {
    std::vector<uint8_t> uv(p.plane[1].size() * 2);
    for (size_t i = 0; i < p.plane[1].size(); ++i) {
        uv[2 * i] = p.plane[1][i];
        uv[2 * i + 1] = p.plane[2][i];
    }
    return uv;
}

// x264's key picture of `reference`, then each of `pictures` as ours with its changes.
Decoded WriteAndDecode(const TestPicture& reference, const std::vector<TestPicture>& pictures,
                       const std::vector<std::vector<Mb>>& changes, int qp,
                       Known known = Known::Nothing) {
    Decoded d;
    const auto x264 = test::EncodeWithX264({reference}, qp);
    EXPECT_EQ(x264.size(), 1u);
    if (x264.empty())
        return d;
    test::OwnStream stream = test::StartOwnStream(x264[0]);
    std::vector<std::vector<uint8_t>> packets{stream.bytes};
    const std::vector<TestPicture> recon = test::DecodeWithLibavcodec(packets);
    if (recon.size() != 1)
        return d;
    const Yuv420View reconView = recon[0].View();
    const std::vector<uint8_t> uv = Interleaved(recon[0]);
    Yuv420View nv12 = reconView;
    nv12.plane[1] = uv.data();
    nv12.plane[2] = uv.data() + 1;
    nv12.stride[1] = nv12.stride[2] = reconView.stride[1] * 2;
    nv12.chromaStep = 2;
    const Yuv420View* told = known == Known::Reconstruction              ? &reconView
                             : known == Known::InterleavedReconstruction ? &nv12
                                                                         : nullptr;
    for (size_t i = 0; i < pictures.size(); ++i) {
        Yuv420Picture predicted;
        ChangedPictureStats stats;
        const std::vector<uint8_t> nal = WriteChangedPicture(
            stream.sps, stream.ownPpsId, stream.nextFrameNum, uint32_t(2 * (i + 1)), qp,
            pictures[i].View(), told, MaskOf(changes[i]), &predicted, &stats);
        std::vector<uint8_t> packet;
        AppendAnnexB(packet, nal);
        packets.push_back(packet);
        d.predicted.push_back(std::move(predicted));
        d.bytes.push_back(nal.size());
        d.stats.push_back(stats);
    }
    d.pictures = test::DecodeWithLibavcodec(packets);
    return d;
}

// The PSNR x264 reaches on the changed macroblocks when it codes the picture itself, and
// the bytes it spends on it.
struct X264Result {
    double psnr = 0;
    size_t bytes = 0;
};
X264Result X264Coding(const TestPicture& reference, const TestPicture& changed,
                      const std::vector<Mb>& mbs, int qp) {
    const auto packets = test::EncodeWithX264({reference, changed}, qp);
    const auto decoded = test::DecodeWithLibavcodec(packets);
    EXPECT_EQ(decoded.size(), 2u);
    if (decoded.size() != 2)
        return {};
    return {test::LumaPsnr(decoded[1], changed, BoolMask(mbs)), packets[1].size()};
}

void ExpectDecodedAsWritten(const TestPicture& reference, const TestPicture& source,
                            const TestPicture& shown, const Yuv420Picture& predicted,
                            const std::vector<Mb>& mbs, const std::string& what) {
    const std::vector<bool> mask = BoolMask(mbs);
    int stale = 0, changedSamples = 0, unlikePrediction = 0, moved = 0;
    for (int my = 0; my < kRows; ++my) {
        for (int mx = 0; mx < kColumns; ++mx) {
            if (!mask[size_t(my * kColumns + mx)]) {
                moved += !SameMacroblock(shown, reference, mx, my);
                continue;
            }
            // What our coder reconstructed is what the decoder shows, sample for sample.
            for (int p = 0; p < 3; ++p) {
                const int size = p ? 8 : 16, h = p ? (kHeight + 1) / 2 : kHeight;
                const size_t stride = size_t(p ? predicted.width / 2 : predicted.width);
                for (int y = my * size; y < std::min(my * size + size, h); ++y)
                    for (int x = mx * size; x < mx * size + size; ++x)
                        unlikePrediction +=
                            shown.At(p, x, y) != predicted.plane[p][size_t(y) * stride + size_t(x)];
            }
            // Nothing of the reference is left where the picture changed: where source and
            // reference differ clearly, the decoded sample is nearer the source.
            for (int y = my * 16; y < std::min(my * 16 + 16, kHeight); ++y)
                for (int x = mx * 16; x < mx * 16 + 16; ++x) {
                    const int s = source.At(0, x, y), r = reference.At(0, x, y),
                              d = shown.At(0, x, y);
                    changedSamples += std::abs(s - r) > 64;
                    stale += std::abs(s - r) > 64 && std::abs(d - s) >= std::abs(d - r);
                }
        }
    }
    EXPECT_EQ(moved, 0) << what << ": skipped macroblocks show the reference unmoved";
    EXPECT_EQ(unlikePrediction, 0) << what << ": the decoder agrees with our reconstruction";
    EXPECT_LE(stale * 50, changedSamples) << what << ": changed macroblocks show the new picture";
}

TEST(H264ChangedPicture, EachChangeDecodesToItsSourceAndTheRestToTheReference) {
    const TestPicture reference = test::Desktop(kWidth, kHeight);
    for (Known known : {Known::Nothing, Known::Reconstruction, Known::InterleavedReconstruction}) {
        for (int qp : {18, 26, 36}) {
            for (const Change& change : Changes()) {
                const std::string what = std::string(change.name) + " at qp " + std::to_string(qp) +
                                         ", " + NameOf(known);
                TestPicture changed = reference;
                change.draw(changed, change.mbs);
                const Decoded d = WriteAndDecode(reference, {changed}, {change.mbs}, qp, known);
                ASSERT_EQ(d.pictures.size(), 2u) << what;
                ExpectDecodedAsWritten(d.pictures[0], changed, d.pictures[1], d.predicted[0],
                                       change.mbs, what);
                const double ours = test::LumaPsnr(d.pictures[1], changed, BoolMask(change.mbs));
                const X264Result x264 = X264Coding(reference, changed, change.mbs, qp);
                // x264 predicts the unchanged part of a pointer's macroblocks from the
                // reference; intra macroblocks come within about a decibel of it, inter ones
                // within half of one.
                EXPECT_GE(ours, x264.psnr - 1.25) << what;
                std::printf(
                    "%-18s qp %2d %-6s: %5zu bytes (%5.1f a macroblock; x264 %4zu), PSNR "
                    "%5.2f dB (x264 %5.2f), %d I4x4, %d PCM, %d inter of %d\n",
                    change.name, qp, NameOf(known), d.bytes[0],
                    double(d.bytes[0]) / double(change.mbs.size()), x264.bytes, ours, x264.psnr,
                    d.stats[0].intra4x4, d.stats[0].pcm, d.stats[0].inter, d.stats[0].coded);
                EXPECT_EQ(d.stats[0].coded, int(change.mbs.size())) << what;
                // Never dearer than I_PCM (its samples, mb_type and alignment), plus the slice
                // header and skip runs; a flat colour costs a few bytes a macroblock.
                constexpr size_t kSliceBytes = 16;
                EXPECT_LE(d.bytes[0], change.mbs.size() * change.bytesPerMb + kSliceBytes) << what;
            }
        }
    }
}

// Random masks over random mixtures of the changes, at random quantisers: whatever the kinds
// of macroblock that meet (intra, inter, I_PCM, skipped, the picture's edge), the decoder
// shows exactly what our coder reconstructed, and the rest unmoved.
TEST(H264ChangedPicture, RandomMixturesDecodeExactlyAsPredicted) {
    const TestPicture reference = test::Desktop(kWidth, kHeight);
    const test::DrawChange draws[] = {DrawPointer, DrawText, DrawFlat, DrawNoise, DrawRamp};
    std::mt19937 random(2027);
    for (int round = 0; round < 12; ++round) {
        std::vector<Mb> mbs;
        TestPicture changed = reference;
        for (int my = 0; my < kRows; ++my)
            for (int mx = 0; mx < kColumns; ++mx)
                if (int(random() % 100) < 4 + round * 3) {
                    mbs.push_back({mx, my});
                    draws[random() % 5](changed, {{mx, my}});
                }
        // Up to where noise still decodes nearer itself than the picture it replaced.
        const int qp = int(random() % 33) + 6;
        const Known known = round % 2 ? Known::Reconstruction : Known::Nothing;
        const Decoded d = WriteAndDecode(reference, {changed}, {mbs}, qp, known);
        ASSERT_EQ(d.pictures.size(), 2u);
        ExpectDecodedAsWritten(d.pictures[0], changed, d.pictures[1], d.predicted[0], mbs,
                               "round " + std::to_string(round) + " at qp " + std::to_string(qp));
    }
}

// The picture writer steps from one changed block to the next: the first, the last, runs.
TEST(H264ChangedPicture, TheMaskIsWalkedFromChangedBlockToChangedBlock) {
    const ChangedBlocks mask = MaskOf({{0, 0}, {1, 0}, {7, 3}, {19, 11}});
    const int last = kColumns * kRows - 1;
    const std::pair<int, int> steps[] = {{0, 0},
                                         {1, 1},
                                         {2, 3 * kColumns + 7},
                                         {3 * kColumns + 8, last},
                                         {last, last},
                                         {last + 1, mask.Total()}};
    for (const auto& [from, next] : steps)
        EXPECT_EQ(mask.NextChanged(from), next) << from;
    EXPECT_EQ(MaskOf({}).NextChanged(0), mask.Total());
}

TEST(H264ChangedPicture, ASourceOrMaskOfAnotherSizeOrABadQuantiserGivesNoPicture) {
    Sps sps;
    sps.picOrderCntType = 0;
    sps.log2MaxPicOrderCntLsb = 16;
    sps.widthInMbs = kColumns;
    sps.heightInMbs = kRows;
    const TestPicture right = test::Desktop(kWidth, kHeight);
    const TestPicture narrow = test::Desktop(kWidth - 16, kHeight);
    const ChangedBlocks mask = MaskOf({{1, 1}});
    ChangedBlocks otherMask;
    otherMask.Reset(kWidth + 16, kHeight);
    const Yuv420View view = right.View(), narrowView = narrow.View();
    EXPECT_FALSE(WriteChangedPicture(sps, 1, 1, 2, 26, view, &view, mask).empty());
    EXPECT_TRUE(WriteChangedPicture(sps, 1, 1, 2, 26, narrowView, nullptr, mask).empty());
    EXPECT_TRUE(WriteChangedPicture(sps, 1, 1, 2, 26, view, &narrowView, mask).empty());
    EXPECT_TRUE(WriteChangedPicture(sps, 1, 1, 2, 26, view, nullptr, otherMask).empty());
    EXPECT_TRUE(WriteChangedPicture(sps, 1, 1, 2, 52, view, nullptr, mask).empty());
    EXPECT_TRUE(WriteChangedPicture(sps, 1, 1, 2, -1, view, nullptr, mask).empty());
    Yuv420View stepped = view;
    stepped.chromaStep = 3;
    EXPECT_TRUE(WriteChangedPicture(sps, 1, 1, 2, 26, view, &stepped, mask).empty());
    Yuv420View missing = view;
    missing.plane[2] = nullptr;
    EXPECT_TRUE(WriteChangedPicture(sps, 1, 1, 2, 26, missing, nullptr, mask).empty());
}

// A pointer moving over the desktop: several of our pictures in a row after one key picture,
// each against that reference (non-reference pictures with their own picture order counts).
struct Trail {
    TestPicture reference;
    std::vector<TestPicture> pictures;
    std::vector<std::vector<Mb>> changes;
};

Trail PointerTrail(int count) {
    Trail t;
    t.reference = test::Desktop(kWidth, kHeight);
    for (int i = 0; i < count; ++i) {
        const std::vector<Mb> mbs = {
            {3 + 2 * i, 3 + i}, {4 + 2 * i, 3 + i}, {3 + 2 * i, 4 + i}, {4 + 2 * i, 4 + i}};
        TestPicture p = t.reference;
        DrawPointer(p, mbs);
        t.pictures.push_back(std::move(p));
        t.changes.push_back(mbs);
    }
    return t;
}

TEST(H264ChangedPicture, SeveralInARowEachDecodeAgainstTheOneReference) {
    const Trail t = PointerTrail(5);
    for (Known known : {Known::Nothing, Known::Reconstruction, Known::InterleavedReconstruction}) {
        const Decoded d = WriteAndDecode(t.reference, t.pictures, t.changes, 26, known);
        ASSERT_EQ(d.pictures.size(), t.pictures.size() + 1) << "every picture is shown";
        for (size_t i = 0; i < t.pictures.size(); ++i)
            ExpectDecodedAsWritten(d.pictures[0], t.pictures[i], d.pictures[i + 1], d.predicted[i],
                                   t.changes[i],
                                   "picture " + std::to_string(i + 1) + ", " + NameOf(known));
        if (known != Known::Nothing) {
            EXPECT_EQ(d.stats[0].inter, 4) << "a pointer over a still window: inter macroblocks";
        }
        std::filesystem::create_directories(ORVANE_ARTIFACT_DIR);
        EXPECT_TRUE(test::SavePng(
            d.pictures.back(),
            std::string(ORVANE_ARTIFACT_DIR) + "/h264_pointer_over_text_" + NameOf(known) + ".png",
            3));
    }
}

// The whole stream as packets, for the other decoders.
std::vector<std::vector<uint8_t>> TrailStream(const Trail& t, int qp, const std::string& x264Params,
                                              std::vector<Yuv420Picture>& predicted) {
    const auto x264 = test::EncodeWithX264({t.reference}, qp, x264Params);
    test::OwnStream stream = test::StartOwnStream(x264.at(0));
    std::vector<std::vector<uint8_t>> packets{stream.bytes};
    // Told x264's reconstruction: inter macroblocks as well as intra ones.
    const std::vector<TestPicture> recon = test::DecodeWithLibavcodec(packets);
    const Yuv420View reconView = recon.at(0).View();
    for (size_t i = 0; i < t.pictures.size(); ++i) {
        predicted.emplace_back();
        std::vector<uint8_t> packet;
        AppendAnnexB(packet,
                     WriteChangedPicture(stream.sps, stream.ownPpsId, 1, uint32_t(2 * (i + 1)), qp,
                                         t.pictures[i].View(), &reconView, MaskOf(t.changes[i]),
                                         &predicted.back()));
        packets.push_back(std::move(packet));
    }
    return packets;
}

// GStreamer's libav decoder is FFmpeg again, a second reader of the same stream; openh264 is a
// decoder of its own. Both after x264's key picture as the recorder writes it (High profile,
// CABAC, 8 × 8 transform) and after one in CAVLC without the 8 × 8 transform.
TEST(H264ChangedPicture, OtherDecodersShowTheSamePictures) {
    const Trail t = PointerTrail(3);
    for (const std::string params : {"", "cabac=0:8x8dct=0"}) {
        std::vector<Yuv420Picture> predicted;
        const auto packets = TrailStream(t, 26, params, predicted);
        const auto reference = test::DecodeWithLibavcodec(packets);
        ASSERT_EQ(reference.size(), packets.size());
        for (size_t i = 0; i < t.pictures.size(); ++i)
            ExpectDecodedAsWritten(reference[0], t.pictures[i], reference[i + 1], predicted[i],
                                   t.changes[i], "libavcodec, x264 " + params);
        test::TempDir dir;
        std::string error;
        const auto gst =
            test::DecodeWithGStreamer(packets, "avdec_h264", kWidth, kHeight, dir.Str(), &error);
        EXPECT_TRUE(error.empty()) << error;
        ASSERT_EQ(gst.size(), packets.size()) << "GStreamer, x264 " << params;
        for (size_t i = 0; i < gst.size(); ++i)
            EXPECT_TRUE(test::SamePicture(gst[i], reference[i])) << "GStreamer picture " << i;
        error.clear();
        const auto cisco = test::DecodeWithOpenh264(packets, &error);
        EXPECT_TRUE(error.empty()) << error;
        ASSERT_EQ(cisco.size(), packets.size()) << "openh264";
        for (size_t i = 0; i < cisco.size(); ++i)
            EXPECT_TRUE(test::SamePicture(cisco[i], reference[i])) << "openh264 picture " << i;
    }
}

}  // namespace
}  // namespace orvane::h264
