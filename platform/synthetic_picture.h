// SyntheticPicture: the moving test picture of the synthetic cameras. The picture number is
// written along the top edge in the same block code as the engine's test pattern, so that a
// recorded file tells which camera picture each of its pictures was; a bar moves a little
// with every picture; the lower half is red on the left and blue on the right, so that a
// mirrored picture is easy to tell.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orvane {

// The number code: kSyntheticCodeBits blocks of kSyntheticCodeBlock × kSyntheticCodeBlock
// pixels from the top-left corner, most significant bit first, white = 1.
inline constexpr int kSyntheticCodeBits = 16;
inline constexpr int kSyntheticCodeBlock = 16;

class SyntheticPicture {
  public:
    SyntheticPicture(int width, int height);

    // Paints picture `number`; `brightness` (0..255) sets the grey behind the bar.
    void Paint(int64_t number, int brightness);

    // The picture as YUYV (4:2:2, video range), rows `stride` bytes apart.
    void PackYuyv(uint8_t* out, int stride) const;
    // The picture as planar 4:2:2 in full range, as JPEG wants it.
    void CopyFullRange(uint8_t* y, int yStride, uint8_t* u, int uStride, uint8_t* v,
                       int vStride) const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int ChromaWidth() const { return chromaWidth_; }

  private:
    void FillRow(int row, int x0, int x1, uint8_t y, uint8_t u, uint8_t v);

    const int width_;
    const int height_;
    const int chromaWidth_;
    // Planar 4:2:2, video range (Y 16..235).
    std::vector<uint8_t> y_, u_, v_;
    std::array<uint8_t, 256> fullLuma_{};
    std::array<uint8_t, 256> fullChroma_{};
};

}  // namespace orvane
