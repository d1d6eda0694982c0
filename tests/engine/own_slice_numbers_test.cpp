// Our slices are numbered after they are coded: the renumbered slice must be the very slice
// written with those numbers in the first place, emulation prevention included.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/h264/own_slice_numbers.h"
#include "engine/h264/stream_syntax.h"

namespace orvane::h264 {
namespace {

struct Numbers {
    uint32_t frameNum, lsb;
};

TEST(OwnSliceNumbers, RenumberedSlicesEqualSlicesWrittenWithTheNumbers) {
    Sps sps;
    sps.log2MaxFrameNum = 4;
    sps.log2MaxPicOrderCntLsb = 16;
    // Zero numbers put runs of zero bytes into the RBSP, which escaping must follow.
    const Numbers cases[] = {{0, 0}, {15, 65534}, {1, 2}, {0, 256}, {7, 0}};
    for (const bool frames : {true, false}) {
        sps.frameMbsOnly = frames;
        for (const uint32_t mbs : {1u, 8160u}) {
            sps.widthInMbs = mbs;
            sps.heightInMbs = 1;
            for (const Numbers& from : cases) {
                const std::vector<uint8_t> written =
                    SkippedPicture(sps, 3, from.frameNum, from.lsb);
                for (const Numbers& to : cases) {
                    SCOPED_TRACE(testing::Message() << from.frameNum << "/" << from.lsb << " to "
                                                    << to.frameNum << "/" << to.lsb);
                    EXPECT_EQ(WithOwnSliceNumbers(written, sps, to.frameNum, to.lsb),
                              SkippedPicture(sps, 3, to.frameNum, to.lsb));
                }
            }
        }
    }
    EXPECT_TRUE(WithOwnSliceNumbers(std::vector<uint8_t>{0x01, 0x80}, sps, 1, 1).empty())
        << "a unit too short for the fields";
}

}  // namespace
}  // namespace orvane::h264
