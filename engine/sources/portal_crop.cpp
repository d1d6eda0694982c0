#include "engine/sources/portal_crop.h"

#include <algorithm>
#include <cstdint>

#include "engine/sources/display.h"

namespace orvane {

namespace {

// A logical coordinate `offset` along a side of `logical` units that has `device` pixels,
// rounded to the nearest pixel (halves up). Exact for integer scales.
int ScaleEdge(int offset, int logical, int device) {
    const int64_t num = int64_t(offset) * device;
    return int((2 * num + logical) / (2 * int64_t(logical)));
}

}  // namespace

const WaylandOutput* StreamOutput(const std::vector<WaylandOutput>& outputs,
                                  const std::string& wanted, int streamWidth, int streamHeight) {
    auto fits = [&](const WaylandOutput& o) {
        return o.deviceWidth == streamWidth && o.deviceHeight == streamHeight;
    };
    for (const WaylandOutput& o : outputs) {
        if (!wanted.empty() && o.name == wanted && fits(o))
            return &o;
    }
    const WaylandOutput* found = nullptr;
    for (const WaylandOutput& o : outputs) {
        if (!fits(o))
            continue;
        if (found)
            return nullptr;  // two outputs of that size: the picture does not tell which
        found = &o;
    }
    return found;
}

ScreenRect StreamLogicalPlace(const WaylandOutput* output, const ScreenRect& portalPlace,
                              int streamWidth, int streamHeight) {
    if (output && PlausibleStreamPlace(output->logical))
        return output->logical;
    if (PlausibleStreamPlace(portalPlace))
        return portalPlace;
    return {0, 0, streamWidth, streamHeight};
}

ScreenRect LogicalRegionToStream(const RegionRect& region, const ScreenRect& place, int streamWidth,
                                 int streamHeight) {
    const ScreenRect whole{0, 0, streamWidth, streamHeight};
    if ((region.left | region.top | region.right | region.bottom) == 0 || place.Empty())
        return whole;
    const ScreenRect wanted{region.left, region.top, region.right - region.left,
                            region.bottom - region.top};
    const ScreenRect on = IntersectRect(wanted, place);
    if (wanted.Empty() || on.Empty())
        return {};
    const int x0 = ScaleEdge(on.x - place.x, place.width, streamWidth);
    const int x1 = ScaleEdge(on.x + on.width - place.x, place.width, streamWidth);
    const int y0 = ScaleEdge(on.y - place.y, place.height, streamHeight);
    const int y1 = ScaleEdge(on.y + on.height - place.y, place.height, streamHeight);
    // A region thinner than a device pixel still records one.
    return {std::min(x0, streamWidth - 1), std::min(y0, streamHeight - 1), std::max(1, x1 - x0),
            std::max(1, y1 - y0)};
}

}  // namespace orvane
