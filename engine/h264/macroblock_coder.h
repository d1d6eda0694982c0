// Codes one macroblock of a source picture as the cheapest of an Intra16x16, an Intra4x4, an
// I_PCM and (given the reference) a zero-motion inter macroblock: distortion plus λ · bits at
// the slice's quantiser. Intra prediction reads the decoded samples of intra neighbours only;
// the samples a decoder will decode are kept.
#pragma once

#include <array>
#include <cstdint>

#include "engine/h264/macroblock.h"

namespace orvane::h264 {

struct SourceMacroblock {
    std::array<uint8_t, 256> luma{};
    std::array<std::array<uint8_t, 64>, 2> chroma{};
};

// `reference`, when given, is what the reference picture holds at the macroblock: an inter
// macroblock (zero motion) against it becomes one more candidate.
CodedMacroblock CodeMacroblock(const SourceMacroblock& source, const SourceMacroblock* reference,
                               int qp, const Neighbours& around);

}  // namespace orvane::h264
