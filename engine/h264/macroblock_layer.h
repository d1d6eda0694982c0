// macroblock_layer() of a macroblock of ours in a CAVLC P slice: mb_type, mb_pred (intra modes,
// or a zero motion vector difference), coded_block_pattern, mb_qp_delta and the residual, or
// the samples of an I_PCM macroblock.
#pragma once

#include <cstdint>

#include "engine/h264/bits.h"
#include "engine/h264/macroblock.h"

namespace orvane::h264 {

// mb_type in a P slice (intra types follow the five inter ones).
uint32_t MbTypeInPSlice(const CodedMacroblock& mb);
// The me(v) codeNum of a coded_block_pattern (4:2:0) of an Intra4x4 or an inter macroblock.
uint32_t IntraCbpCodeNum(int codedBlockPattern);
uint32_t InterCbpCodeNum(int codedBlockPattern);
// nC of a 4 × 4 block from the blocks left of and above it (-1 for none there).
int PredictedCoeffs(int left, int top);

void WriteMacroblockLayer(BitWriter& w, const CodedMacroblock& mb, const Neighbours& around);

}  // namespace orvane::h264
