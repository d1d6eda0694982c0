// The H.264 syntax our filler pictures are written with: Exp-Golomb codes as the standard's
// tables give them, emulation prevention, and the byte stream's NAL units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/h264/bits.h"
#include "engine/h264/stream_syntax.h"
#include "tests/support/h264_bits.h"

namespace orvane::h264 {
namespace {

using test::BitsOf;

std::vector<uint8_t> BytesOf(const std::string& bits) {
    BitWriter w;
    for (char c : bits)
        w.U(1, c == '1');
    return w.Bytes();
}

// The bit strings of codeNum 0..8 (ue) and of the signed values they stand for (se).
struct GolombCase {
    // The code is codeNum + 1 in binary behind one zero fewer than it has digits: 7 gives 8, which
    // is 1000, so 0001000.
    uint32_t codeNum;
    // Odd code numbers stand for (codeNum + 1) / 2 and even ones for -codeNum / 2: 5 gives 3 and 6
    // gives -3.
    int32_t signedValue;
    const char* bits;
};
constexpr GolombCase kGolomb[] = {
    {0, 0, "1"},        {1, 1, "010"},
    {2, -1, "011"},     {3, 2, "00100"},
    {4, -2, "00101"},   {5, 3, "00110"},
    {6, -3, "00111"},   {7, 4, "0001000"},
    {8, -4, "0001001"}, {254, -127, "000000011111111"},
};

TEST(H264Bits, ExpGolombCodesMatchTheStandardsTables) {
    for (const GolombCase& c : kGolomb) {
        BitWriter ue, se;
        ue.Ue(c.codeNum);
        se.Se(c.signedValue);
        EXPECT_EQ(BitsOf(ue), c.bits) << "ue " << c.codeNum;
        EXPECT_EQ(BitsOf(se), c.bits) << "se " << c.signedValue;
        const std::vector<uint8_t> bytes = BytesOf(c.bits);
        BitReader r1(bytes), r2(bytes);
        EXPECT_EQ(r1.Ue(), c.codeNum);
        EXPECT_EQ(r2.Se(), c.signedValue);
        EXPECT_FALSE(r1.Failed());
    }
    // The widest codes: 32 leading zeros would be too many.
    BitWriter w;
    // 0xFFFFFFFE + 1 is 0xFFFFFFFF, 32 digits behind 31 zeros, 63 bits in all. For a codeNum one
    // higher, the sum no longer fits 32 bits.
    w.Ue(0xFFFFFFFEu);
    BitReader r(w.Bytes());
    EXPECT_EQ(r.Ue(), 0xFFFFFFFEu);
    EXPECT_FALSE(r.Failed());
}

TEST(H264Bits, ReadingPastTheEndFailsInsteadOfInventingBits) {
    const std::vector<uint8_t> zeros(2, 0);
    BitReader r(zeros);
    // Sixteen zeros hold no one bit to end the prefix, so the search runs off the end. The result
    // is ignored here: Failed() is what tells a caller.
    r.Ue();
    EXPECT_TRUE(r.Failed());
    BitReader fixed(zeros);
    fixed.U(16);
    EXPECT_FALSE(fixed.Failed());
    fixed.U(1);
    EXPECT_TRUE(fixed.Failed());
}

TEST(H264Bits, CopyingKeepsEveryBitWhateverTheAlignment) {
    const std::string source = "1011001110001111000001111100000011111110000000011";
    // Offsets 0 to 7 start the copy at each position within a byte, and 8 puts a whole byte before
    // it. The 49 source bits are no whole number of bytes, so a partial tail is copied too.
    for (int offset = 0; offset < 9; ++offset) {
        const std::vector<uint8_t> bytes = BytesOf(source);
        BitReader r(bytes);
        BitWriter w;
        w.U(offset, 0);
        w.Copy(r, source.size());
        EXPECT_EQ(BitsOf(w), std::string(size_t(offset), '0') + source) << offset;
    }
}

TEST(H264Bits, TheStopBitIsFoundBehindTrailingZeros) {
    const std::vector<uint8_t> bytes = BytesOf(
        "1100101"
        "1"
        "00000000"
        "00000000");
    BitReader r(bytes);
    // Two of the seven bits before the stop bit are read, which leaves five. The stop bit is the
    // last one bit in the data, not the next one the reader meets.
    r.U(2);
    EXPECT_EQ(r.BitsBeforeStop(), 5u);
}

struct EscapeCase {
    std::vector<uint8_t> rbsp, payload;
};

// A 3 goes in where two zeros are followed by a byte of 3 or less, so {0, 0, 4} stays as it is.
// The count of zeros starts again behind an inserted 3: five zeros take two of them. Two zeros at
// the very end get none here.
TEST(H264Bits, EmulationPreventionBytesGoInAndComeOut) {
    const EscapeCase cases[] = {
        {{0, 0, 0}, {0, 0, 3, 0}}, {{0, 0, 1}, {0, 0, 3, 1}},
        {{0, 0, 2}, {0, 0, 3, 2}}, {{0, 0, 3}, {0, 0, 3, 3}},
        {{0, 0, 4}, {0, 0, 4}},    {{0, 0, 0, 0, 0}, {0, 0, 3, 0, 0, 3, 0}},
        {{1, 0, 0}, {1, 0, 0}},    {{0, 1, 0, 0, 1}, {0, 1, 0, 0, 3, 1}},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(Escape(c.rbsp), c.payload);
        EXPECT_EQ(Unescape(c.payload), c.rbsp);
    }
}

TEST(H264Stream, AByteStreamSplitsIntoItsUnitsWithEitherStartCode) {
    const std::vector<uint8_t> stream = {0, 0, 0, 1, 0x67, 1,    2, 0, 0, 1, 0x68,
                                         3, 0, 0, 0, 1,    0x65, 0, 0, 3, 0, 9};
    const auto nals = SplitAnnexB(stream);
    ASSERT_EQ(nals.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(nals[0].begin(), nals[0].end()),
              (std::vector<uint8_t>{0x67, 1, 2}));
    // The first zero of a four-byte start code belongs to that code, so this unit ends at its 3.
    EXPECT_EQ(std::vector<uint8_t>(nals[1].begin(), nals[1].end()),
              (std::vector<uint8_t>{0x68, 3}));
    // 0, 0, 3 is no start code, and splitting leaves the 3 in: taking it out is Unescape's work.
    EXPECT_EQ(std::vector<uint8_t>(nals[2].begin(), nals[2].end()),
              (std::vector<uint8_t>{0x65, 0, 0, 3, 0, 9}));
    EXPECT_EQ(NalTypeOf(nals[2]), kNalIdrSlice);
    EXPECT_EQ(NalRefIdcOf(nals[2]), 3);
}

// A High-profile sequence parameter set of picture-order type 2, as x264 writes one, turned
// into type 0: every other field reads as before.
TEST(H264Stream, ASequenceSetGainsPictureOrderCountsAndKeepsTheRest) {
    BitWriter w;
    w.U(8, 100);  // High
    w.U(8, 0);
    w.U(8, 40);
    w.Ue(0);  // id
    w.Ue(1);  // 4:2:0
    w.Ue(0);  // 8 bits
    w.Ue(0);
    w.Flag(false);
    w.Flag(false);  // no scaling matrices
    w.Ue(0);        // log2_max_frame_num 4
    // Type 2 has no fields of its own. Type 0 adds the size of the count, less 4: for 16 that is
    // 12, the code 0001101. With the type itself going from 011 to 1, everything behind moves by
    // five bits.
    w.Ue(2);        // picture order type 2
    w.Ue(1);        // one reference
    w.Flag(false);
    w.Ue(119);     // 1920 wide
    w.Ue(67);      // 1088 high
    w.Flag(true);  // frames only
    w.Flag(true);  // direct_8x8_inference
    w.Flag(true);  // cropped to 1080
    // For 4:2:0 frames the offsets count in steps of two rows, so a bottom offset of 4 takes 8
    // rows off 1088.
    w.Ue(0), w.Ue(0), w.Ue(0), w.Ue(4);
    w.Flag(false);  // no VUI
    w.TrailingBits();
    std::vector<uint8_t> nal{0x67};
    // The header byte stays outside the escaping, which is why the checks below unescape from byte
    // 1.
    const std::vector<uint8_t> payload = Escape(w.Bytes());
    nal.insert(nal.end(), payload.begin(), payload.end());

    const auto before = ParseSps(nal);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->picOrderCntType, 2u);
    const std::vector<uint8_t> rewritten = WithPicOrderLsbs(nal, *before, 16);
    const auto after = ParseSps(rewritten);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->picOrderCntType, 0u);
    EXPECT_EQ(after->log2MaxPicOrderCntLsb, 16);
    EXPECT_EQ(after->log2MaxFrameNum, 4);
    EXPECT_EQ(after->widthInMbs, 120u);
    EXPECT_EQ(after->heightInMbs, 68u);
    EXPECT_TRUE(after->frameMbsOnly);
    // The fields behind the counts, cropping included, are the same bits.
    const std::vector<uint8_t> a = Unescape(std::span(nal).subspan(1));
    const std::vector<uint8_t> b = Unescape(std::span(rewritten).subspan(1));
    BitReader ra(a), rb(b);
    // Each set is skipped to its own end of the picture order fields, a bit position in the
    // unescaped payload. What follows sits differently within its bytes in the two, so it is
    // compared as bits.
    ra.Skip(before->picOrderEnd);
    rb.Skip(after->picOrderEnd);
    EXPECT_EQ(ra.BitsBeforeStop(), rb.BitsBeforeStop());
    BitWriter ta, tb;
    ta.Copy(ra, ra.BitsBeforeStop());
    tb.Copy(rb, rb.BitsBeforeStop());
    EXPECT_EQ(BitsOf(ta), BitsOf(tb));
}

