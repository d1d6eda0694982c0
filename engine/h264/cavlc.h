// CAVLC residual coding: the codes a block of transform levels is written with, from the
// standard's tables (coeff_token, total_zeros, run_before) and its level prefix and suffix.
#pragma once

#include <cstdint>
#include <span>

#include "engine/h264/bits.h"

namespace orvane::h264 {

// One variable-length code: `length` bits of `bits`, most significant first.
struct Vlc {
    uint8_t length = 0;
    uint16_t bits = 0;
};

// The coeff_token of a block whose neighbours predict `nC` (-1: a chroma DC block of 4:2:0).
Vlc CoeffToken(int nC, int totalCoeff, int trailingOnes);
// total_zeros of a block with `totalCoeff` levels; `chromaDc` for the 2 × 2 chroma DC blocks.
Vlc TotalZeros(int totalCoeff, int totalZeros, bool chromaDc);
// run_before with `zerosLeft` zeros not yet placed.
Vlc RunBefore(int zerosLeft, int runBefore);
// level_prefix and level_suffix of a levelCode at `suffixLength`.
void WriteLevelCode(BitWriter& w, uint32_t levelCode, int suffixLength);

// residual_block_cavlc: `levels` in scan order (the block's maxNumCoeff of them). Returns the
// block's TotalCoeff, which its neighbours' nC is made of.
int WriteResidualBlock(BitWriter& w, std::span<const int32_t> levels, int nC);
// TotalCoeff of a block without writing it.
int TotalCoeffOf(std::span<const int32_t> levels);

}  // namespace orvane::h264
