#include "engine/h264/macroblock_layer.h"

#include <span>

#include "engine/h264/cavlc.h"

namespace orvane::h264 {

const MacroblockState kSkippedMacroblock{};

namespace {

// Table 9-4, Intra_4x4 column: codeNum → coded_block_pattern.
constexpr uint8_t kIntraCbpOfCodeNum[48] = {
    47, 31, 15, 0,  23, 27, 29, 30, 7, 11, 13, 14, 39, 43, 45, 46, 16, 3,  5,  10, 12, 19, 21, 26,
    28, 35, 37, 42, 44, 1,  2,  4,  8, 17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41};

// Table 9-4, Inter column.
constexpr uint8_t kInterCbpOfCodeNum[48] = {
    0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13, 14, 6,  9,  31, 35, 37, 42, 44,
    33, 34, 36, 40, 39, 43, 45, 46, 17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41};

uint32_t CodeNumOf(const uint8_t (&table)[48], int codedBlockPattern) {
    for (uint32_t code = 0; code < 48; ++code) {
        if (table[code] == codedBlockPattern)
            return code;
    }
    return 0;
}

// TotalCoeff of a neighbour's block as nC counts it: -1 when there is no neighbour, 16 for
// every block of an I_PCM one, 0 for a skipped one.
int CountOf(const MacroblockState* mb, uint8_t count) {
    if (!mb)
        return -1;
    return mb->kind == MbKind::Pcm ? 16 : count;
}

// The nC of luma block (x, y) given the counts so far of its own macroblock.
int LumaNc(const CodedMacroblock& mb, const Neighbours& n, int x, int y) {
    const int left = x > 0 ? mb.lumaCoeffs[size_t(y * 4 + x - 1)]
                           : CountOf(n.left, n.left ? n.left->lumaCoeffs[size_t(y * 4 + 3)] : 0);
    const int top = y > 0 ? mb.lumaCoeffs[size_t((y - 1) * 4 + x)]
                          : CountOf(n.top, n.top ? n.top->lumaCoeffs[size_t(12 + x)] : 0);
    return PredictedCoeffs(left, top);
}

int ChromaNc(const CodedMacroblock& mb, const Neighbours& n, int c, int x, int y) {
    const auto& own = mb.chromaCoeffs[size_t(c)];
    const int left =
        x > 0 ? own[size_t(y * 2)]
              : CountOf(n.left, n.left ? n.left->chromaCoeffs[size_t(c)][size_t(y * 2 + 1)] : 0);
    const int top = y > 0
                        ? own[size_t(x)]
                        : CountOf(n.top, n.top ? n.top->chromaCoeffs[size_t(c)][size_t(2 + x)] : 0);
    return PredictedCoeffs(left, top);
}

void WritePcm(BitWriter& w, const CodedMacroblock& mb) {
    while (!w.ByteAligned())
        w.U(1, 0);  // pcm_alignment_zero_bit
    for (uint8_t s : mb.luma)
        w.U(8, s);
    for (const auto& plane : mb.chroma)
        for (uint8_t s : plane)
            w.U(8, s);
}

void WriteMbPred(BitWriter& w, const CodedMacroblock& mb) {
    if (mb.kind == MbKind::Intra4x4) {
        for (int i = 0; i < 16; ++i) {
            const uint8_t rem = mb.remIntra4x4[size_t(i)];
            w.Flag(rem == 0xFF);  // prev_intra4x4_pred_mode_flag
            if (rem != 0xFF)
                w.U(3, rem);  // rem_intra4x4_pred_mode
        }
    }
    w.Ue(mb.chromaMode);  // intra_chroma_pred_mode
}

void WriteResidual(BitWriter& w, const CodedMacroblock& mb, const Neighbours& n) {
    // A block's nC reads only blocks before it in decoding order, whose counts the coder set.
    const CodedMacroblock& counts = mb;
    const bool i16 = mb.kind == MbKind::Intra16x16;
    if (i16)
        WriteResidualBlock(w, mb.lumaDc, LumaNc(counts, n, 0, 0));  // Intra16x16DCLevel
    for (int i = 0; i < 16; ++i) {
        if (!(mb.cbpLuma >> (i / 4) & 1))
            continue;
        const int r = RasterOfBlock(i);
        const auto& levels = mb.lumaLevels[size_t(r)];
        const std::span<const int32_t> coded =
            i16 ? std::span<const int32_t>(levels).subspan(1) : std::span<const int32_t>(levels);
        WriteResidualBlock(w, coded, LumaNc(counts, n, r % 4, r / 4));
    }
    if (mb.cbpChroma == 0)
        return;
    for (int c = 0; c < 2; ++c)
        WriteResidualBlock(w, mb.chromaDc[size_t(c)], -1);  // ChromaDCLevel
    if (mb.cbpChroma < 2)
        return;
    for (int c = 0; c < 2; ++c) {
        for (int b = 0; b < 4; ++b) {
            const auto coded =
                std::span<const int32_t>(mb.chromaAc[size_t(c)][size_t(b)]).subspan(1);
            WriteResidualBlock(w, coded, ChromaNc(counts, n, c, b % 2, b / 2));
        }
    }
}

}  // namespace

uint32_t MbTypeInPSlice(const CodedMacroblock& mb) {
    constexpr uint32_t kIntraOffset = 5;  // P_L0_16x16 … P_8x8ref0 come first
    switch (mb.kind) {
        case MbKind::Intra4x4:
            return kIntraOffset + 0;  // I_NxN
        case MbKind::Intra16x16:
            return kIntraOffset + 1 + mb.intra16x16Mode + 4u * mb.cbpChroma +
                   (mb.cbpLuma ? 12u : 0u);
        case MbKind::Pcm:
            return kIntraOffset + 25;  // I_PCM
        case MbKind::Inter16x16:
            return 0;  // P_L0_16x16
        case MbKind::Skipped:
            break;
    }
    return 0;
}

uint32_t IntraCbpCodeNum(int codedBlockPattern) {
    return CodeNumOf(kIntraCbpOfCodeNum, codedBlockPattern);
}

uint32_t InterCbpCodeNum(int codedBlockPattern) {
    return CodeNumOf(kInterCbpOfCodeNum, codedBlockPattern);
}

int PredictedCoeffs(int left, int top) {
    if (left >= 0 && top >= 0)
        return (left + top + 1) >> 1;
    if (left >= 0)
        return left;
    return top >= 0 ? top : 0;
}

void WriteMacroblockLayer(BitWriter& w, const CodedMacroblock& mb, const Neighbours& around) {
    w.Ue(MbTypeInPSlice(mb));
    if (mb.kind == MbKind::Pcm) {
        WritePcm(w, mb);
        return;
    }
    const int cbp = mb.cbpChroma << 4 | mb.cbpLuma;
    if (mb.kind == MbKind::Inter16x16) {
        // One reference (no ref_idx_l0), and a motion vector of zero whose prediction is zero
        // too: every macroblock around is intra, skipped with zero motion, or one of these.
        w.Se(0);  // mvd_l0
        w.Se(0);
        w.Ue(InterCbpCodeNum(cbp));  // coded_block_pattern, me(v)
    } else {
        WriteMbPred(w, mb);
        if (mb.kind == MbKind::Intra4x4)
            w.Ue(IntraCbpCodeNum(cbp));
    }
    if (mb.kind == MbKind::Intra16x16 || mb.cbpLuma || mb.cbpChroma) {
        w.Se(0);  // mb_qp_delta: every macroblock of ours at the slice's quantiser
        WriteResidual(w, mb, around);
    }
}

}  // namespace orvane::h264
