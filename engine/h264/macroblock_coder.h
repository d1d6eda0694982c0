// Codes one macroblock of a source picture as the cheapest of an Intra16x16, an Intra4x4 and
// an I_PCM macroblock (distortion plus λ · bits at the slice's quantiser), from the decoded
// samples of its intra neighbours only, and keeps the samples a decoder will decode.
#pragma once

#include <array>
#include <cstdint>

#include "engine/h264/macroblock.h"

namespace orvane::h264 {

struct SourceMacroblock {
    std::array<uint8_t, 256> luma{};
    std::array<std::array<uint8_t, 64>, 2> chroma{};
};

CodedMacroblock CodeMacroblock(const SourceMacroblock& source, int qp, const Neighbours& around);

}  // namespace orvane::h264
