/*
 * Turns a block of quantised levels into CAVLC bits. WriteResidualBlock drives the work: it
 * collects the non-zero levels from the highest frequency down, then writes coeff_token, the
 * trailing-one signs, the other levels, total_zeros and the runs. That order matters, because a
 * decoder picks the table or length of a later part from the earlier ones. The lookup functions
 * only index constant tables and check no argument, so callers must keep the values in range.
 */
#include "engine/h264/cavlc.h"

#include <cstdlib>

namespace orvane::h264 {

namespace {

// Table 9-5 by nC range (0 ≤ nC < 2, 2 ≤ nC < 4, 4 ≤ nC < 8), [TotalCoeff][TrailingOnes]:
// code lengths and values. nC ≥ 8 is a six-bit fixed-length code and needs no table.
constexpr uint8_t kTokenLength[3][17][4] = {
    {{1, 0, 0, 0},
     {6, 2, 0, 0},
     {8, 6, 3, 0},
     {9, 8, 7, 5},
     {10, 9, 8, 6},
     {11, 10, 9, 7},
     {13, 11, 10, 8},
     {13, 13, 11, 9},
     {13, 13, 13, 10},
     {14, 14, 13, 11},
     {14, 14, 14, 13},
     {15, 15, 14, 14},
     {15, 15, 15, 14},
     {16, 15, 15, 15},
     {16, 16, 16, 15},
     {16, 16, 16, 16},
     {16, 16, 16, 16}},
    {{2, 0, 0, 0},
     {6, 2, 0, 0},
     {6, 5, 3, 0},
     {7, 6, 6, 4},
     {8, 6, 6, 4},
     {8, 7, 7, 5},
     {9, 8, 8, 6},
     {11, 9, 9, 6},
     {11, 11, 11, 7},
     {12, 11, 11, 9},
     {12, 12, 12, 11},
     {12, 12, 12, 11},
     {13, 13, 13, 12},
     {13, 13, 13, 13},
     {13, 14, 13, 13},
     {14, 14, 14, 13},
     {14, 14, 14, 14}},
    {{4, 0, 0, 0},
     {6, 4, 0, 0},
     {6, 5, 4, 0},
     {6, 5, 5, 4},
     {7, 5, 5, 4},
     {7, 5, 5, 4},
     {7, 6, 6, 4},
     {7, 6, 6, 4},
     {8, 7, 7, 5},
     {8, 8, 7, 6},
     {9, 8, 8, 7},
     {9, 9, 8, 8},
     {9, 9, 9, 8},
     {10, 9, 9, 9},
     {10, 10, 10, 10},
     {10, 10, 10, 10},
     {10, 10, 10, 10}},
};
// Values are right-aligned and the matching length supplies the leading zeros: two levels, both
// trailing ones, at nC 0 have length 3 and value 1, hence 001. Length 0 marks pairs that cannot
// occur, with more trailing ones than levels.
constexpr uint8_t kTokenBits[3][17][4] = {
    {{1, 0, 0, 0},
     {5, 1, 0, 0},
     {7, 4, 1, 0},
     {7, 6, 5, 3},
     {7, 6, 5, 3},
     {7, 6, 5, 4},
     {15, 6, 5, 4},
     {11, 14, 5, 4},
     {8, 10, 13, 4},
     {15, 14, 9, 4},
     {11, 10, 13, 12},
     {15, 14, 9, 12},
     {11, 10, 13, 8},
     {15, 1, 9, 12},
     {11, 14, 13, 8},
     {7, 10, 9, 12},
     {4, 6, 5, 8}},
    {{3, 0, 0, 0},
     {11, 2, 0, 0},
     {7, 7, 3, 0},
     {7, 10, 9, 5},
     {7, 6, 5, 4},
     {4, 6, 5, 6},
     {7, 6, 5, 8},
     {15, 6, 5, 4},
     {11, 14, 13, 4},
     {15, 10, 9, 4},
     {11, 14, 13, 12},
     {8, 10, 9, 8},
     {15, 14, 13, 12},
     {11, 10, 9, 12},
     {7, 11, 6, 8},
     {9, 8, 10, 1},
     {7, 6, 5, 4}},
    {{15, 0, 0, 0},
     {15, 14, 0, 0},
     {11, 15, 13, 0},
     {8, 12, 14, 12},
     {15, 10, 11, 11},
     {11, 8, 9, 10},
     {9, 14, 13, 9},
     {8, 10, 9, 8},
     {15, 14, 13, 13},
     {11, 14, 10, 12},
     {15, 10, 13, 12},
     {11, 14, 9, 12},
     {8, 10, 13, 8},
     {13, 7, 9, 12},
     {9, 12, 11, 10},
     {5, 8, 7, 6},
     {1, 4, 3, 2}},
};
// nC = -1 (chroma DC, 4:2:0), [TotalCoeff][TrailingOnes].
constexpr uint8_t kChromaDcTokenLength[5][4] = {
    {2, 0, 0, 0}, {6, 1, 0, 0}, {6, 6, 3, 0}, {6, 7, 7, 6}, {6, 8, 8, 7}};
constexpr uint8_t kChromaDcTokenBits[5][4] = {
    {1, 0, 0, 0}, {7, 1, 0, 0}, {4, 6, 1, 0}, {3, 3, 2, 5}, {2, 3, 2, 0}};

// Tables 9-7 and 9-8, [TotalCoeff − 1][total_zeros].
constexpr uint8_t kZerosLength[15][16] = {
    {1, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 9},
    {3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6, 6, 6, 6},
    {4, 3, 3, 3, 4, 4, 3, 3, 4, 5, 5, 6, 5, 6},
    {5, 3, 4, 4, 3, 3, 3, 4, 3, 4, 5, 5, 5},
    {4, 4, 4, 3, 3, 3, 3, 3, 4, 5, 4, 5},
    {6, 5, 3, 3, 3, 3, 3, 3, 4, 3, 6},
    {6, 5, 3, 3, 3, 2, 3, 4, 3, 6},
    {6, 4, 5, 3, 2, 2, 3, 3, 6},
    {6, 6, 4, 2, 2, 3, 2, 5},
    {5, 5, 3, 2, 2, 2, 4},
    {4, 4, 3, 3, 1, 3},
    {4, 4, 2, 1, 3},
    {3, 3, 1, 2},
    {2, 2, 1},
    {1, 1},
};
// Each row is one entry shorter than the row above, since n levels in 16 positions leave at most
// 16 − n zeros. A block of 16 levels has no row.
constexpr uint8_t kZerosBits[15][16] = {
    {1, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 1},
    {7, 6, 5, 4, 3, 5, 4, 3, 2, 3, 2, 3, 2, 1, 0},
    {5, 7, 6, 5, 4, 3, 4, 3, 2, 3, 2, 1, 1, 0},
    {3, 7, 5, 4, 6, 5, 4, 3, 3, 2, 2, 1, 0},
    {5, 4, 3, 7, 6, 5, 4, 3, 2, 1, 1, 0},
    {1, 1, 7, 6, 5, 4, 3, 2, 1, 1, 0},
    {1, 1, 5, 4, 3, 3, 2, 1, 1, 0},
    {1, 1, 1, 3, 3, 2, 2, 1, 0},
    {1, 0, 1, 3, 2, 1, 1, 1},
    {1, 0, 1, 3, 2, 1, 1},
    {0, 1, 1, 2, 1, 3},
    {0, 1, 1, 1, 1},
    {0, 1, 1, 1},
    {0, 1, 1},
    {0, 1},
};
// Table 9-9 (a), chroma DC of 4:2:0, [TotalCoeff − 1][total_zeros].
constexpr uint8_t kChromaDcZerosLength[3][4] = {{1, 2, 3, 3}, {1, 2, 2, 0}, {1, 1, 0, 0}};
constexpr uint8_t kChromaDcZerosBits[3][4] = {{1, 1, 1, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}};

// Table 9-10, [min(zerosLeft, 7) − 1][run_before].
constexpr uint8_t kRunLength[7][15] = {
    {1, 1},
    {1, 2, 2},
    {2, 2, 2, 2},
    {2, 2, 2, 3, 3},
    {2, 2, 3, 3, 3, 3},
    {2, 3, 3, 3, 3, 3, 3},
    {3, 3, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11},
};
// In the last row, runs from 7 up all have the value 1 and grow by one leading zero each: run 7 is
// 0001, run 8 is 00001.
constexpr uint8_t kRunBits[7][15] = {
    {1, 0},
    {1, 1, 0},
    {3, 2, 1, 0},
    {3, 2, 1, 1, 0},
    {3, 2, 3, 2, 1, 0},
    {3, 0, 1, 3, 2, 5, 4},
    {7, 6, 5, 4, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

void Put(BitWriter& w, Vlc code) {
    w.U(code.length, code.bits);
}

}  // namespace

Vlc CoeffToken(int nC, int totalCoeff, int trailingOnes) {
    if (nC == -1)
        return {kChromaDcTokenLength[totalCoeff][trailingOnes],
                kChromaDcTokenBits[totalCoeff][trailingOnes]};
    // Five levels with two trailing ones give 4 << 2 | 2 = 18, or 010010. The value 3 is free for
    // the empty block because it would otherwise mean one level with three trailing ones.
    if (nC >= 8) {
        // xxxxyy: TotalCoeff − 1 and TrailingOnes; no levels at all is 000011.
        return {6, uint16_t(totalCoeff == 0 ? 3 : (totalCoeff - 1) << 2 | trailingOnes)};
    }
    const int table = nC < 2 ? 0 : nC < 4 ? 1 : 2;
    return {kTokenLength[table][totalCoeff][trailingOnes],
            kTokenBits[table][totalCoeff][trailingOnes]};
}

// Needs at least one level and a block that is not full, since the row is totalCoeff − 1.
Vlc TotalZeros(int totalCoeff, int totalZeros, bool chromaDc) {
    if (chromaDc)
        return {kChromaDcZerosLength[totalCoeff - 1][totalZeros],
                kChromaDcZerosBits[totalCoeff - 1][totalZeros]};
    return {kZerosLength[totalCoeff - 1][totalZeros], kZerosBits[totalCoeff - 1][totalZeros]};
}

// Needs zerosLeft of at least 1. Three zeros left select row 2; seven or more share row 6.
Vlc RunBefore(int zerosLeft, int runBefore) {
    const int table = (zerosLeft < 7 ? zerosLeft : 7) - 1;
    return {kRunLength[table][runBefore], kRunBits[table][runBefore]};
}

void WriteLevelCode(BitWriter& w, uint32_t levelCode, int suffixLength) {
    // Below the escape: a prefix of levelCode >> suffixLength zeros and a one, then the
    // suffix. Prefix 14 at suffix length 0 carries a four-bit suffix.
    if (suffixLength == 0 && levelCode < 14) {
        w.U(int(levelCode), 0);
        w.U(1, 1);
        return;
    }
    // Codes 14 to 29 fill the four-bit suffix exactly: 20 becomes fourteen zeros, a one and 0110.
    if (suffixLength == 0 && levelCode < 30) {
        w.U(14, 0);
        w.U(1, 1);
        w.U(4, levelCode - 14);
        return;
    }
    // At suffix length 2 this covers codes below 60: 13 has prefix 3 and suffix 1, written 0001
    // 01.
    if (suffixLength > 0 && levelCode < (15u << suffixLength)) {
        w.U(int(levelCode >> suffixLength), 0);
        w.U(1, 1);
        w.U(suffixLength, levelCode & ((1u << suffixLength) - 1));
        return;
    }
    // The escape: prefix 15 with 12 bits of suffix, and from prefix 16 on (High profile) a
    // suffix of prefix − 3 bits that starts (1 << (prefix − 3)) − 4096 further on.
    uint32_t rest = levelCode - (suffixLength == 0 ? 30 : (15u << suffixLength));
    int prefix = 15;
    // Each pass skips the range the current prefix can hold. A rest of 5000 exceeds the 4096
    // values of prefix 15, so it becomes 904 in the 13-bit suffix of prefix 16.
    while (rest >= (1u << (prefix - 3))) {
        rest -= 1u << (prefix - 3);
        ++prefix;
    }
    w.U(prefix, 0);
    w.U(1, 1);
    w.U(prefix - 3, rest);
}

int TotalCoeffOf(std::span<const int32_t> levels) {
    int total = 0;
    for (int32_t v : levels)
        total += v != 0;
    return total;
}

// The span's length selects the syntax as well as the bounds: 4 means chroma DC, and more than 16
// would overrun the local arrays.
int WriteResidualBlock(BitWriter& w, std::span<const int32_t> levels, int nC) {
    // The non-zero levels from the highest frequency down, and where each stands.
    int32_t value[16];
    int position[16];
    int totalCoeff = 0;
    for (int i = int(levels.size()) - 1; i >= 0; --i) {
        if (levels[size_t(i)] != 0) {
            value[totalCoeff] = levels[size_t(i)];
            position[totalCoeff++] = i;
        }
    }
    if (totalCoeff == 0) {
        Put(w, CoeffToken(nC, 0, 0));
        return 0;
    }
    // Counts only the zeros below the highest non-zero level. For 7, 0, −1, 1 followed by zeros,
    // the positions are 3, 2, 0, so this is 3 + 1 − 3 = 1.
    const int totalZeros = position[0] + 1 - totalCoeff;
    int trailingOnes = 0;
    // Stops at the first larger magnitude or after three, so a later ±1 is coded as an ordinary
    // level. The example above has two trailing ones.
    while (trailingOnes < totalCoeff && trailingOnes < 3 && std::abs(value[trailingOnes]) == 1)
        ++trailingOnes;
    Put(w, CoeffToken(nC, totalCoeff, trailingOnes));
    for (int i = 0; i < trailingOnes; ++i)
        w.U(1, value[i] < 0 ? 1 : 0);
    int suffixLength = totalCoeff > 10 && trailingOnes < 3 ? 1 : 0;
    for (int i = trailingOnes; i < totalCoeff; ++i) {
        const int32_t level = value[i];
        // Interleaves the signs: 1, −1, 2, −2 become 0, 1, 2, 3.
        uint32_t levelCode = level > 0 ? uint32_t(2 * level - 2) : uint32_t(-2 * level - 1);
        // With fewer than three trailing ones, the next level cannot be ±1, so the two codes for
        // those are skipped. The 7 of the example goes from 12 to 10. The subtraction cannot wrap,
        // as the magnitude here is at least 2.
        if (i == trailingOnes && trailingOnes < 3)
            levelCode -= 2;
        WriteLevelCode(w, levelCode, suffixLength);
        // Must come before the threshold test, whose shift would otherwise be by −1. A first level
        // above 3 in magnitude therefore moves the length from 0 straight to 2.
        if (suffixLength == 0)
            suffixLength = 1;
        if (std::abs(level) > (3 << (suffixLength - 1)) && suffixLength < 6)
            ++suffixLength;
    }
    // A full block has no zeros to announce, and skipping the call also keeps the table index in
    // range.
    const int maxNumCoeff = int(levels.size());
    if (totalCoeff < maxNumCoeff)
        Put(w, TotalZeros(totalCoeff, totalZeros, maxNumCoeff == 4));
    int zerosLeft = totalZeros;
    // The lowest level's run is not written, because it is whatever zeros remain. In the example
    // the runs are 0 and then 1, which uses up the single zero; the 7 needs none.
    for (int i = 0; i < totalCoeff - 1 && zerosLeft > 0; ++i) {
        const int runBefore = position[i] - position[i + 1] - 1;
        Put(w, RunBefore(zerosLeft, runBefore));
        zerosLeft -= runBefore;
    }
    return totalCoeff;
}

}  // namespace orvane::h264
