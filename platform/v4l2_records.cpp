/*
 * Converts the records a V4L2 driver returns into the program's own sizes, intervals and controls,
 * and filters and orders device node names. Listed entries are passed on one by one, while a range
 * is reduced to its best value plus those entries of a fixed table that fit it. Entries with zero
 * dimensions or fractions are dropped, and repeats are kept once, at their first position. The
 * functions keep no state and make no device calls.
 */
#include "platform/v4l2_records.h"

#include <algorithm>
#include <cstring>

namespace orvane {

namespace {

// Sizes and rates cameras commonly offer; a range is offered at these (and at its best).
constexpr CameraFrameSize kCommonSizes[] = {
    {3840, 2160}, {2560, 1440}, {1920, 1080}, {1600, 1200}, {1280, 960}, {1280, 720}, {1024, 768},
    {800, 600},   {640, 480},   {640, 360},   {352, 288},   {320, 240},  {176, 144},  {160, 120},
};
// Fastest first, because the intervals of a range are given out in this order.
constexpr uint32_t kCommonRates[] = {60, 50, 30, 25, 24, 20, 15, 10, 5};

// The bounds are checked first, so the unsigned subtraction cannot wrap. Steps count from the
// minimum, not from zero: with minimum 160 and step 128, 800 fits (640 is 5 steps) but 1024 does
// not (864 leaves 96). A step of 0 or 1 admits each value in the range.
bool OnRange(uint32_t value, uint32_t minimum, uint32_t maximum, uint32_t step) {
    if (value < minimum || value > maximum)
        return false;
    return step <= 1 || (value - minimum) % step == 0;
}

template <typename T>
void AddOnce(std::vector<T>& list, const T& item) {
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

}  // namespace

std::vector<CameraFrameSize> FrameSizesFromV4l2(std::span<const v4l2_frmsizeenum> records) {
    std::vector<CameraFrameSize> sizes;
    for (const v4l2_frmsizeenum& r : records) {
        if (r.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            if (r.discrete.width > 0 && r.discrete.height > 0) {
                AddOnce(sizes, {int(r.discrete.width), int(r.discrete.height)});
            }
            continue;
        }
        const v4l2_frmsize_stepwise& s = r.stepwise;
        if (s.max_width == 0 || s.max_height == 0)
            continue;
        // The largest size goes in even when it is not a common one. If it is, AddOnce drops the
        // second copy when the table reaches it.
        AddOnce(sizes, {int(s.max_width), int(s.max_height)});
        const bool continuous = r.type == V4L2_FRMSIZE_TYPE_CONTINUOUS;
        for (const CameraFrameSize& c : kCommonSizes) {
            if (OnRange(c.width, s.min_width, s.max_width, continuous ? 1 : s.step_width) &&
                OnRange(c.height, s.min_height, s.max_height, continuous ? 1 : s.step_height)) {
                AddOnce(sizes, c);
            }
        }
    }
    return sizes;
}

std::vector<CameraFrameInterval> FrameIntervalsFromV4l2(std::span<const v4l2_frmivalenum> records) {
    std::vector<CameraFrameInterval> intervals;
    for (const v4l2_frmivalenum& r : records) {
        if (r.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            if (r.discrete.numerator > 0 && r.discrete.denominator > 0) {
                AddOnce(intervals, {r.discrete.numerator, r.discrete.denominator});
            }
            continue;
        }
        const v4l2_fract& lo = r.stepwise.min;
        const v4l2_fract& hi = r.stepwise.max;
        if (lo.numerator == 0 || lo.denominator == 0 || hi.denominator == 0)
            continue;
        AddOnce(intervals, {lo.numerator, lo.denominator});
        const int64_t shortest = Interval100ns(lo.numerator, lo.denominator);
        const int64_t longest = Interval100ns(hi.numerator, hi.denominator);
        for (uint32_t fps : kCommonRates) {
            const int64_t interval = Interval100ns(1, fps);
            // Compared as times, because one rate can be written as different fractions. For a
            // range from 1/30 to 1/5, 60 and 50 are too fast, 30 is already in as the shortest
            // interval, and 25 down to 5 are added.
            if (interval > shortest && interval <= longest)
                AddOnce(intervals, {1, fps});
        }
    }
    return intervals;
}

std::optional<CameraControl> ControlFromV4l2(const v4l2_queryctrl& q) {
    if (q.flags & V4L2_CTRL_FLAG_DISABLED)
        return std::nullopt;
    CameraControl c;
    switch (q.type) {
        case V4L2_CTRL_TYPE_INTEGER:
            c.type = CameraControl::Type::Integer;
            break;
        case V4L2_CTRL_TYPE_BOOLEAN:
            c.type = CameraControl::Type::Boolean;
            break;
        case V4L2_CTRL_TYPE_MENU:
        case V4L2_CTRL_TYPE_INTEGER_MENU:
            c.type = CameraControl::Type::Menu;
            break;
        case V4L2_CTRL_TYPE_BUTTON:
            c.type = CameraControl::Type::Button;
            break;
        default:
            // Class headings end up here, as do 64-bit and string controls, whose values do not
            // fit the 32-bit fields used below.
            return std::nullopt;
    }
    c.id = q.id;
    const char* name = reinterpret_cast<const char*>(q.name);
    c.name.assign(name, strnlen(name, sizeof q.name));
    c.minimum = q.minimum;
    c.maximum = q.maximum;
    // A step of 0 becomes 1, so users of the record can divide by it or count with it.
    c.step = q.step > 0 ? int32_t(q.step) : 1;
    c.defaultValue = q.default_value;
    c.value = q.default_value;
    return c;
}

// Needs at least one digit after the prefix and nothing but digits: "video0" passes, "video" and
// "video1a" do not.
bool IsVideoNodeName(std::string_view name) {
    constexpr std::string_view kPrefix = "video";
    if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix)
        return false;
    return std::all_of(name.begin() + kPrefix.size(), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Other names are removed first, so the sort can rely on finding digits after the prefix.
std::vector<std::string> SortVideoNodes(std::vector<std::string> names) {
    std::erase_if(names, [](const std::string& n) { return !IsVideoNodeName(n); });
    // Compared as numbers of any length: fewer digits first, then digit by digit.
    auto digits = [](const std::string& n) {
        std::string_view d = std::string_view(n).substr(5);
        // Leading zeros would spoil the comparison by length. The last digit stays even when it is
        // 0, so "video0" gives "0" and "video007" gives "7".
        while (d.size() > 1 && d.front() == '0')
            d.remove_prefix(1);
        return d;
    };
    // For "video10" and "video2" the single digit sorts first, where plain text order would put 10
    // ahead. Names with equal numbers, such as "video7" and "video07", keep their incoming order
    // because the sort is stable.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        const std::string_view da = digits(a), db = digits(b);
        return da.size() != db.size() ? da.size() < db.size() : da < db;
    });
    return names;
}

}  // namespace orvane
