/*
 * Overwrites frame_num and pic_order_cnt_lsb in a finished slice: the header is read only far
 * enough to find where the two fields lie, SetBits patches them there, and since their widths stay
 * the same no later bit moves.
 */
#include "engine/h264/own_slice_numbers.h"

#include "engine/h264/bits.h"

namespace orvane::h264 {

namespace {

// Writes the most significant bit first; bits of `value` above the width are dropped, so a number
// wraps at its field's size.
void SetBits(std::vector<uint8_t>& rbsp, size_t at, int bits, uint32_t value) {
    for (int i = 0; i < bits; ++i) {
        const size_t bit = at + size_t(i);
        const uint8_t mask = uint8_t(0x80u >> (bit % 8));
        if ((value >> (bits - 1 - i)) & 1)
            rbsp[bit / 8] |= mask;
        else
            rbsp[bit / 8] &= uint8_t(~mask);
    }
}

}  // namespace

std::vector<uint8_t> WithOwnSliceNumbers(std::span<const uint8_t> nal, const Sps& sps,
                                         uint32_t frameNum, uint32_t lsb) {
    if (nal.size() < 2)
        return {};
    // Escaping depends on the bytes, so the fields are set in the RBSP and it is escaped anew.
    std::vector<uint8_t> rbsp = Unescape(nal.subspan(1));
    BitReader r(rbsp);
    r.Ue();  // first_mb_in_slice
    r.Ue();  // slice_type
    r.Ue();  // pic_parameter_set_id
    if (sps.separateColourPlane)
        r.Skip(2);
    const size_t frameNumAt = r.Position();
    // With a 4-bit frame_num at bit 10, the lsb starts at bit 14, or at 15 when field_pic_flag
    // stands between them.
    const size_t lsbAt = frameNumAt + size_t(sps.log2MaxFrameNum) + (sps.frameMbsOnly ? 0 : 1);
    if (r.Failed() || lsbAt + size_t(sps.log2MaxPicOrderCntLsb) > rbsp.size() * 8)
        return {};
    SetBits(rbsp, frameNumAt, sps.log2MaxFrameNum, frameNum);
    SetBits(rbsp, lsbAt, sps.log2MaxPicOrderCntLsb, lsb);
    std::vector<uint8_t> out{nal[0]};
    const std::vector<uint8_t> payload = Escape(rbsp);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace orvane::h264
