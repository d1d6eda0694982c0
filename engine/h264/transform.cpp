/*
 * Turns 4 × 4 residual blocks into quantised levels and back in integer arithmetic. Going in,
 * ForwardTransform feeds Quantise, while DC values coded apart pass through a Hadamard transform
 * and QuantiseDc. Coming back, the DC functions and ScaleLevels rebuild the coefficients for
 * InverseTransform. No state is kept between calls, so both directions must be given the same qp;
 * it indexes tables unchecked and must not be negative.
 */
#include "engine/h264/transform.h"

#include <cstdlib>

namespace orvane::h264 {

const std::array<uint8_t, 16> kZigZag4x4 = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};

namespace {

// The quantiser's multipliers and the decoder's scale factors by qp % 6, for the three kinds
// of position in a 4 × 4 block: both coordinates even, both odd, the rest.
constexpr int32_t kQuant[6][3] = {{13107, 5243, 8066}, {11916, 4660, 7490}, {10082, 4194, 6554},
                                  {9362, 3647, 5825},  {8192, 3355, 5243},  {7282, 2893, 4559}};
// Tied to kQuant: in each row the products of matching entries stay near 131072, 83880 and 104860
// (13107 · 10, 5243 · 16, 8066 · 13), so neither table can change alone.
constexpr int32_t kScale[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16},
                                  {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};

int PositionKind(int i) {
    const int x = i % 4, y = i / 4;
    if (x % 2 == 0 && y % 2 == 0)
        return 0;
    return x % 2 == 1 && y % 2 == 1 ? 1 : 2;
}

// Flat scaling matrices: LevelScale4x4 = 16 · normAdjust4x4.
int32_t LevelScale(int qp, int i) {
    return 16 * kScale[qp % 6][PositionKind(i)];
}

// Works on the magnitude, so w and -w give opposite levels. At qp 0, a DC of 2 gives (26214 +
// 10922) >> 15 = 1 for intra, but (26214 + 5461) >> 15 = 0 for inter.
int32_t QuantiseOne(int32_t w, int32_t multiplier, int shift, bool intra) {
    // As the reference encoder rounds.
    const int32_t rounding = (int32_t(1) << shift) / (intra ? 3 : 6);
    const int32_t level = int32_t((int64_t(std::abs(w)) * multiplier + rounding) >> shift);
    return w < 0 ? -level : level;
}

}  // namespace

int ChromaQp(int qp) {
    // Covers qp 30 to 51; a larger qp would read past the end.
    static constexpr uint8_t kAbove29[22] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36,
                                             36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};
    return qp < 30 ? qp : kAbove29[qp - 30];
}

Block4x4 ForwardTransform(const Block4x4& x) {
    Block4x4 t{}, w{};
    for (int r = 0; r < 4; ++r) {
        const int32_t* p = &x[size_t(r) * 4];
        const int32_t s03 = p[0] + p[3], d03 = p[0] - p[3], s12 = p[1] + p[2], d12 = p[1] - p[2];
        t[r * 4 + 0] = s03 + s12;
        t[r * 4 + 1] = 2 * d03 + d12;
        t[r * 4 + 2] = s03 - s12;
        t[r * 4 + 3] = d03 - 2 * d12;
    }
    for (int c = 0; c < 4; ++c) {
        const int32_t s03 = t[c] + t[12 + c], d03 = t[c] - t[12 + c];
        const int32_t s12 = t[4 + c] + t[8 + c], d12 = t[4 + c] - t[8 + c];
        w[c] = s03 + s12;
        w[4 + c] = 2 * d03 + d12;
        w[8 + c] = s03 - s12;
        w[12 + c] = d03 - 2 * d12;
    }
    return w;
}

namespace {

// The matrix is symmetric and its own inverse up to a factor of 16, so both directions share it.
Block4x4 Hadamard4x4(const Block4x4& x) {
    Block4x4 t{}, y{};
    for (int r = 0; r < 4; ++r) {
        const int32_t* p = &x[size_t(r) * 4];
        const int32_t s01 = p[0] + p[1], d01 = p[0] - p[1], s23 = p[2] + p[3], d23 = p[2] - p[3];
        t[r * 4 + 0] = s01 + s23;
        t[r * 4 + 1] = s01 - s23;
        t[r * 4 + 2] = d01 - d23;
        t[r * 4 + 3] = d01 + d23;
    }
    for (int c = 0; c < 4; ++c) {
        const int32_t s01 = t[c] + t[4 + c], d01 = t[c] - t[4 + c];
        const int32_t s23 = t[8 + c] + t[12 + c], d23 = t[8 + c] - t[12 + c];
        y[c] = s01 + s23;
        y[4 + c] = s01 - s23;
        y[8 + c] = d01 - d23;
        y[12 + c] = d01 + d23;
    }
    return y;
}

}  // namespace

