// An intra macroblock of a P slice as our coder chooses it, and what any macroblock leaves to
// the ones after it: its kind, its 4 × 4 prediction modes, its blocks' coefficient counts
// (their neighbours' nC) and its decoded samples.
#pragma once

#include <array>
#include <cstdint>

namespace orvane::h264 {

// Inter16x16: P_L0_16x16 from the reference picture, motion vector zero, with a residual.
enum class MbKind : uint8_t { Skipped, Intra4x4, Intra16x16, Pcm, Inter16x16 };

struct MacroblockState {
    MbKind kind = MbKind::Skipped;
    std::array<uint8_t, 16> intra4x4Modes{};  // by 4 × 4 block, raster order
    std::array<uint8_t, 16> lumaCoeffs{};     // TotalCoeff by 4 × 4 block, raster order
    std::array<std::array<uint8_t, 4>, 2> chromaCoeffs{};  // Cb, Cr: by 4 × 4 block
    std::array<uint8_t, 256> luma{};                       // decoded, 16 × 16
    std::array<std::array<uint8_t, 64>, 2> chroma{};       // decoded, 8 × 8 each

    // Intra prediction may read it (constrained intra prediction: never an inter one, whose
    // samples come from a reference picture we may not have exactly).
    bool IntraUsable() const { return kind != MbKind::Skipped && kind != MbKind::Inter16x16; }
};

// A skipped macroblock: available to nC with no coefficients, never to intra prediction.
extern const MacroblockState kSkippedMacroblock;

// The two neighbours the syntax and the prediction read; null outside the picture.
struct Neighbours {
    const MacroblockState* left = nullptr;
    const MacroblockState* top = nullptr;
};

struct CodedMacroblock : MacroblockState {
    uint8_t intra16x16Mode = 0;
    uint8_t chromaMode = 0;
    uint8_t cbpLuma = 0;               // four bits, one per 8 × 8 (Intra16x16: 0 or 15)
    uint8_t cbpChroma = 0;             // 0: none, 1: DC only, 2: DC and AC
    std::array<int32_t, 16> lumaDc{};  // Intra16x16, scan order
    std::array<std::array<int32_t, 16>, 16> lumaLevels{};  // by 4 × 4 block raster, scan order
    std::array<std::array<int32_t, 4>, 2> chromaDc{};
    std::array<std::array<std::array<int32_t, 16>, 4>, 2> chromaAc{};  // scan order, [0] unused
    std::array<uint8_t, 16> remIntra4x4{};  // per luma4x4BlkIdx: 0xFF when the predicted mode
};

// The 4 × 4 block with luma4x4BlkIdx `index`, as a raster position (y · 4 + x) in 4 × 4 units.
inline int RasterOfBlock(int index) {
    const int x = (index / 4 % 2) * 2 + index % 2, y = (index / 4 / 2) * 2 + index % 4 / 2;
    return y * 4 + x;
}

}  // namespace orvane::h264
