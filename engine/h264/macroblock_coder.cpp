/*
 * Chooses how to code one macroblock and produces its levels together with the samples a decoder
 * will reconstruct. CodeMacroblock codes chroma once, builds the Intra16x16 and Intra4x4
 * candidates on copies of it, adds an inter candidate when there is a reference, and compares them
 * with raw PCM by squared error plus lambda times bits. Each candidate goes through prediction,
 * transform, quantisation and reconstruction from the quantised levels. Later blocks and
 * macroblocks predict from that reconstruction, so it has to follow the decoder's steps rather
 * than use the source.
 */
#include "engine/h264/macroblock_coder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/h264/bits.h"
#include "engine/h264/intra_prediction.h"
#include "engine/h264/macroblock_layer.h"
#include "engine/h264/transform.h"

namespace orvane::h264 {

namespace {

uint8_t Clip(int v) {
    return uint8_t(std::clamp(v, 0, 255));
}

// The samples a neighbour offers: its bottom row or right column, when prediction may read it.
struct Edges {
    std::array<uint8_t, 16> top{}, left{};
    std::array<std::array<uint8_t, 8>, 2> chromaTop{}, chromaLeft{};
    // While a flag is false its arrays hold only zeros, which are not samples; the predictors must
    // then be given null instead.
    bool hasTop = false, hasLeft = false;
};

Edges EdgesOf(const Neighbours& n) {
    Edges e;
    if (n.top && n.top->IntraUsable()) {
        e.hasTop = true;
        // Index 240 is 15 · 16, the start of the last luma row; 56 is 7 · 8, the same for chroma.
        std::copy_n(&n.top->luma[240], 16, e.top.begin());
        for (int c = 0; c < 2; ++c)
            std::copy_n(&n.top->chroma[size_t(c)][56], 8, e.chromaTop[size_t(c)].begin());
    }
    if (n.left && n.left->IntraUsable()) {
        e.hasLeft = true;
        for (int y = 0; y < 16; ++y)
            e.left[size_t(y)] = n.left->luma[size_t(y * 16 + 15)];
        for (int c = 0; c < 2; ++c)
            for (int y = 0; y < 8; ++y)
                e.chromaLeft[size_t(c)][size_t(y)] = n.left->chroma[size_t(c)][size_t(y * 8 + 7)];
    }
    return e;
}

int64_t Ssd(const uint8_t* a, const uint8_t* b, int n) {
    int64_t s = 0;
    for (int i = 0; i < n; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return s;
}

int Sad(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int size) {
    int s = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            s += std::abs(a[y * strideA + x] - b[y * strideB + x]);
    return s;
}

// The residual of the 4 × 4 block at (x, y) of a `stride`-wide source and prediction.
Block4x4 Residual(const uint8_t* source, const uint8_t* pred, int stride, int x, int y) {
    Block4x4 r{};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            r[size_t(j * 4 + i)] =
                source[(y + j) * stride + x + i] - pred[(y + j) * stride + x + i];
    return r;
}

// Prediction and output share one stride and position. Clipping is part of the reconstruction,
// because the sum can leave the 8-bit range after quantisation.
void AddResidual(const Block4x4& residual, const uint8_t* pred, uint8_t* out, int stride, int x,
                 int y) {
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const int at = (y + j) * stride + x + i;
            out[at] = Clip(pred[at] + residual[size_t(j * 4 + i)]);
        }
}

// The table maps a scan position to a raster index, so the result runs from low to high frequency
// as the entropy coder expects.
void ToScan(const Block4x4& raster, std::array<int32_t, 16>& scan) {
    for (int k = 0; k < 16; ++k)
        scan[size_t(k)] = raster[kZigZag4x4[size_t(k)]];
}

// Callers pass 1 as `from` to leave out slot 0 where the DC is coded separately.
bool AnyNonZero(const std::array<int32_t, 16>& levels, int from) {
    return std::any_of(levels.begin() + from, levels.end(), [](int32_t v) { return v != 0; });
}

uint8_t CountNonZero(const std::array<int32_t, 16>& levels, int from) {
    return uint8_t(std::count_if(levels.begin() + from, levels.end(), [](int32_t v) { return v; }));
}

// Predicts, transforms, quantises and reconstructs one 8 × 8 chroma component.
void CodeChromaComponent(CodedMacroblock& mb, int c, const uint8_t* source, const uint8_t* pred,
                         int qpc, bool intra) {
    std::array<int32_t, 4> dc{};
    std::array<Block4x4, 4> ac{};
    for (int b = 0; b < 4; ++b) {
        ac[size_t(b)] = ForwardTransform(Residual(source, pred, 8, (b % 2) * 4, (b / 2) * 4));
        // The DC is saved before Quantise and its slot then cleared, so that it travels only
        // through the 2 × 2 transform and the AC scan keeps a zero at index 0.
        dc[size_t(b)] = ac[size_t(b)][0];
        Quantise(ac[size_t(b)], qpc, intra, 1);
        ac[size_t(b)][0] = 0;
        ToScan(ac[size_t(b)], mb.chromaAc[size_t(c)][size_t(b)]);
    }
    std::array<int32_t, 4> dcLevels = ChromaDcTransform(dc);
    for (int32_t& v : dcLevels)
        v = QuantiseDc(v, qpc, intra);
    mb.chromaDc[size_t(c)] = dcLevels;
    const std::array<int32_t, 4> dcScaled = ChromaDcScaled(dcLevels, qpc);
    for (int b = 0; b < 4; ++b) {
        Block4x4 d = ac[size_t(b)];
        // The DC goes in after ScaleLevels, since ChromaDcScaled has already scaled it. Working on
        // a copy leaves the quantised levels intact.
        ScaleLevels(d, qpc, true);
        d[0] = dcScaled[size_t(b)];
        AddResidual(InverseTransform(d), pred, mb.chroma[size_t(c)].data(), 8, (b % 2) * 4,
                    (b / 2) * 4);
    }
}

// Both chroma components from their prediction, and the chroma half of coded_block_pattern.
void CodeChromaFrom(CodedMacroblock& mb, const SourceMacroblock& source,
                    const std::array<std::array<uint8_t, 64>, 2>& pred, int qp, bool intra) {
    // Chroma has its own quantiser, derived from the luma one; everything below uses qpc.
    const int qpc = ChromaQp(qp);
    for (int c = 0; c < 2; ++c)
        CodeChromaComponent(mb, c, source.chroma[size_t(c)].data(), pred[size_t(c)].data(), qpc,
                            intra);
    bool ac = false, dc = false;
    for (int c = 0; c < 2; ++c) {
        for (int b = 0; b < 4; ++b)
            ac |= AnyNonZero(mb.chromaAc[size_t(c)][size_t(b)], 1);
        dc |= std::any_of(mb.chromaDc[size_t(c)].begin(), mb.chromaDc[size_t(c)].end(),
                          [](int32_t v) { return v != 0; });
    }
    // One pattern covers both components: a single AC level in Cb sets 2 for Cr as well, and 2
    // also implies the DC levels.
    mb.cbpChroma = ac ? 2 : dc ? 1 : 0;
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 4; ++b)
            mb.chromaCoeffs[size_t(c)][size_t(b)] =
                ac ? CountNonZero(mb.chromaAc[size_t(c)][size_t(b)], 1) : 0;
}

void CodeChroma(CodedMacroblock& mb, const SourceMacroblock& source, const Edges& e, int qp) {
    // The mode whose prediction is closest over both components.
    int best = std::numeric_limits<int>::max();
    std::array<std::array<uint8_t, 64>, 2> pred{};
    for (uint8_t mode : {kChromaDc, kChromaHorizontal, kChromaVertical}) {
        std::array<std::array<uint8_t, 64>, 2> p{};
        int sad = 0;
        bool ok = true;
        for (int c = 0; c < 2 && ok; ++c) {
            // The loop ends at the first component that cannot be predicted, and `ok` then keeps
            // the incomplete sum from being compared.
            ok = PredictChroma(mode, e.hasTop ? e.chromaTop[size_t(c)].data() : nullptr,
                               e.hasLeft ? e.chromaLeft[size_t(c)].data() : nullptr,
                               p[size_t(c)].data());
            sad += Sad(source.chroma[size_t(c)].data(), 8, p[size_t(c)].data(), 8, 8);
        }
        // DC needs no neighbour, so some mode always wins and pred is always filled. The strict
        // comparison gives ties to the mode tried first, here DC.
        if (ok && sad < best) {
            best = sad;
            mb.chromaMode = mode;
            pred = p;
        }
    }
    CodeChromaFrom(mb, source, pred, qp, true);
}

void CodeIntra16x16(CodedMacroblock& mb, const SourceMacroblock& source, const Edges& e, int qp) {
    mb.kind = MbKind::Intra16x16;
    std::array<uint8_t, 256> pred{};
    int best = std::numeric_limits<int>::max();
    for (uint8_t mode : {kI16Vertical, kI16Horizontal, kI16Dc}) {
        std::array<uint8_t, 256> p{};
        // Modes lacking their edge are skipped. DC always remains, so pred is set even in the
        // picture's corner.
        if (!PredictLuma(mode, 16, e.hasTop ? e.top.data() : nullptr,
                         e.hasLeft ? e.left.data() : nullptr, p.data()))
            continue;
        const int sad = Sad(source.luma.data(), 16, p.data(), 16, 16);
        if (sad < best) {
            best = sad;
            mb.intra16x16Mode = mode;
            pred = p;
        }
    }
    Block4x4 dc{};
    std::array<Block4x4, 16> ac{};
    bool anyAc = false;
    for (int r = 0; r < 16; ++r) {
        ac[size_t(r)] = ForwardTransform(
            Residual(source.luma.data(), pred.data(), 16, (r % 4) * 4, (r / 4) * 4));
        // The sixteen DCs form a 4 × 4 block of their own in raster order, and dcScaled returns
        // them by the same index.
        dc[size_t(r)] = ac[size_t(r)][0];
        Quantise(ac[size_t(r)], qp, true, 1);
        ac[size_t(r)][0] = 0;
        ToScan(ac[size_t(r)], mb.lumaLevels[size_t(r)]);
        anyAc |= AnyNonZero(mb.lumaLevels[size_t(r)], 1);
    }
    Block4x4 dcLevels = ForwardLumaDc(dc);
    for (int32_t& v : dcLevels)
        v = QuantiseDc(v, qp, true);
    ToScan(dcLevels, mb.lumaDc);
    // Intra16x16 can signal only all or nothing, so one AC level anywhere makes the pattern 15 and
    // every block's AC is coded.
    mb.cbpLuma = anyAc ? 15 : 0;
    const Block4x4 dcScaled = LumaDcScaled(dcLevels, qp);
    for (int r = 0; r < 16; ++r) {
        // Counts AC levels only; the DC levels in lumaDc are not included in what neighbours read.
        mb.lumaCoeffs[size_t(r)] = anyAc ? CountNonZero(mb.lumaLevels[size_t(r)], 1) : 0;
        Block4x4 d = ac[size_t(r)];
        ScaleLevels(d, qp, true);
        d[0] = dcScaled[size_t(r)];
        AddResidual(InverseTransform(d), pred.data(), mb.luma.data(), 16, (r % 4) * 4, (r / 4) * 4);
    }
}

// The mode a decoder predicts for 4 × 4 block (x, y): the lesser of its neighbours' modes, DC
// when either is missing or may not be read, and DC for a neighbour of another intra kind.
int PredictedIntra4x4Mode(const CodedMacroblock& mb, const Neighbours& n, int x, int y) {
    // Returns −1 for a neighbour that is missing or unusable, which differs from a real mode and
    // forces DC below.
    auto modeOf = [](const MacroblockState* m, int index) {
        if (!m || !m->IntraUsable())
            return -1;
        return m->kind == MbKind::Intra4x4 ? int(m->intra4x4Modes[size_t(index)]) : int(kI4Dc);
    };
    // Inside the macroblock the modes chosen so far are read, so blocks must be visited in coding
    // order. At its border, y · 4 + 3 is the left neighbour's last column and 12 + x the upper
    // neighbour's bottom row.
    const int a = x > 0 ? mb.intra4x4Modes[size_t(y * 4 + x - 1)] : modeOf(n.left, y * 4 + 3);
    const int b = y > 0 ? mb.intra4x4Modes[size_t((y - 1) * 4 + x)] : modeOf(n.top, 12 + x);
    if (a < 0 || b < 0)
        return kI4Dc;
    return std::min(a, b);
}

// Expects mb to hold the coded chroma already; only the luma part, the kind and the luma pattern
// are filled in here.
void CodeIntra4x4(CodedMacroblock& mb, const SourceMacroblock& source, const Edges& e,
                  const Neighbours& n, int qp, double lambdaSad) {
    mb.kind = MbKind::Intra4x4;
    mb.cbpLuma = 0;
    std::array<uint8_t, 256> pred{};
    // Runs in luma4x4BlkIdx order, so the blocks above and to the left are reconstructed before
    // they are read. i is the coding index and r the raster index; remIntra4x4 uses i, the other
    // arrays r.
    for (int i = 0; i < 16; ++i) {
        const int r = RasterOfBlock(i), x = (r % 4) * 4, y = (r / 4) * 4;
        std::array<uint8_t, 4> top{}, left{};
        const bool hasTop = y > 0 || e.hasTop, hasLeft = x > 0 || e.hasLeft;
        for (int k = 0; k < 4; ++k) {
            // Samples from this macroblock come from its reconstruction, those outside it from the
            // neighbours' edges.
            top[size_t(k)] = y > 0 ? mb.luma[size_t((y - 1) * 16 + x + k)] : e.top[size_t(x + k)];
            left[size_t(k)] = x > 0 ? mb.luma[size_t((y + k) * 16 + x - 1)] : e.left[size_t(y + k)];
        }
        const int predicted = PredictedIntra4x4Mode(mb, n, r % 4, r / 4);
        double best = std::numeric_limits<double>::max();
        std::array<uint8_t, 16> chosen{};
        for (uint8_t mode : {kI4Vertical, kI4Horizontal, kI4Dc}) {
            std::array<uint8_t, 16> p{};
            if (!PredictLuma(mode, 4, hasTop ? top.data() : nullptr,
                             hasLeft ? left.data() : nullptr, p.data()))
                continue;
            // The predicted mode costs one bit and another costs four: the flag plus three bits of
            // remainder.
            const double cost = Sad(&source.luma[size_t(y * 16 + x)], 16, p.data(), 4, 4) +
                                lambdaSad * (mode == predicted ? 1 : 4);
            if (cost < best) {
                best = cost;
                mb.intra4x4Modes[size_t(r)] = mode;
                chosen = p;
            }
        }
        const int mode = mb.intra4x4Modes[size_t(r)];
        // The predicted mode needs no number, so modes above it move down by one: with 1
        // predicted, mode 0 stays 0 and mode 2 becomes 1.
        mb.remIntra4x4[size_t(i)] =
            mode == predicted ? 0xFF : uint8_t(mode < predicted ? mode : mode - 1);
        for (int j = 0; j < 4; ++j)
            std::copy_n(&chosen[size_t(j * 4)], 4, &pred[size_t((y + j) * 16 + x)]);
        Block4x4 w = ForwardTransform(Residual(source.luma.data(), pred.data(), 16, x, y));
        Quantise(w, qp, true);
        // The levels must be copied out before ScaleLevels, which overwrites w in place for the
        // reconstruction.
        ToScan(w, mb.lumaLevels[size_t(r)]);
        mb.lumaCoeffs[size_t(r)] = CountNonZero(mb.lumaLevels[size_t(r)], 0);
        // Four consecutive coding indices make up one 8 × 8 quarter, so i / 4 is its bit.
        if (mb.lumaCoeffs[size_t(r)])
            mb.cbpLuma |= uint8_t(1 << (i / 4));
        ScaleLevels(w, qp, false);
        AddResidual(InverseTransform(w), pred.data(), mb.luma.data(), 16, x, y);
    }
}

// P_L0_16x16 with a zero motion vector: the reference picture's samples of the macroblock,
// and the residual against them.
CodedMacroblock CodeInter16x16(const SourceMacroblock& source, const SourceMacroblock& reference,
                               int qp) {
    CodedMacroblock mb;
    mb.kind = MbKind::Inter16x16;
    // Chroma is predicted from the reference too, so no chroma mode is searched and quantisation
    // runs with intra false.
    CodeChromaFrom(mb, source, reference.chroma, qp, false);
    for (int r = 0; r < 16; ++r) {
        const int x = (r % 4) * 4, y = (r / 4) * 4;
        Block4x4 w =
            ForwardTransform(Residual(source.luma.data(), reference.luma.data(), 16, x, y));
        Quantise(w, qp, false);
        ToScan(w, mb.lumaLevels[size_t(r)]);
        mb.lumaCoeffs[size_t(r)] = CountNonZero(mb.lumaLevels[size_t(r)], 0);
        // Here r is a raster index, so the quarter is worked out from row and column: block 6
        // gives bit 1 and block 13 bit 2.
        if (mb.lumaCoeffs[size_t(r)])
            mb.cbpLuma |= uint8_t(1 << ((r / 8) * 2 + (r % 4) / 2));
        ScaleLevels(w, qp, false);
        AddResidual(InverseTransform(w), reference.luma.data(), mb.luma.data(), 16, x, y);
    }
    return mb;
}

// Compares the reconstruction, not the prediction, with the source, and weighs luma and chroma
// samples equally.
int64_t Distortion(const CodedMacroblock& mb, const SourceMacroblock& source) {
    return Ssd(mb.luma.data(), source.luma.data(), 256) +
           Ssd(mb.chroma[0].data(), source.chroma[0].data(), 64) +
           Ssd(mb.chroma[1].data(), source.chroma[1].data(), 64);
}

// Writes the macroblock into a scratch writer just to count its bits. The neighbours must be the
// real ones, because they affect the code lengths; the skip run before the macroblock is not
// included.
size_t BitsOf(const CodedMacroblock& mb, const Neighbours& n) {
    BitWriter w;
    WriteMacroblockLayer(w, mb, n);
    return w.BitCount();
}

}  // namespace