Block4x4 ForwardLumaDc(const Block4x4& dc) {
    Block4x4 y = Hadamard4x4(dc);
    for (int32_t& v : y)
        v /= 2;  // towards zero, as the reference encoder halves it
    return y;
}

std::array<int32_t, 4> ChromaDcTransform(const std::array<int32_t, 4>& c) {
    return {c[0] + c[1] + c[2] + c[3], c[0] - c[1] + c[2] - c[3], c[0] + c[1] - c[2] - c[3],
            c[0] - c[1] - c[2] + c[3]};
}

// Every six steps of qp add one to the shift, which halves the levels. With `from` 1, w[0] stays
// an unquantised coefficient.
void Quantise(Block4x4& w, int qp, bool intra, int from) {
    for (int i = from; i < 16; ++i)
        w[i] = QuantiseOne(w[i], kQuant[qp % 6][PositionKind(i)], 15 + qp / 6, intra);
}

int32_t QuantiseDc(int32_t coefficient, int qp, bool intra) {
    // Every value here is a DC, so the multiplier for position 0 applies wherever it sits in its
    // own block.
    return QuantiseOne(coefficient, kQuant[qp % 6][0], 16 + qp / 6, intra);
}

void ScaleLevels(Block4x4& c, int qp, bool keepDc) {
    for (int i = keepDc ? 1 : 0; i < 16; ++i) {
        if (c[i] == 0)
            continue;
        const int32_t scaled = c[i] * LevelScale(qp, i);
        // The two forms meet at qp 24, where the shift reaches zero. A DC level of 3 becomes (480
        // + 8) >> 4 = 30 at qp 0 and 480 at qp 24.
        c[i] = qp >= 24 ? scaled * (1 << (qp / 6 - 4))
                        : (scaled + (1 << (3 - qp / 6))) >> (4 - qp / 6);
    }
}

// A residual of 1 throughout the macroblock, intra at qp 0, gives DCs of 16, 128 after
// ForwardLumaDc and level 25. Here that becomes (25 · 160 + 32) >> 6 = 63, which InverseTransform
// rounds back to 1.
Block4x4 LumaDcScaled(const Block4x4& levels, int qp) {
    Block4x4 f = Hadamard4x4(levels);
    const int32_t scale = LevelScale(qp, 0);
    for (int32_t& v : f)
        v = qp >= 36 ? v * scale * (1 << (qp / 6 - 6))
                     : (v * scale + (1 << (5 - qp / 6))) >> (6 - qp / 6);
    return f;
}

// Uses qp as given: ChromaQp is not applied here.
std::array<int32_t, 4> ChromaDcScaled(const std::array<int32_t, 4>& levels, int qp) {
    std::array<int32_t, 4> f = ChromaDcTransform(levels);
    for (int32_t& v : f)
        v = (v * LevelScale(qp, 0) * (1 << (qp / 6))) >> 5;
    return f;
}

// Rows must go before columns: the halving shifts drop bits, so the other order can give different
// results.
Block4x4 InverseTransform(const Block4x4& d) {
    Block4x4 g{}, r{};
    for (int row = 0; row < 4; ++row) {
        const int32_t* p = &d[size_t(row) * 4];
        const int32_t e0 = p[0] + p[2], e1 = p[0] - p[2];
        const int32_t e2 = (p[1] >> 1) - p[3], e3 = p[1] + (p[3] >> 1);
        g[row * 4 + 0] = e0 + e3;
        g[row * 4 + 1] = e1 + e2;
        g[row * 4 + 2] = e1 - e2;
        g[row * 4 + 3] = e0 - e3;
    }
    for (int c = 0; c < 4; ++c) {
        const int32_t e0 = g[c] + g[8 + c], e1 = g[c] - g[8 + c];
        const int32_t e2 = (g[4 + c] >> 1) - g[12 + c], e3 = g[4 + c] + (g[12 + c] >> 1);
        r[c] = (e0 + e3 + 32) >> 6;
        r[4 + c] = (e1 + e2 + 32) >> 6;
        r[8 + c] = (e1 - e2 + 32) >> 6;
        r[12 + c] = (e0 - e3 + 32) >> 6;
    }
    return r;
}

}  // namespace orvane::h264
