// Our pictures are coded as soon as their source is at hand, but which reference picture they
// follow (its frame number, and the key picture their order counts start from) is known only
// when the encoder, pictures later, gives that picture out. The two fixed-width fields are
// written then, into the slice already coded.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/h264/stream_syntax.h"

namespace orvane::h264 {

// `nal`, a slice of our own (WriteOwnSliceHeader, type-0 `sps`), with `frameNum` and `lsb` in
// place of the frame_num and pic_order_cnt_lsb it was written with. Empty when it is too short
// to hold them.
std::vector<uint8_t> WithOwnSliceNumbers(std::span<const uint8_t> nal, const Sps& sps,
                                         uint32_t frameNum, uint32_t lsb);

}  // namespace orvane::h264
