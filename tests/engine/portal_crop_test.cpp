// Where a recording's rectangle lies in a screen cast's device pixels, and which output a
// cast shows: a desktop of a 1280 × 720 output at scale 1 and a 1920 × 1080 mode at scale 2
// beside it (960 × 540 logical), and a 1920 × 1080 mode at scale 1.5 (1280 × 720 logical).
#include <gtest/gtest.h>

#include <vector>

#include "engine/sources/display.h"
#include "engine/sources/portal_crop.h"

namespace orvane {
namespace {

// The last two outputs share the mode 1920 × 1080, so picture size alone cannot tell them apart,
// and the StreamOutput cases below rely on that. The announced scale of HEADLESS-3 does not match
// its logical width either: 1920 / 2 is 960, while 1920 / 1280 gives the real 1.5.
const std::vector<WaylandOutput> kOutputs = {
    {"HEADLESS-1", {0, 0, 1280, 720}, 1280, 720, 1},
    {"HEADLESS-2", {1280, 0, 960, 540}, 1920, 1080, 2},
    {"HEADLESS-3", {-1280, 0, 1280, 720}, 1920, 1080, 2},  // scale 1.5, announced as 2
};

// Compares field by field with EXPECT, so one failure shows every wrong field; the caller's
// SCOPED_TRACE says which case it was.
void ExpectRect(const ScreenRect& got, const ScreenRect& want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
}

TEST(PortalCrop, LogicalRegionsBecomeExactDevicePixels) {
    struct Case {
        const char* name;
        // Holds edges (left, top, right, bottom), not a size: {100, 50, 420, 290} is 320 × 240.
        // All four zero selects the whole output.
        RegionRect region;  // logical, the desktop's coordinates
        ScreenRect place;   // the stream's output, logical
        int streamWidth, streamHeight;
        ScreenRect expected;  // device pixels of the stream
    };
    const ScreenRect scale1{0, 0, 1280, 720}, scale2{1280, 0, 960, 540},
        scale15{-1280, 0, 1280, 720};
    // Each edge is taken relative to the output, scaled, then rounded with halves going up, and
    // the size is the difference of the rounded edges. At scale 1.5, left -1179 is 101 logical
    // pixels in, 151.5 and so 152; right -1079 is 201 in, 301.5 and so 302; the width is 150.
    const Case cases[] = {
        {"whole output", {0, 0, 0, 0}, scale2, 1920, 1080, {0, 0, 1920, 1080}},
        {"scale 1", {100, 50, 420, 290}, scale1, 1280, 720, {100, 50, 320, 240}},
        {"scale 2: each logical pixel is 2 x 2",
         {1380, 100, 1780, 400},
         scale2,
         1920,
         1080,
         {200, 200, 800, 600}},
        {"scale 2: odd edges stay exact", {1281, 1, 1282, 2}, scale2, 1920, 1080, {2, 2, 2, 2}},
        {"scale 2: the output's last logical pixel",
         {2239, 539, 2240, 540},
         scale2,
         1920,
         1080,
         {1918, 1078, 2, 2}},
        {"scale 2: clipped to the output",
         {1180, 500, 1480, 700},
         scale2,
         1920,
         1080,
         {0, 1000, 400, 80}},
        {"scale 1.5 left of the origin: edges rounded on their own",
         {-1179, 1, -1079, 101},
         scale15,
         1920,
         1080,
         {152, 2, 150, 150}},
        {"scale 1.5: a logical pixel is one or two device pixels",
         {-1279, 0, -1278, 1},
         scale15,
         1920,
         1080,
         {2, 0, 1, 2}},
        {"off the output: nothing", {0, 0, 100, 100}, scale2, 1920, 1080, {}},
        {"empty region: nothing", {1400, 100, 1400, 300}, scale2, 1920, 1080, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRect(LogicalRegionToStream(c.region, c.place, c.streamWidth, c.streamHeight),
                   c.expected);
    }
}

// Two regions side by side in logical coordinates are side by side in the pictures: no
// device column is lost or taken twice, whatever the scale.
TEST(PortalCrop, RegionsThatTouchStillTouch) {
    // 1280 logical pixels over 1920 device pixels, so every odd offset falls on half a device
    // pixel. Rounding widths instead of edges would fail here: for edge -1279, 1.5 and 1918.5
    // would become 2 and 1919, one column too many.
    const ScreenRect place{-1280, 0, 1280, 720};
    // Stops short of both ends of the output, so neither region is ever empty.
    for (int edge = -1279; edge < 0; ++edge) {
        const ScreenRect left = LogicalRegionToStream({-1280, 0, edge, 720}, place, 1920, 1080);
        const ScreenRect right = LogicalRegionToStream({edge, 0, 0, 720}, place, 1920, 1080);
        ASSERT_EQ(left.x + left.width, right.x) << edge;
        ASSERT_EQ(right.x + right.width, 1920) << edge;
    }
}

TEST(PortalCrop, TheStreamsOutputIsFoundByItsPictureSize) {
    struct Case {
        const char* name;
        std::string wanted;
        int width, height;
        const char* expected;  // null: not known
    };
    // Size decides first, and the wanted name only settles a tie: HEADLESS-2 is passed over for a
    // 1280 × 720 stream.
    const Case cases[] = {
        {"the only output of that size", "", 1280, 720, "HEADLESS-1"},
        {"two of that size: the wanted one", "HEADLESS-3", 1920, 1080, "HEADLESS-3"},
        {"two of that size, none wanted: not known", "", 1920, 1080, nullptr},
        {"the wanted one has another size", "HEADLESS-2", 1280, 720, "HEADLESS-1"},
        {"no output of that size", "HEADLESS-1", 800, 600, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaylandOutput* found = StreamOutput(kOutputs, c.wanted, c.width, c.height);
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            // Must be an ASSERT, since the next line reads through the pointer.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->name, c.expected);
        }
    }
}

TEST(PortalCrop, TheStreamsPlaceComesFromItsOutputElseTheCheckedPortalReport) {
    struct Case {
        const char* name;
        const WaylandOutput* output;
        ScreenRect portal;
        ScreenRect expected;
    };
    // A known output wins over the report, even a plausible one as in the first case. With neither
    // usable, the stream's own size at the origin makes one logical pixel one device pixel.
    const Case cases[] = {
        {"the output's logical place", &kOutputs[1], {0, 0, 1920, 1080}, {1280, 0, 960, 540}},
        {"no output: the portal's report", nullptr, {1280, 0, 960, 540}, {1280, 0, 960, 540}},
        {"no output, no report: the stream at the origin", nullptr, {}, {0, 0, 1920, 1080}},
        {"a report of no size", nullptr, {5, 5, 0, 540}, {0, 0, 1920, 1080}},
        {"a report beyond any monitor", nullptr, {0, 0, 100000, 540}, {0, 0, 1920, 1080}},
        {"a place beyond any desktop", nullptr, {1 << 30, 0, 960, 540}, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRect(StreamLogicalPlace(c.output, c.portal, 1920, 1080), c.expected);
    }
}

TEST(PortalCrop, StreamSizesAreCheckedBeforeUse) {
    // Both limits, 1 and 16384, are themselves accepted. Each refused pair has just one bad side,
    // so width and height must each be checked.
    const std::pair<std::pair<int, int>, bool> cases[] = {
        {{1920, 1080}, true}, {{1, 1}, true},       {{16384, 16384}, true}, {{0, 1080}, false},
        {{1920, -1}, false},  {{16385, 10}, false}, {{10, 1 << 30}, false},
    };
    for (const auto& [size, usable] : cases)
        EXPECT_EQ(UsableStreamSize(size.first, size.second), usable)
            << size.first << "x" << size.second;
}

}  // namespace
}  // namespace orvane
