// Intra prediction of a block from the decoded samples above and left of it, as a decoder
// forms it. A null row or column is unavailable (outside the picture, or an inter-coded
// neighbour under constrained intra prediction); a mode that needs it cannot be used.
#pragma once

#include <cstdint>

namespace orvane::h264 {

// Intra16x16PredMode and Intra4x4PredMode values, and intra_chroma_pred_mode's.
enum Intra16x16Mode : uint8_t { kI16Vertical = 0, kI16Horizontal = 1, kI16Dc = 2 };
enum Intra4x4Mode : uint8_t { kI4Vertical = 0, kI4Horizontal = 1, kI4Dc = 2 };
enum ChromaMode : uint8_t { kChromaDc = 0, kChromaHorizontal = 1, kChromaVertical = 2 };

// `size` × `size` samples (4 or 16) into `out` (stride `size`); false when the mode needs a
// row or column that is missing. Vertical, horizontal and DC share their numbers between the
// 4 × 4 and 16 × 16 modes.
bool PredictLuma(int mode, int size, const uint8_t* top, const uint8_t* left, uint8_t* out);
// An 8 × 8 chroma block of 4:2:0, whose DC is formed per 4 × 4 quarter.
bool PredictChroma(int mode, const uint8_t* top, const uint8_t* left, uint8_t* out);

}  // namespace orvane::h264
