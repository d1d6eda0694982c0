// The pictures the screen capture hands to its encoder: a whole screen picture, and the small
// cursor pictures that record pointer motion over it without copying the screen again.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/intrusive_list.h"
#include "platform/x11_screen.h"

namespace orvane {

// Row order of a picture's pixel memory. X11 delivers top-down rows; the encoder honours
// whatever a picture says rather than anyone flipping pictures in between.
enum class RowOrder : uint8_t { TopDown, BottomUp };

// A cursor picture: the screen under the cursor with the cursor drawn on it, at its place and
// time. `x`, `y` are the top-left corner relative to the capture rectangle.
struct CursorPatch : ListLink {
    int64_t ticks = 0;
    int x = 0, y = 0;
    int width = 0, height = 0;
    bool visible = false;
    RowOrder rows = RowOrder::TopDown;
    uint8_t sequence = 0;         // 1 for a frame's first patch, +1 for each later one
    std::vector<uint8_t> pixels;  // BGRA, stride width × 4
};

// The most patches one screen picture carries before a new picture is taken.
inline constexpr uint8_t kMaxPatchesPerFrame = 32;

// A screen picture of the capture rectangle. With the cursor recorded it carries at least
// one patch, whose times stamp the output pictures; without, its own `ticks` does.
struct ScreenFrame : ListLink {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // BGRX, stride width × 4
    int64_t ticks = 0;
    RowOrder rows = RowOrder::TopDown;
    // Where it differs from the picture handed on before it (all of it when unknown), so that
    // the encoder converts only that.
    ScreenRect changed;
    IntrusiveList<CursorPatch> patches;
    // The number the damage-driven capture gave the picture its pixels show (0: none), and
    // where the encoder drew cursors into them since: a returning buffer differs from that
    // picture there.
    uint64_t number = 0;
    ScreenRect drawnOn;

    size_t ByteSize() const { return size_t(width) * height * 4; }
};

}  // namespace orvane
