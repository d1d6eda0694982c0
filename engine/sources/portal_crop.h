// Where a recording's rectangle lies in a screen cast's pictures. A Wayland desktop places its
// outputs in logical coordinates (what windows, Xwayland and the user's region see) while the
// cast delivers device pixels: on an output at scale 2 a logical pixel is 2 × 2 of them. These
// rules turn the one into the other; they are pure, so that they are tested without a desktop.
#pragma once

#include <string>
#include <vector>

#include "platform/screen_rect.h"
#include "platform/wayland_outputs.h"

namespace orvane {

struct RegionRect;

// The output a stream of `streamWidth` × `streamHeight` device pixels shows: `wanted` when its
// picture has that size, else the one output whose picture has it; null when none or several
// could be it.
const WaylandOutput* StreamOutput(const std::vector<WaylandOutput>& outputs,
                                  const std::string& wanted, int streamWidth, int streamHeight);

// The stream's place on the desktop in logical coordinates: its output's when known, else
// what the portal's Start reported (`portalPlace`, its size per the portal's rules logical;
// unusable values are left out), else the stream itself at the origin with scale 1.
ScreenRect StreamLogicalPlace(const WaylandOutput* output, const ScreenRect& portalPlace,
                              int streamWidth, int streamHeight);

// `region` (logical, the desktop's coordinates; all zero for the whole output) in the stream's
// device pixels, when the stream shows `place`. Each edge is scaled and rounded on its own,
// so that regions that touch in logical coordinates touch in the pictures too. The whole
// stream when the region is all zero; clipped to the output; empty when it lies off it.
ScreenRect LogicalRegionToStream(const RegionRect& region, const ScreenRect& place, int streamWidth,
                                 int streamHeight);

}  // namespace orvane
