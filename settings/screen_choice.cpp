#include "settings/screen_choice.h"

#include <algorithm>
#include <cstdint>

namespace orvane {

namespace {

std::string Geometry(const ScreenRect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
           "+" + std::to_string(r.y);
}

}  // namespace

ScreenRect MonitorsBounds(const std::vector<ScreenMonitor>& monitors) {
    ScreenRect bounds;
    for (const ScreenMonitor& m : monitors)
        bounds = UnionRect(bounds, m.rect);
    return bounds;
}

ScreenChoice ResolveScreenChoice(const std::string& stored,
                                 const std::vector<ScreenMonitor>& monitors) {
    ScreenChoice choice;
    if (monitors.empty())
        return choice;
    if (stored == settings::kAllMonitors && monitors.size() > 1) {
        choice.rect = MonitorsBounds(monitors);
        choice.name = settings::kAllMonitors;
        return choice;
    }
    auto named = std::find_if(monitors.begin(), monitors.end(),
                              [&](const ScreenMonitor& m) { return m.name == stored; });
    // "all" on a desktop of one monitor is that monitor: nothing is missing.
    choice.storedMissing =
        !stored.empty() && stored != settings::kAllMonitors && named == monitors.end();
    if (named == monitors.end()) {
        named = std::find_if(monitors.begin(), monitors.end(),
                             [](const ScreenMonitor& m) { return m.primary; });
        if (named == monitors.end())
            named = monitors.begin();
    }
    choice.rect = named->rect;
    choice.name = named->name;
    choice.primary = named->primary;
    return choice;
}

const ScreenMonitor* MonitorHolding(const std::vector<ScreenMonitor>& monitors,
                                    const ScreenRect& rect) {
    const ScreenMonitor* best = nullptr;
    int64_t bestArea = -1;
    for (const ScreenMonitor& m : monitors) {
        const ScreenRect common = IntersectRect(m.rect, rect);
        const int64_t area = int64_t(common.width) * common.height;
        if (area > bestArea || (area == bestArea && m.primary)) {
            best = &m;
            bestArea = area;
        }
    }
    return best;
}

std::string ScreenChoiceWords(const ScreenChoice& choice) {
    if (choice.name == settings::kAllMonitors)
        return "all monitors (" + Geometry(choice.rect) + ")";
    return "the monitor " + choice.name + " (" + Geometry(choice.rect) + ")";
}

}  // namespace orvane
