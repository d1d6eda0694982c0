// Which window of the screen lies under a point, as a user sees it: the X window tree walked
// from the root in stacking order, top first, skipping unmapped windows, input-only windows
// and the caller's own, and descending into children to the deepest one that holds the point.
// Under a reparenting window manager a point on a frame's decoration gives the whole framed
// window, and a point on the client descends into the client.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_rect.h"

namespace orvane {

class X11WindowTree {
  public:
    // Connects to `displayName` (null: $DISPLAY); null when there is no display.
    static std::unique_ptr<X11WindowTree> Open(const char* displayName, std::string* error);
    ~X11WindowTree();
    X11WindowTree(const X11WindowTree&) = delete;
    X11WindowTree& operator=(const X11WindowTree&) = delete;

    // The outer rectangle (border included) of the deepest window at (x, y) in root
    // coordinates, or nothing when only the root is there.
    std::optional<ScreenRect> WindowAt(int x, int y, const std::vector<uint32_t>& skip);

  private:
    struct Impl;
    explicit X11WindowTree(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