// I_PCM: exact, at 8 bits a sample plus mb_type and the alignment before them.
constexpr double kPcmBits = 9 + 4 + 384 * 8;

CodedMacroblock CodeMacroblock(const SourceMacroblock& source, const SourceMacroblock* reference,
                               int qp, const Neighbours& around) {
    const Edges edges = EdgesOf(around);
    // The reference encoder's Lagrange multiplier for mode decisions by squared error.
    const double lambda = 0.85 * std::pow(2.0, (qp - 12) / 3.0);

    // The chroma choice does not depend on the luma mode, so it is made once and copied into both
    // intra candidates.
    CodedMacroblock chroma;
    CodeChroma(chroma, source, edges, qp);

    CodedMacroblock i16 = chroma;
    CodeIntra16x16(i16, source, edges, qp);
    CodedMacroblock i4 = chroma;
    // The 4 × 4 search measures absolute rather than squared error, hence the square root: at qp
    // 24 lambda is 0.85 · 16 = 13.6 and its root about 3.7.
    CodeIntra4x4(i4, source, edges, around, qp, std::sqrt(lambda));

    const double costI16 = double(Distortion(i16, source)) + lambda * double(BitsOf(i16, around));
    const double costI4 = double(Distortion(i4, source)) + lambda * double(BitsOf(i4, around));
    if (reference) {
        // Where most of the macroblock is what the reference shows (a pointer over a still
        // window), the residual against it is far cheaper than any intra prediction.
        CodedMacroblock inter = CodeInter16x16(source, *reference, qp);
        const double costInter =
            double(Distortion(inter, source)) + lambda * double(BitsOf(inter, around));
        // Inter must beat both intra candidates and PCM strictly, so a tie goes to a macroblock
        // that does not depend on the reference.
        if (costInter < std::min(costI16, costI4) && costInter < lambda * kPcmBits)
            return inter;
    }
    // PCM has no distortion, so its cost is its bits alone: 3085 of them, or about 2622 at qp 12
    // where lambda is 0.85. Lambda doubles every three qp steps, which makes PCM a choice mainly
    // for low qp.
    if (lambda * kPcmBits < std::min(costI16, costI4)) {
        CodedMacroblock pcm;
        pcm.kind = MbKind::Pcm;
        // The samples are sent as they are, so the source is also the reconstruction that later
        // macroblocks predict from.
        pcm.luma = source.luma;
        pcm.chroma = source.chroma;
        return pcm;
    }
    return costI16 <= costI4 ? i16 : i4;
}

}  // namespace orvane::h264
