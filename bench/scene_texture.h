// The benchmark scenes' desktop picture: what the scene generator draws, and what the
// analyser compares recordings against.
#pragma once

#include <cstdint>
#include <vector>

namespace orvane::bench {

// How far the texture reaches beyond the screen, so that it can be panned.
inline constexpr int kPanX = 640;
inline constexpr int kPanY = 360;

// Where the still wallpaper (every scene but full motion) shows the texture: the screen's
// (x, y) shows the texture's (x + kWallpaperX, y + kWallpaperY).
inline constexpr int kWallpaperX = kPanX / 2;
inline constexpr int kWallpaperY = kPanY / 2;

// The texture for a `width` × `height` screen: (width + kPanX) × (height + kPanY) pixels,
// 0xRRGGBB, row by row.
std::vector<uint32_t> SceneTexture(int width, int height);

// Where the full-motion scene shows the texture for picture `number`: the screen's (x, y)
// shows the texture's (x + PanX, y + PanY).
int MotionPanX(uint32_t number);
int MotionPanY(uint32_t number);

// The luma an encoder's BT.601 studio-range conversion gives an 0xRRGGBB pixel.
inline uint8_t StudioLuma(uint32_t rgb) {
    const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    return uint8_t((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
}

}  // namespace orvane::bench
