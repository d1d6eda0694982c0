// A non-reference P picture of our own in which every unchanged macroblock is skipped (the
// decoder shows the reference picture there) and every changed one is coded here from the
// source: the picture a recorder writes when only a pointer or a few glyphs changed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/h264/stream_syntax.h"

namespace orvane {
class ChangedBlocks;
}

namespace orvane::h264 {

// A 4:2:0 picture of 8-bit samples, not owned. `chromaStep` 2 reads interleaved chroma (NV12,
// as x264 keeps its reconstruction: plane[2] = plane[1] + 1, both with the same stride).
struct Yuv420View {
    const uint8_t* plane[3] = {};
    int stride[3] = {};
    int width = 0, height = 0;
    int chromaStep = 1;
};

// Decoded samples of whole macroblocks (the SPS's size), where a test or a caller wants to
// see what a decoder will show.
struct Yuv420Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> plane[3];
    void Resize(int w, int h);
    uint8_t* Row(int p, int y) {
        return plane[p].data() + size_t(y) * size_t(p ? width / 2 : width);
    }
};

struct ChangedPictureStats {
    int coded = 0;  // macroblocks coded (of them I_PCM, Intra4x4 and inter ones)
    int pcm = 0;
    int intra4x4 = 0;
    int inter = 0;
};

// The NAL unit (header byte, no start code) of the picture: one slice of the CAVLC picture
// parameter set `ppsId` (FillerPps), `frameNum` that of the picture after the last reference,
// `lsb` its picture order count, `qp` the quantiser of the coded macroblocks. `changed` names
// the macroblocks to code (its grid must be the SPS's); `source` is the whole new picture.
// `reference`, when given, is the decoder's picture that the skipped macroblocks show: x264's
// reconstruction of its last reference picture (the output picture of x264_encoder_encode
// holds it, chroma interleaved; complete for reference pictures, b_full_recon makes it so for
// all). Our inter
// macroblocks code the difference to it, so that `decoded` is exact everywhere. (The source
// picture x264 coded is no substitute: its coding error would stay in our macroblocks,
// unmeasured — 5 dB lost on a pointer at qp 26.) Null: intra macroblocks only.
// The work is per changed macroblock; the unchanged ones cost only their skip runs. Nothing
// (an empty unit) when `source`, `reference` or `changed` is not of the SPS's size, a view has
// planes missing or a chroma step other than 1 or 2, or `qp` is not 0..51.
std::vector<uint8_t> WriteChangedPicture(const Sps& sps, uint32_t ppsId, uint32_t frameNum,
                                         uint32_t lsb, int qp, const Yuv420View& source,
                                         const Yuv420View* reference, const ChangedBlocks& changed,
                                         Yuv420Picture* decoded = nullptr,
                                         ChangedPictureStats* stats = nullptr);

}  // namespace orvane::h264
