// The residual and macroblock syntax our intra macroblocks are written with, against the
// standard's tables and a worked example, and the level escapes read back by the standard's
// own decoding rule.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/h264/bits.h"
#include "engine/h264/cavlc.h"
#include "engine/h264/macroblock_layer.h"
#include "tests/support/h264_bits.h"

namespace orvane::h264 {
namespace {

using test::BitsOf;

// Writes a code as text, most significant bit first. The length decides how many digits appear, so
// leading zeros survive: bits 1 with length 3 gives "001". This overload takes a table code; the
// one from test:: is called on a BitWriter.
std::string BitsOf(Vlc code) {
    std::string s;
    for (int i = code.length - 1; i >= 0; --i)
        s += (code.bits >> i) & 1 ? '1' : '0';
    return s;
}

// No code of a table is the start of another: a decoder could not tell them apart.
void ExpectPrefixFree(const std::vector<std::string>& codes, const std::string& table) {
    // Each pair is compared in both orders, since either code may be the shorter. Two equal codes
    // fail as well, because a string starts with itself.
    for (size_t i = 0; i < codes.size(); ++i)
        for (size_t j = 0; j < codes.size(); ++j)
            if (i != j) {
                // With position 0, rfind looks only at the start of the string, so it returns 0
                // for a prefix and npos otherwise.
                EXPECT_NE(codes[j].rfind(codes[i], 0), 0u)
                    << table << ": " << codes[i] << " starts " << codes[j];
            }
}

// nC picks the column: 0 to 1, 2 to 3, 4 to 7, 8 and up, and -1 for chroma DC. The rows use
// different values from within a range, such as 4, 5 and 7, so a wrongly placed limit shows.
struct TokenCase {
    int nC, totalCoeff, trailingOnes;
    const char* bits;
};

// Rows of Table 9-5 in each of its nC columns.
constexpr TokenCase kTokens[] = {
    {0, 0, 0, "1"},
    {1, 1, 1, "01"},
    {0, 1, 0, "000101"},
    {0, 2, 2, "001"},
    {1, 3, 3, "00011"},
    {0, 4, 0, "0000000111"},
    {0, 16, 0, "0000000000000100"},
    {0, 13, 0, "0000000000001111"},
    {0, 16, 3, "0000000000001000"},
    {2, 0, 0, "11"},
    {3, 1, 1, "10"},
    {2, 3, 3, "0101"},
    {3, 16, 3, "00000000000100"},
    {4, 0, 0, "1111"},
    {7, 1, 1, "1110"},
    {5, 16, 0, "0000000001"},
    {8, 0, 0, "000011"},
    {8, 1, 0, "000000"},
    {9, 1, 1, "000001"},
    {16, 16, 3, "111111"},
    {-1, 0, 0, "01"},
    {-1, 1, 1, "1"},
    {-1, 2, 2, "001"},
    {-1, 4, 0, "000010"},
    {-1, 4, 3, "0000000"},
};

TEST(H264Cavlc, CoeffTokensMatchTheStandardsTableInEveryNcRange) {
    for (const TokenCase& c : kTokens)
        EXPECT_EQ(BitsOf(CoeffToken(c.nC, c.totalCoeff, c.trailingOnes)), c.bits)
            << "nC " << c.nC << " TotalCoeff " << c.totalCoeff << " T1 " << c.trailingOnes;
    // One nC stands for each column. A chroma DC block holds at most 4 coefficients, hence the
    // lower limit for -1.
    for (int nC : {0, 2, 4, 8, -1}) {
        std::vector<std::string> codes;
        // Trailing ones can exceed neither the coefficient count nor 3. That makes 1 + 2 + 3 + 14
        // × 4 = 62 codes for an ordinary column and 14 for chroma DC.
        for (int total = 0; total <= (nC < 0 ? 4 : 16); ++total)
            for (int ones = 0; ones <= std::min(total, 3); ++ones)
                codes.push_back(BitsOf(CoeffToken(nC, total, ones)));
        ExpectPrefixFree(codes, "coeff_token nC " + std::to_string(nC));
    }
}

TEST(H264Cavlc, TotalZerosAndRunBeforeMatchTheStandardsTables) {
    struct Case {
        Vlc code;
        const char* bits;
    };
    // The last argument of TotalZeros selects the chroma DC tables, whose codes differ: one
    // coefficient and three zeros is "000" there.
    const Case cases[] = {
        {TotalZeros(1, 0, false), "1"},
        {TotalZeros(1, 15, false), "000000001"},
        {TotalZeros(2, 0, false), "111"},
        {TotalZeros(2, 14, false), "000000"},
        {TotalZeros(5, 3, false), "111"},
        {TotalZeros(8, 0, false), "000001"},
        {TotalZeros(15, 1, false), "1"},
        {TotalZeros(1, 0, true), "1"},
        {TotalZeros(1, 3, true), "000"},
        {TotalZeros(3, 1, true), "0"},
        {RunBefore(1, 0), "1"},
        {RunBefore(1, 1), "0"},
        {RunBefore(3, 3), "00"},
        {RunBefore(6, 1), "000"},
        {RunBefore(7, 0), "111"},
        {RunBefore(9, 7), "0001"},
        {RunBefore(14, 14), "00000000001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BitsOf(c.code), c.bits);
    // A block with all 16 coefficients has no room for zeros, so the tables end at 15, where only
    // 0 or 1 zeros remain.
    for (int total = 1; total < 16; ++total) {
        std::vector<std::string> codes;
        for (int zeros = 0; zeros <= 16 - total; ++zeros)
            codes.push_back(BitsOf(TotalZeros(total, zeros, false)));
        ExpectPrefixFree(codes, "total_zeros TotalCoeff " + std::to_string(total));
    }
    // The same limit for four positions: totals 1 to 3, with at most 4 - total zeros.
    for (int total = 1; total < 4; ++total) {
        std::vector<std::string> codes;
        for (int zeros = 0; zeros <= 4 - total; ++zeros)
            codes.push_back(BitsOf(TotalZeros(total, zeros, true)));
        ExpectPrefixFree(codes, "chroma DC total_zeros TotalCoeff " + std::to_string(total));
    }
    // More than 6 zeros left share one column, entered here as 7. Its runs reach 14, because a run
    // is only written while another coefficient follows, and two coefficients leave 14 of 16
    // positions.
    for (int left = 1; left <= 7; ++left) {
        std::vector<std::string> codes;
        for (int run = 0; run <= (left < 7 ? left : 14); ++run)
            codes.push_back(BitsOf(RunBefore(left, run)));
        ExpectPrefixFree(codes, "run_before zerosLeft " + std::to_string(left));
    }
}

// levelCode as the standard decodes it from level_prefix and level_suffix.
uint32_t ReadLevelCode(BitReader& r, int suffixLength) {
    int prefix = 0;
    // The 1 that ends the prefix is consumed too. The Failed check ends the loop if the data runs
    // out before a 1 is found.
    while (!r.Failed() && r.U(1) == 0)
        ++prefix;
    // Prefix 14 gets a 4-bit suffix only at suffix length 0. From prefix 15 on the suffix has
    // prefix - 3 bits: 12 at 15, 13 at 16.
    const int suffixSize = prefix == 14 && suffixLength == 0 ? 4
                           : prefix >= 15                    ? prefix - 3
                                                             : suffixLength;
    uint32_t code = (uint32_t(std::min(15, prefix)) << suffixLength) + r.U(suffixSize);
    // At suffix length 0, prefix 14 already covers 14 to 29, so prefix 15 has to start at 15 + 15
    // = 30.
    if (prefix >= 15 && suffixLength == 0)
        code += 15;
    // Each longer prefix continues where the previous one ended. At suffix length 0, prefix 15
    // ends at 30 + 4095 = 4125, and prefix 16 adds 8192 - 4096 and starts at 4126.
    if (prefix >= 16)
        code += (1u << (prefix - 3)) - 4096;
    return code;
}

TEST(H264Cavlc, LevelCodesAndTheirEscapesReadBackByTheStandardsRule) {
    struct Case {
        uint32_t levelCode;
        int suffixLength;
        const char* bits;
    };
    // The rows sit at the range limits: at suffix length 0, 13 is the last code without a suffix,
    // 14 and 29 bound the 4-bit suffix, and 30 is the first with 12 bits.
    const Case cases[] = {
        {0, 0, "1"},
        {13, 0, "00000000000001"},
        {14, 0,
         "000000000000001"
         "0000"},
        {29, 0,
         "000000000000001"
         "1111"},
        {30, 0,
         "0000000000000001"
         "000000000000"},
        {3, 1,
         "01"
         "1"},
        {29, 1,
         "000000000000001"
         "1"},
        {30, 1,
         "0000000000000001"
         "000000000000"},
        {4, 2,
         "01"
         "00"},
    };
    for (const Case& c : cases) {
        BitWriter w;
        WriteLevelCode(w, c.levelCode, c.suffixLength);
        EXPECT_EQ(BitsOf(w), c.bits) << c.levelCode << " at suffix length " << c.suffixLength;
    }
    // Every range up to the escapes of High profile (prefix 16 and more).
    for (int suffixLength = 0; suffixLength <= 6; ++suffixLength) {
        // 4125 and 4126 straddle the step to prefix 16 at suffix lengths 0 and 1. The last two
        // values straddle the first 12-bit escape from suffix length 1 up: 29 and 30 at 1, 959 and
        // 960 at 6.
        for (uint32_t code : {0u, 1u, 13u, 14u, 29u, 30u, 100u, 4125u, 4126u, 12000u, 20000u,
                              (15u << suffixLength) - 1, 15u << suffixLength}) {
            BitWriter w;
            WriteLevelCode(w, code, suffixLength);
            w.TrailingBits();
            BitReader r(w.Bytes());
            EXPECT_EQ(ReadLevelCode(r, suffixLength), code) << "suffix length " << suffixLength;
            EXPECT_FALSE(r.Failed());
        }
    }
}

// The textbook example of a 4 × 4 block (rows 0 3 −1 0 / 0 −1 1 0 / 1 0 0 0 / 0, in zig-zag
// order 0 3 0 1 −1 −1 0 1, nC 0): five levels, three trailing ones, three zeros.
TEST(H264Cavlc, AResidualBlockIsWrittenAsTheWorkedExample) {
    // Coefficients are coded from the last back to the first: signs 0, 1, 1 for the trailing ones
    // 1, -1, -1, then level 1 as "1" and level 3 as "0010". After total_zeros "111" come the runs
    // 1, 0, 0, 1; the lowest coefficient needs none, as its run is whatever zeros remain.
    const int32_t levels[16] = {0, 3, 0, 1, -1, -1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    BitWriter w;
    EXPECT_EQ(WriteResidualBlock(w, levels, 0), 5);
    EXPECT_EQ(BitsOf(w),
              "0000100"
              "011"
              "1"
              "0010"
              "111"
              "10"
              "1"
              "1"
              "01");
    BitWriter empty;
    // An all-zero block is its coeff_token alone; no levels, total_zeros or runs follow.
    const int32_t none[15] = {};
    EXPECT_EQ(WriteResidualBlock(empty, none, 3), 0);
    EXPECT_EQ(BitsOf(empty), "11");
    // A chroma DC block: maxNumCoeff 4, its own total_zeros table.
    BitWriter dc;
    // The 2 is subtracted because, with fewer than three trailing ones, the next level cannot be
    // ±1. One zero precedes the coefficient, giving total_zeros "01", and a single coefficient has
    // no run_before.
    const int32_t chroma[4] = {0, -2, 0, 0};
    EXPECT_EQ(WriteResidualBlock(dc, chroma, -1), 1);
    // −2 as the first level after no trailing ones: levelCode 3 − 2.
    EXPECT_EQ(BitsOf(dc),
              "000111"
              "01"
              "01");
}

TEST(H264Macroblock, MbTypesCodedBlockPatternsAndNcFollowTheStandard) {
    // In a P slice the intra types follow the five inter ones, so each is its I-slice number plus
    // 5. Intra16x16 counts 1 + mode + 4 × chroma pattern, plus 12 when luma is coded: mode 2 alone
    // gives 5 + 3 = 8, and mode 0 with chroma 2 and luma 15 gives 5 + 1 + 8 + 12 = 26.
    CodedMacroblock mb;
    mb.kind = MbKind::Intra4x4;
    EXPECT_EQ(MbTypeInPSlice(mb), 5u);
    mb.kind = MbKind::Intra16x16;
    mb.intra16x16Mode = 2;
    EXPECT_EQ(MbTypeInPSlice(mb), 8u) << "I_16x16_2_0_0";
    mb.intra16x16Mode = 0;
    mb.cbpChroma = 2;
    mb.cbpLuma = 15;
    EXPECT_EQ(MbTypeInPSlice(mb), 26u) << "I_16x16_0_2_1";
    mb.kind = MbKind::Pcm;
    EXPECT_EQ(MbTypeInPSlice(mb), 30u);
    mb.kind = MbKind::Inter16x16;
    EXPECT_EQ(MbTypeInPSlice(mb), 0u) << "P_L0_16x16";

    // Table 9-4, Intra_4x4 column, and every pattern has exactly one code.
    const int intra[][2] = {{47, 0}, {31, 1},  {15, 2}, {0, 3},
                            {23, 4}, {16, 16}, {1, 29}, {41, 47}};
    for (const auto& [cbp, code] : intra)
        EXPECT_EQ(IntraCbpCodeNum(cbp), uint32_t(code)) << "cbp " << cbp;
    // … and its Inter column.
    const int inter[][2] = {{0, 0}, {16, 1}, {1, 2}, {47, 12}, {31, 19}, {17, 32}, {41, 47}};
    for (const auto& [cbp, code] : inter)
        EXPECT_EQ(InterCbpCodeNum(cbp), uint32_t(code)) << "inter cbp " << cbp;
    std::set<uint32_t> codes, interCodes;
    // A pattern is the four luma bits plus 16 times the chroma value 0 to 2, so 48 exist. A code
    // used twice would leave its set smaller than that.
    for (int cbp = 0; cbp < 48; ++cbp) {
        codes.insert(IntraCbpCodeNum(cbp));
        interCodes.insert(InterCbpCodeNum(cbp));
    }
    EXPECT_EQ(codes.size(), 48u);
    EXPECT_EQ(interCodes.size(), 48u);

    // -1 marks a neighbour that is not available. With both present the result is the average
    // rounded up, so 2 and 3 give 3; with one it is that one's count, and with neither it is 0.
    const int nc[][3] = {{-1, -1, 0}, {3, -1, 3}, {-1, 5, 5}, {2, 3, 3}, {16, 0, 8}, {0, 0, 0}};
    for (const auto& [left, top, expected] : nc)
        EXPECT_EQ(PredictedCoeffs(left, top), expected) << left << " " << top;
}

}  // namespace
}  // namespace orvane::h264
