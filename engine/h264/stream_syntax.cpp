/*
 * Reads just enough of parameter sets and slice headers to know where fields lie, and writes units
 * with changed or newly made ones. A slice names its picture set through SlicePpsId, that set
 * names its sequence set, and both steer ParseSliceHeader, because they decide which fields exist
 * and how wide some are. The bit positions kept in Sps and SliceHeader are where WithPicOrderLsbs
 * and SliceWithPicOrderLsb later cut the unit. They count bits of the unescaped RBSP, so reading
 * goes through RbspOf and writing through NalOf, which escapes again.
 */
#include "engine/h264/stream_syntax.h"

#include "engine/h264/bits.h"

namespace orvane::h264 {

namespace {

// The RBSP of a NAL unit, without its header byte.
std::vector<uint8_t> RbspOf(std::span<const uint8_t> nal) {
    return nal.size() > 1 ? Unescape(nal.subspan(1)) : std::vector<uint8_t>{};
}

// Profiles whose parameter set carries chroma format, bit depth and scaling fields after its id. A
// profile missing here would have those bits read as log2_max_frame_num and what follows.
bool HasChromaFields(uint32_t profile) {
    switch (profile) {
        case 100:
        case 110:
        case 122:
        case 244:
        case 44:
        case 83:
        case 86:
        case 118:
        case 128:
        case 138:
        case 139:
        case 134:
        case 135:
            return true;
        default:
            return false;
    }
}

void SkipScalingList(BitReader& r, int size) {
    int last = 8, next = 8;
    for (int j = 0; j < size && !r.Failed(); ++j) {
        // Once `next` is 0 the list holds no more deltas, so nothing further may be read. A first
        // delta of -8 does this at once: (8 - 8 + 256) % 256 = 0.
        if (next != 0)
            next = (last + r.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

}  // namespace

std::vector<uint8_t> NalOf(uint8_t headerByte, const BitWriter& w) {
    std::vector<uint8_t> nal{headerByte};
    const std::vector<uint8_t> payload = Escape(w.Bytes());
    nal.insert(nal.end(), payload.begin(), payload.end());
    return nal;
}

// The spans point into `s`, which must outlive them. Bytes before the first start code are
// dropped, and so are empty units.
std::vector<std::span<const uint8_t>> SplitAnnexB(std::span<const uint8_t> s) {
    std::vector<std::span<const uint8_t>> nals;
    size_t start = SIZE_MAX;
    size_t i = 0;
    auto close = [&](size_t end) {
        if (start == SIZE_MAX)
            return;
        // Stripping zeros cannot cut into a well-formed unit, whose last byte is never zero.
        while (end > start && s[end - 1] == 0)
            --end;  // the zero before a four-byte start code
        if (end > start)
            nals.push_back(s.subspan(start, end - start));
    };
    // Written as a sum because `s.size() - 3` would wrap around for a stream shorter than three
    // bytes.
    while (i + 3 <= s.size()) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            close(i);
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    // The last unit has no start code after it, so the end of the stream closes it.
    close(s.size());
    return nals;
}

void AppendAnnexB(std::vector<uint8_t>& out, std::span<const uint8_t> nal) {
    static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
    out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
    out.insert(out.end(), nal.begin(), nal.end());
}

std::optional<Sps> ParseSps(std::span<const uint8_t> nal) {
    if (NalTypeOf(nal) != kNalSps)
        return std::nullopt;
    const std::vector<uint8_t> rbsp = RbspOf(nal);
    BitReader r(rbsp);
    Sps sps;
    const uint32_t profile = r.U(8);
    r.U(16);  // constraint flags, level
    sps.id = r.Ue();
    if (HasChromaFields(profile)) {
        sps.chromaFormatIdc = r.Ue();
        if (sps.chromaFormatIdc == 3)
            sps.separateColourPlane = r.Flag();
        r.Ue();  // bit depths
        r.Ue();
        r.Flag();
        if (r.Flag()) {
            // Six 4 × 4 lists come first, then the 8 × 8 ones: two of them, or six in 4:4:4.
            for (int i = 0; i < (sps.chromaFormatIdc != 3 ? 8 : 12); ++i) {
                if (r.Flag())
                    SkipScalingList(r, i < 6 ? 16 : 64);
            }
        }
    }
    sps.log2MaxFrameNum = int(r.Ue()) + 4;
    // Taken before the type is read, so that WithPicOrderLsbs replaces the type along with its
    // fields.
    sps.picOrderBegin = r.Position();
    sps.picOrderCntType = r.Ue();
    if (sps.picOrderCntType == 0) {
        sps.log2MaxPicOrderCntLsb = int(r.Ue()) + 4;
    } else if (sps.picOrderCntType == 1) {
        r.Flag();
        r.Se();
        r.Se();
        const uint32_t cycle = r.Ue();
        for (uint32_t i = 0; i < cycle && !r.Failed(); ++i)
            r.Se();
    }
    sps.picOrderEnd = r.Position();
    r.Ue();    // max_num_ref_frames
    r.Flag();  // gaps_in_frame_num_value_allowed_flag
    sps.widthInMbs = r.Ue() + 1;
    const uint32_t mapUnits = r.Ue() + 1;
    sps.frameMbsOnly = r.Flag();
    // A map unit covers two macroblock rows when fields are allowed: 34 units then make 68 rows.
    sps.heightInMbs = mapUnits * (sps.frameMbsOnly ? 1 : 2);
    if (r.Failed() || sps.log2MaxFrameNum > 16 || sps.picOrderCntType > 2 ||
        sps.log2MaxPicOrderCntLsb > 16)
        return std::nullopt;
    return sps;
}

std::optional<Pps> ParsePps(std::span<const uint8_t> nal) {
    if (NalTypeOf(nal) != kNalPps)
        return std::nullopt;
    const std::vector<uint8_t> rbsp = RbspOf(nal);
    BitReader r(rbsp);
    Pps pps;
    pps.id = r.Ue();
    pps.spsId = r.Ue();
    pps.cabac = r.Flag();
    pps.bottomFieldPicOrderPresent = r.Flag();
    if (r.Ue() != 0)
        return std::nullopt;  // slice groups: not something an encoder of ours writes
    pps.numRefIdxL0Default = r.Ue() + 1;
    pps.numRefIdxL1Default = r.Ue() + 1;
    pps.weightedPred = r.Flag();
    pps.weightedBipredIdc = r.U(2);
    r.Se();  // pic_init_qp_minus26, pic_init_qs_minus26, chroma_qp_index_offset
    r.Se();
    r.Se();
    pps.deblockingControlPresent = r.Flag();
    pps.constrainedIntraPred = r.Flag();
    pps.redundantPicCntPresent = r.Flag();
    // Whatever may follow in the set (8 × 8 transform, scaling lists) is left unread, since no
    // slice header field depends on it.
    if (r.Failed())
        return std::nullopt;
    return pps;
}

// The first_mb_in_slice, slice_type and id codes depend on no parameter set. The unit's type is
// not checked here, so the caller must pass a slice.
std::optional<uint32_t> SlicePpsId(std::span<const uint8_t> nal) {
    // Only the first few bytes are needed: three Exp-Golomb codes.
    const std::vector<uint8_t> rbsp = RbspOf(nal.first(std::min<size_t>(nal.size(), 16)));
    BitReader r(rbsp);
    r.Ue();
    r.Ue();
    const uint32_t id = r.Ue();
    if (r.Failed())
        return std::nullopt;
    return id;
}

namespace {

// Nothing of the table is kept; it is walked only to reach the fields behind it. The counts must
// be those in force for this slice, overrides included, as there is one entry per reference.
void SkipPredWeightTable(BitReader& r, const Sps& sps, SliceType type, uint32_t refsL0,
                         uint32_t refsL1) {
    r.Ue();
    const bool chroma = sps.ChromaArrayType() != 0;
    if (chroma)
        r.Ue();
    const int lists = type == SliceType::B ? 2 : 1;
    for (int list = 0; list < lists; ++list) {
        const uint32_t refs = list == 0 ? refsL0 : refsL1;
        for (uint32_t i = 0; i < refs && !r.Failed(); ++i) {
            if (r.Flag()) {
                r.Se();
                r.Se();
            }
            if (chroma && r.Flag()) {
                // A weight and an offset for each of the two chroma planes.
                for (int j = 0; j < 4; ++j)
                    r.Se();
            }
        }
    }
}

void SkipRefPicListModification(BitReader& r) {
    if (!r.Flag())
        return;
    // The list ends with an idc of 3; the bound stops the loop on data that never gives one.
    for (int guard = 0; guard < 64 && !r.Failed(); ++guard) {
        const uint32_t idc = r.Ue();
        if (idc == 3)
            return;
        r.Ue();
    }
}

void SkipDecRefPicMarking(BitReader& r, bool idr) {
    if (idr) {
        r.Flag();
        r.Flag();
        return;
    }
    if (!r.Flag())
        return;
    for (int guard = 0; guard < 64 && !r.Failed(); ++guard) {
        const uint32_t op = r.Ue();
        if (op == 0)
            return;
        // Operation 3 carries two values, a picture number difference and a long-term index, so it
        // matches here and again below. Operation 5 carries none.
        if (op == 1 || op == 3)
            r.Ue();
        if (op == 2)
            r.Ue();
        if (op == 3 || op == 6)
            r.Ue();
        if (op == 4)
            r.Ue();
    }
}

}  // namespace

std::optional<SliceHeader> ParseSliceHeader(std::span<const uint8_t> nal, const Sps& sps,
                                            const Pps& pps) {
    const uint8_t nalType = NalTypeOf(nal);
    if (nalType != kNalSlice && nalType != kNalIdrSlice)
        return std::nullopt;
    const std::vector<uint8_t> rbsp = RbspOf(nal);
    BitReader r(rbsp);
    SliceHeader h;
    h.idr = nalType == kNalIdrSlice;
    h.refIdc = NalRefIdcOf(nal);
    h.firstMb = r.Ue();
    // Types 5 to 9 mean 0 to 4 with the promise that the whole picture shares the type: 7 becomes
    // 2, I. SliceType must keep the standard's order for the cast.
    const uint32_t type = r.Ue() % 5;
    h.type = static_cast<SliceType>(type);
    h.ppsId = r.Ue();
    if (sps.separateColourPlane)
        r.U(2);
    h.frameNum = r.U(sps.log2MaxFrameNum);
    if (!sps.frameMbsOnly) {
        h.fieldPic = r.Flag();
        if (h.fieldPic)
            r.Flag();
    }
    if (h.idr)
        r.Ue();
    h.picOrderAt = r.Position();
    if (sps.picOrderCntType == 0) {
        r.U(sps.log2MaxPicOrderCntLsb);
        if (pps.bottomFieldPicOrderPresent && !h.fieldPic)
            r.Se();
    } else if (sps.picOrderCntType == 1) {
        return std::nullopt;  // not produced by the encoders we rewrite
    }
    if (pps.redundantPicCntPresent)
        r.Ue();
    if (h.type == SliceType::B)
        r.Flag();
    // The picture set's counts hold unless the slice overrides them; only SkipPredWeightTable
    // needs the result.
    uint32_t refsL0 = pps.numRefIdxL0Default, refsL1 = pps.numRefIdxL1Default;
    const bool intra = h.type == SliceType::I || h.type == SliceType::SI;
    if (h.type == SliceType::P || h.type == SliceType::SP || h.type == SliceType::B) {
        if (r.Flag()) {
            refsL0 = r.Ue() + 1;
            if (h.type == SliceType::B)
                refsL1 = r.Ue() + 1;
        }
    }
    if (!intra) {
        SkipRefPicListModification(r);
        if (h.type == SliceType::B)
            SkipRefPicListModification(r);
    }
    // Only explicit weighting puts a table in the header; a weightedBipredIdc of 2 derives its
    // weights and sends none.
    if ((pps.weightedPred && (h.type == SliceType::P || h.type == SliceType::SP)) ||
        (pps.weightedBipredIdc == 1 && h.type == SliceType::B))
        SkipPredWeightTable(r, sps, h.type, refsL0, refsL1);
    if (h.refIdc != 0)
        SkipDecRefPicMarking(r, h.idr);
    if (pps.cabac && !intra)
        r.Ue();
    r.Se();  // slice_qp_delta
    if (h.type == SliceType::SP || h.type == SliceType::SI) {
        if (h.type == SliceType::SP)
            r.Flag();
        r.Se();
    }
    // An idc of 1 turns the filter off, and then no offsets follow.
    if (pps.deblockingControlPresent && r.Ue() != 1) {
        r.Se();
        r.Se();
    }
    h.end = r.Position();
    if (r.Failed())
        return std::nullopt;
    return h;
}

// `sps` must come from ParseSps on this same `nal`, as its bit positions are used as they are.
// `log2MaxLsb` must be at least 4, or the subtraction wraps.
std::vector<uint8_t> WithPicOrderLsbs(std::span<const uint8_t> nal, const Sps& sps,
                                      int log2MaxLsb) {
    const std::vector<uint8_t> rbsp = RbspOf(nal);
    BitReader r(rbsp);
    BitWriter w;
    w.Copy(r, sps.picOrderBegin);
    r.Skip(sps.picOrderEnd - sps.picOrderBegin);
    w.Ue(0);
    w.Ue(uint32_t(log2MaxLsb - 4));
    // The tail shifts by a number of bits, so the old stop bit and padding are left out and made
    // anew. Type 2 took 3 bits; type 0 with 8-bit lsbs takes 1 + 5.
    w.Copy(r, r.BitsBeforeStop());
    w.TrailingBits();
    return NalOf(nal[0], w);
}

// `h` must have been parsed with the original type-2 set: such a slice has no order fields, so the
// new ones are inserted at picOrderAt and nothing is skipped.
std::vector<uint8_t> SliceWithPicOrderLsb(std::span<const uint8_t> nal, const SliceHeader& h,
                                          const Sps& rewritten, const Pps& pps, uint32_t lsb) {
    const std::vector<uint8_t> rbsp = RbspOf(nal);
    BitReader r(rbsp);
    BitWriter w;
    w.Copy(r, h.picOrderAt);
    w.U(rewritten.log2MaxPicOrderCntLsb, lsb);
    // Type 0 makes the bottom field's delta mandatory under this flag, while type 2 never sends
    // it.
    if (pps.bottomFieldPicOrderPresent && !h.fieldPic)
        w.Se(0);
    w.Copy(r, h.end - h.picOrderAt);
    if (pps.cabac) {
        // CABAC data starts on a byte: the ones that pad the header move with it.
        r.Skip((8 - r.Position() % 8) % 8);
        // A header ending at bit 37 had 3 padding bits; with a 4-bit lsb added it ends at 41 and
        // needs 7.
        w.AlignWithOnes();
        // Both sides are now on a byte boundary, so the rest, stop bit included, is copied
        // unchanged and gets no new trailing bits.
        w.Copy(r, r.Size() - r.Position());
    } else {
        w.Copy(r, r.BitsBeforeStop());
        w.TrailingBits();
    }
    return NalOf(nal[0], w);
}

// WriteOwnSliceHeader relies on these flags: changing one that adds or removes a slice header
// field means changing both.
std::vector<uint8_t> FillerPps(uint32_t id, uint32_t spsId) {
    BitWriter w;
    w.Ue(id);
    w.Ue(spsId);
    w.Flag(false);  // CAVLC
    w.Flag(false);  // bottom_field_pic_order_in_frame_present_flag
    w.Ue(0);        // one slice group
    w.Ue(0);        // one reference in each list by default
    w.Ue(0);
    w.Flag(false);  // no weighted prediction
    w.U(2, 0);
    w.Se(0);  // pic_init_qp_minus26, pic_init_qs_minus26, chroma_qp_index_offset
    w.Se(0);
    w.Se(0);
    w.Flag(true);   // deblocking_filter_control_present_flag
    w.Flag(true);   // constrained_intra_pred_flag
    w.Flag(false);  // redundant_pic_cnt_present_flag
    w.TrailingBits();
    return NalOf(uint8_t(3 << 5 | kNalPps), w);
}

// No reference marking is written, so the NAL header's nal_ref_idc must be 0. `sps` must be of
// picture-order type 0, since the lsb is always written.
void WriteOwnSliceHeader(BitWriter& w, const Sps& sps, uint32_t ppsId, uint32_t firstMb,
                         uint32_t frameNum, uint32_t lsb, int qp) {
    w.Ue(firstMb);  // first_mb_in_slice
    w.Ue(5);        // P, as every slice of the picture
    w.Ue(ppsId);
    if (sps.separateColourPlane)
        w.U(2, 0);
    w.U(sps.log2MaxFrameNum, frameNum);
    if (!sps.frameMbsOnly)
        w.Flag(false);
    w.U(sps.log2MaxPicOrderCntLsb, lsb);
    w.Flag(false);  // num_ref_idx_active_override_flag
    w.Flag(false);  // ref_pic_list_modification_flag_l0
    w.Se(qp - 26);  // slice_qp_delta (pic_init_qp_minus26 is 0)
    w.Ue(1);        // disable_deblocking_filter_idc: the reference around us stays as it is
}

std::vector<uint8_t> SkippedPicture(const Sps& sps, uint32_t ppsId, uint32_t frameNum,
                                    uint32_t lsb) {
    BitWriter w;
    // Quantiser 26 makes slice_qp_delta 0, the shortest code; skipped macroblocks have no residual
    // for it to act on.
    WriteOwnSliceHeader(w, sps, ppsId, 0, frameNum, lsb, 26);
    // A single run covers the frame: 120 × 68 macroblocks give 8160, and no macroblock data
    // follows.
    w.Ue(sps.widthInMbs * sps.heightInMbs);  // mb_skip_run: the whole picture
    w.TrailingBits();
    return NalOf(uint8_t(kNalSlice), w);
}

}  // namespace orvane::h264
