// The parts of an H.264 stream's syntax that filler pictures need: the sequence and picture
// parameter sets' fields, slice headers, and NAL units in an Annex B byte stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvane::h264 {

class BitWriter;

enum NalType : uint8_t {
    kNalSlice = 1,
    kNalIdrSlice = 5,
    kNalSei = 6,
    kNalSps = 7,
    kNalPps = 8,
};

// The NAL units of an Annex B stream, each without its start code.
std::vector<std::span<const uint8_t>> SplitAnnexB(std::span<const uint8_t> stream);
// Appends a start code and `nal`.
void AppendAnnexB(std::vector<uint8_t>& out, std::span<const uint8_t> nal);

inline uint8_t NalTypeOf(std::span<const uint8_t> nal) {
    return nal.empty() ? 0 : nal[0] & 0x1F;
}
inline uint8_t NalRefIdcOf(std::span<const uint8_t> nal) {
    return nal.empty() ? 0 : (nal[0] >> 5) & 3;
}

struct Sps {
    uint32_t id = 0;
    uint32_t chromaFormatIdc = 1;
    bool separateColourPlane = false;
    int log2MaxFrameNum = 4;
    uint32_t picOrderCntType = 0;
    int log2MaxPicOrderCntLsb = 4;
    bool frameMbsOnly = true;
    uint32_t widthInMbs = 0;
    uint32_t heightInMbs = 0;
    // Where the picture-order fields stand in the RBSP, from the type to the last of them.
    size_t picOrderBegin = 0, picOrderEnd = 0;

    uint32_t ChromaArrayType() const { return separateColourPlane ? 0 : chromaFormatIdc; }
};

struct Pps {
    uint32_t id = 0;
    uint32_t spsId = 0;
    bool cabac = false;
    bool bottomFieldPicOrderPresent = false;
    uint32_t numRefIdxL0Default = 1;
    uint32_t numRefIdxL1Default = 1;
    bool weightedPred = false;
    uint32_t weightedBipredIdc = 0;
    bool deblockingControlPresent = false;
    bool constrainedIntraPred = false;
    bool redundantPicCntPresent = false;
};

// Parse NAL units (header byte included); nothing when the unit is not one or is malformed.
std::optional<Sps> ParseSps(std::span<const uint8_t> nal);
std::optional<Pps> ParsePps(std::span<const uint8_t> nal);

enum class SliceType { P, B, I, SP, SI };

struct SliceHeader {
    uint32_t firstMb = 0;
    SliceType type = SliceType::P;
    uint32_t ppsId = 0;
    uint32_t frameNum = 0;
    bool idr = false;
    uint8_t refIdc = 0;
    bool fieldPic = false;
    // Bit positions in the RBSP: where the picture order fields stand (after idr_pic_id) and
    // where the header ends.
    size_t picOrderAt = 0, end = 0;
};

// The header of a slice whose parameter sets are `sps` and `pps`. Nothing for a malformed one.
std::optional<SliceHeader> ParseSliceHeader(std::span<const uint8_t> nal, const Sps& sps,
                                            const Pps& pps);
// The picture parameter set id a slice names, read before its parameter sets are known.
std::optional<uint32_t> SlicePpsId(std::span<const uint8_t> nal);

// `nal`, a sequence parameter set of picture-order type 2, given type 0 with lsb fields of
// `log2MaxLsb` bits. Everything else stays as it was.
std::vector<uint8_t> WithPicOrderLsbs(std::span<const uint8_t> nal, const Sps& sps, int log2MaxLsb);
// `nal`, a slice of a type-2 stream, given `lsb` as its pic_order_cnt_lsb for the stream's
// type-0 parameter set `rewritten`.
std::vector<uint8_t> SliceWithPicOrderLsb(std::span<const uint8_t> nal, const SliceHeader& header,
                                          const Sps& rewritten, const Pps& pps, uint32_t lsb);

// A picture parameter set of our own: CAVLC, one reference, no weighting, the deblocking
// filter under the slice's control, and intra macroblocks predicted from intra neighbours only
// (our macroblocks never read the skipped ones, whose samples are the encoder's reference).
std::vector<uint8_t> FillerPps(uint32_t id, uint32_t spsId);
// The header of a non-reference P slice of our own (FillerPps) starting at `firstMb`, at
// quantiser `qp`, deblocking off; NAL unit header not included.
void WriteOwnSliceHeader(BitWriter& w, const Sps& sps, uint32_t ppsId, uint32_t firstMb,
                         uint32_t frameNum, uint32_t lsb, int qp);
// A NAL unit of `headerByte` and the RBSP `w` holds.
std::vector<uint8_t> NalOf(uint8_t headerByte, const BitWriter& w);
// A non-reference P picture in one slice whose every macroblock is skipped: the decoder shows
// the reference picture again. `sps` is the type-0 set, `ppsId` that of FillerPps.
std::vector<uint8_t> SkippedPicture(const Sps& sps, uint32_t ppsId, uint32_t frameNum,
                                    uint32_t lsb);

}  // namespace orvane::h264