// A filler picture's header reads back as a non-reference P slice of our parameter set, with
// the frame number and count it was given.
TEST(H264Stream, AFillerPictureReadsBackAsWritten) {
    Sps sps;
    sps.log2MaxFrameNum = 4;
    sps.picOrderCntType = 0;
    sps.log2MaxPicOrderCntLsb = 16;
    sps.widthInMbs = 120;
    sps.heightInMbs = 68;
    const std::vector<uint8_t> ppsNal = FillerPps(1, 0);
    const auto pps = ParsePps(ppsNal);
    ASSERT_TRUE(pps);
    EXPECT_EQ(pps->id, 1u);
    // The run of skipped macroblocks is read below as an Exp-Golomb code, which is how CAVLC
    // slices write it.
    EXPECT_FALSE(pps->cabac);
    EXPECT_TRUE(pps->deblockingControlPresent);
    for (uint32_t frameNum : {0u, 7u, 15u}) {
        // 15 is the largest frame number that 4 bits hold. The picture order counts given are 2,
        // 16 and 32.
        const std::vector<uint8_t> nal = SkippedPicture(sps, 1, frameNum, 2 * frameNum + 2);
        EXPECT_EQ(NalRefIdcOf(nal), 0);
        EXPECT_EQ(SlicePpsId(nal), 1u);
        const auto header = ParseSliceHeader(nal, sps, *pps);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->type, SliceType::P);
        EXPECT_EQ(header->frameNum, frameNum);
        EXPECT_EQ(header->refIdc, 0);
        const std::vector<uint8_t> rbsp = Unescape(std::span(nal).subspan(1));
        BitReader r(rbsp);
        r.Skip(header->picOrderAt);
        EXPECT_EQ(r.U(16), 2 * frameNum + 2);
        // Reading the count moved the reader 16 bits on, so only what is left of the header is
        // skipped.
        r.Skip(header->end - r.Position());
        // The run is 8160, and 8161 has 13 binary digits, so the whole picture takes a code of 25
        // bits.
        EXPECT_EQ(r.Ue(), 120u * 68u) << "one run of skipped macroblocks";
        EXPECT_EQ(r.BitsBeforeStop(), 0u);
    }
}

}  // namespace
}  // namespace orvane::h264
