// The residual path of an intra macroblock, both ways: the 4 × 4 forward integer transform and
// quantiser an encoder chooses, and the scaling and inverse transform every decoder runs, bit
// for bit, so that what we predict from is what a decoder will have.
#pragma once

#include <array>
#include <cstdint>

namespace orvane::h264 {

using Block4x4 = std::array<int32_t, 16>;  // raster order, row by row

// The zig-zag scan of a frame macroblock's 4 × 4 block: scan position → raster index.
extern const std::array<uint8_t, 16> kZigZag4x4;

// The chroma quantiser for a luma one (chroma_qp_index_offset 0).
int ChromaQp(int qp);

// W = Cf · X · Cfᵀ, the core transform of a residual block.
Block4x4 ForwardTransform(const Block4x4& residual);
// Y = H · W · H for the 16 DC values of an Intra16x16 macroblock (spatial order), halved as
// its quantiser expects.
Block4x4 ForwardLumaDc(const Block4x4& dc);
// The 2 × 2 Hadamard transform of a chroma component's four DC values (raster order).
std::array<int32_t, 4> ChromaDcTransform(const std::array<int32_t, 4>& dc);

// Quantises transform coefficients to levels at `qp`, rounding at a third for intra blocks
// and a sixth for inter ones (a dead zone that drops the noise of a residual against a
// reference); QuantiseDc quantises Hadamard-transformed DC values (one more bit of shift).
// `from` skips the DC of AC blocks.
void Quantise(Block4x4& coefficients, int qp, bool intra, int from = 0);
int32_t QuantiseDc(int32_t coefficient, int qp, bool intra);

// The decoder's side. Levels → scaled coefficients (the DC of blocks with a separate DC keeps
// the value already given to it), and scaled coefficients → residual.
void ScaleLevels(Block4x4& levels, int qp, bool keepDc);
Block4x4 LumaDcScaled(const Block4x4& levels, int qp);
std::array<int32_t, 4> ChromaDcScaled(const std::array<int32_t, 4>& levels, int qp);
Block4x4 InverseTransform(const Block4x4& scaled);

}  // namespace orvane::h264
