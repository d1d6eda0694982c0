// The region windows' geometry without a display: clamping, hit zones, drag steps, labels,
// magnifiers, the frame's bounds and what it draws.
#include <gtest/gtest.h>

#include <ostream>

#include "ui/region_geometry.h"

namespace orvane {

// Checks functions that take rectangles, points and a screen size and return new ones, so the
// expected values can be worked out by hand. Region names its last pixel while Box ends one past
// it, and BoxOf turns the first into the second; mixing them up shifts an edge by one. A label box
// found by FrameLabelBox is in turn an input of FrameMagnifierBox. The two PrintTo functions make
// gtest print these types readably; they stand outside the unnamed namespace because gtest finds
// them by argument lookup in the namespace of the types.
void PrintTo(const Region& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
// The square bracket before and the round one after mark left and top as included, right and
// bottom as excluded.
void PrintTo(const Box& b, std::ostream* os) {
    *os << "[" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << ")";
}

namespace {

// The last pixel is column 1919, row 1079 in a Region; a Box reaching the same corner ends at 1920
// and 1080.
const QSize kScreen(1920, 1080);
// The label text's measured size in these cases.
const QSize kText(200, 14);

TEST(RegionGeometry, SetRegionKeepsTheSizeOnScreenAndAtLeastAHundredSquare) {
    struct Case {
        Region in, out;
    };
    // A side that is too short grows first, to the right or downwards, and the result is then
    // moved onto the screen: 1900 to 1905 becomes 1900 to 1999, then 1820 to 1919. Moving keeps
    // the size, as with the 400 rows from -300 to 99 that end up at 0 to 399. A region larger than
    // the screen is cut to it.
    const Case cases[] = {
        {{-50, 10, 149, 109}, {0, 10, 199, 109}},
        {{1900, 0, 1999, 99}, {1820, 0, 1919, 99}},
        {{10, 10, 20, 20}, {10, 10, 109, 109}},
        {{1900, 1050, 1905, 1060}, {1820, 980, 1919, 1079}},
        {{-10, -10, 2000, 1200}, {0, 0, 1919, 1079}},
        {{100, 200, 499, 399}, {100, 200, 499, 399}},
        {{0, -300, 99, 99}, {0, 0, 99, 399}},
        {{1000, 900, 1299, 1199}, {1000, 780, 1299, 1079}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(ClampRegion(c.in, kScreen), c.out);
    }
    EXPECT_TRUE(IsFullScreen({0, 0, 1919, 1079}, kScreen));
    EXPECT_FALSE(IsFullScreen({0, 0, 1919, 1078}, kScreen));
    EXPECT_FALSE(IsFullScreen({1, 0, 1919, 1079}, kScreen));
}

TEST(RegionGeometry, LabelTextGivesTheSizeAndTheEdgesOnePastTheRegion) {
    EXPECT_EQ(RegionLabelText({10, 20, 109, 219}), QStringLiteral("100 × 200  [10, 20, 110, 220]"));
    EXPECT_EQ(RegionLabelText({100, 100, 499, 399}),
              QStringLiteral("400 × 300  [100, 100, 500, 400]"));
    // Left and right, and top and bottom, are put in order separately. The extra parentheses keep
    // the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ((Region{499, 399, 100, 100}.Normalised()), (Region{100, 100, 499, 399}));
}

TEST(RegionGeometry, HitZonesOfTheRing) {
    // The ring runs from 497 to 902 (exclusive) across and 297 to 702 down.
    const Region r{500, 300, 899, 699};
    struct Case {
        QPoint at;
        FrameHit hit;
    };
    // At column 600 the top zone takes rows 297 to 302, three outside the region and three inside,
    // and row 303 is free again. Being within the ring is not enough for a hit: (510, 298) lies
    // between the corner's zone and the top edge's and gives kNone.
    const Case cases[] = {
        {{497, 297}, FrameHit::kTopLeft},     {{504, 304}, FrameHit::kNone},
        {{503, 297}, FrameHit::kTopLeft},     {{510, 298}, FrameHit::kNone},
        {{600, 298}, FrameHit::kTop},         {{600, 302}, FrameHit::kTop},
        {{600, 303}, FrameHit::kNone},        {{901, 500}, FrameHit::kRight},
        {{902, 500}, FrameHit::kNone},        {{500, 500}, FrameHit::kLeft},
        {{496, 500}, FrameHit::kNone},        {{600, 700}, FrameHit::kBottom},
        {{900, 700}, FrameHit::kBottomRight}, {{498, 700}, FrameHit::kBottomLeft},
        {{900, 298}, FrameHit::kTopRight},    {{700, 500}, FrameHit::kNone},
        {{899, 320}, FrameHit::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        EXPECT_EQ(FrameHitAt(r, c.at), c.hit);
    }
}

TEST(RegionGeometry, DragStepsKeepAHundredPixelsAndStopAtTheScreenEdges) {
    const Region s{500, 300, 899, 699};
    struct Case {
        FrameHit hit;
        int dx, dy;
        Region out;
    };
    // kNone moves the whole region and keeps its size of 400 by 400; the other hits move just the
    // edges they name, so kLeft ignores its dy of 40. A side stops where 100 pixels remain: left
    // 500 + 350 = 850 is held at 899 - 99 = 800. Outwards it stops at the screen's last pixel.
    const Case cases[] = {
        {FrameHit::kNone, 10, 5, {510, 305, 909, 704}},
        {FrameHit::kNone, -1000, 1000, {0, 680, 399, 1079}},
        {FrameHit::kNone, 2000, -2000, {1520, 0, 1919, 399}},
        {FrameHit::kLeft, 350, 40, {800, 300, 899, 699}},
        {FrameHit::kLeft, -30, 0, {470, 300, 899, 699}},
        {FrameHit::kRight, -1000, 0, {500, 300, 599, 699}},
        {FrameHit::kRight, 2000, 0, {500, 300, 1919, 699}},
        {FrameHit::kTop, 0, 500, {500, 600, 899, 699}},
        {FrameHit::kBottom, 70, -20, {500, 300, 899, 679}},
        {FrameHit::kBottomRight, 5000, 5000, {500, 300, 1919, 1079}},
        {FrameHit::kTopLeft, -1000, -1000, {0, 0, 899, 699}},
        {FrameHit::kTopRight, -900, 900, {500, 600, 599, 699}},
        {FrameHit::kBottomLeft, 900, -900, {800, 300, 899, 399}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.hit) << " by " << c.dx << "," << c.dy);
        EXPECT_EQ(DragRegion(c.hit, s, c.dx, c.dy, kScreen), c.out);
    }
    // The focus sits on the dragged edge and follows the pointer along it. A corner fixes both
    // coordinates, and moving the whole region uses its top-left corner.
    EXPECT_EQ(DragFocus(FrameHit::kRight, s, {950, 420}), QPoint(899, 420));
    EXPECT_EQ(DragFocus(FrameHit::kTop, s, {950, 420}), QPoint(950, 300));
    EXPECT_EQ(DragFocus(FrameHit::kNone, s, {950, 420}), QPoint(500, 300));
    EXPECT_EQ(DragFocus(FrameHit::kBottomLeft, s, {950, 420}), QPoint(500, 699));
}

TEST(RegionGeometry, ArrowKeysMoveThePointerOnePixelUpToTheScreenEdges) {
    const QSize screen(1920, 1080);
    struct Case {
        int key;
        QPoint from;
        // Empty means the key is no arrow. An arrow that can go no further gives the unchanged
        // point instead, so the two can be told apart. The limits are 1920 and 1080, one past the
        // last pixel.
        std::optional<QPoint> to;
    };
    const Case cases[] = {
        {Qt::Key_Left, {10, 10}, QPoint(9, 10)},     {Qt::Key_Left, {0, 10}, QPoint(0, 10)},
        {Qt::Key_Right, {1919, 5}, QPoint(1920, 5)}, {Qt::Key_Right, {1920, 5}, QPoint(1920, 5)},
        {Qt::Key_Up, {7, 0}, QPoint(7, 0)},          {Qt::Key_Up, {7, 8}, QPoint(7, 7)},
        {Qt::Key_Down, {7, 1080}, QPoint(7, 1080)},  {Qt::Key_Down, {7, 8}, QPoint(7, 9)},
        {Qt::Key_A, {7, 8}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ArrowKeyStep(c.key, c.from, screen), c.to);
    }
}

TEST(RegionGeometry, SelectionLabelAboveOrInsideAndLeftNearTheRightEdge) {
    struct Case {
        Region r;
        Box label;
    };
    // The text's 200 × 14 gets 6 pixels on each side, making 212 × 26, and the box ends 4 pixels
    // above the region. With the region's top at 10 it would start at -20, so it goes inside at 10
    // + 4. Its right end must stay below 1920: left 1703 gives 1707 + 212 = 1919 and fits, 1704
    // gives 1920 and flips to the left.
    const Case cases[] = {
        {{100, 100, 499, 399}, {104, 70, 316, 96}},
        {{100, 30, 499, 399}, {104, 0, 316, 26}},
        {{100, 10, 499, 399}, {104, 14, 316, 40}},
        {{1800, 500, 1900, 600}, {1584, 470, 1796, 496}},
        {{1703, 500, 1900, 600}, {1707, 470, 1919, 496}},
        {{1704, 500, 1900, 600}, {1488, 470, 1700, 496}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.r));
        EXPECT_EQ(SelLabelBox(c.r, kText, kScreen), c.label);
    }
}

TEST(RegionGeometry, SelectionMagnifierFlipsNearTheRightAndBottomEdges) {
    struct Case {
        QPoint cursor;
        int zoom;
        Box box;
    };
    const QSize screen4k(3840, 2160);
    const Case cases[] = {
        {{500, 500}, 1, {520, 520, 701, 733}},
        {{1719, 847}, 1, {1739, 867, 1920, 1080}},
        {{1720, 500}, 1, {1519, 520, 1700, 733}},
        {{500, 848}, 1, {520, 615, 701, 828}},
        {{1919, 1079}, 1, {1718, 846, 1899, 1059}},
        // Twice as large on a screen at 200 %, its gap too, and it flips by its own size.
        {{500, 500}, 2, {540, 540, 902, 966}},
        {{3438, 1694}, 2, {3478, 1734, 3840, 2160}},
        {{3439, 1695}, 2, {3037, 1229, 3399, 1655}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cursor.x() << "," << c.cursor.y() << " x" << c.zoom);
        EXPECT_EQ(SelMagnifierBox(c.cursor, c.zoom == 1 ? kScreen : screen4k, c.zoom), c.box);
    }
}

TEST(RegionGeometry, TheMagnifierGrowsByTheWholeNumberNearestTheScale) {
    const std::pair<double, int> cases[] = {{1, 1}, {1.25, 1}, {1.5, 2}, {1.75, 2},
                                            {2, 2}, {2.5, 3},  {3, 3},   {0, 1}};
    for (const auto& [scale, zoom] : cases)
        EXPECT_EQ(MagnifierZoom(scale), zoom) << scale;
}

TEST(RegionGeometry, FrameLabelTakesTheFirstPlaceThatFits) {
    struct Case {
        Region r;
        bool recording;
        std::optional<Box> label;
    };
    // The places are tried in the order above, left, below, right. The region at 300 could have
    // its label below as well, but left comes first: 300 - 6 - 212 = 82. The one at 100 lacks that
    // room and takes below, at 109 + 6 = 115, although the right is free.
    const Case cases[] = {
        // Above, from the left edge, pushed back at the screen's right edge (the close
        // button's room comes after).
        {{100, 100, 499, 399}, false, Box{100, 68, 338, 94}},
        {{1800, 100, 1919, 399}, false, Box{1708, 68, 1946, 94}},
        // A full screen: inside its top-left corner while idle, nowhere while recording.
        {{0, 0, 1919, 1079}, false, Box{8, 8, 246, 34}},
        {{0, 0, 1919, 1079}, true, std::nullopt},
        // Left of a small region at the top.
        {{300, 10, 399, 109}, false, Box{82, 10, 320, 36}},
        // Below, then right.
        {{100, 10, 199, 109}, true, Box{100, 115, 338, 141}},
        {{0, 0, 1919, 1000}, true, Box{0, 1006, 238, 1032}},
        {{0, 0, 1000, 1079}, true, Box{1006, 0, 1244, 26}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << testing::PrintToString(c.r) << " recording " << c.recording);
        EXPECT_EQ(FrameLabelBox(c.r, kText, kScreen, c.recording), c.label);
    }
    // An empty text gives no label even where there is room.
    EXPECT_EQ(FrameLabelBox({100, 100, 499, 399}, QSize(0, 0), kScreen, false), std::nullopt);
    // The button is 20 × 20, ends 4 pixels before the label's right end and has 3 pixels above and
    // below.
    EXPECT_EQ(CloseButtonBox({100, 68, 338, 94}), (Box{314, 71, 334, 91}));
}

TEST(RegionGeometry, FrameMagnifierNearestTheFocusOutsideElseInside) {
    struct Case {
        Region r;
        QPoint focus;
        Box magnifier;
    };
    // Beside the region the gap is 20 pixels: 899 + 20 = 919. Along the edge the box starts at the
    // focus and is pushed back to stay on the screen, so its top becomes 1080 - 213 = 867 for the
    // focus at 1079. In the last row a top of 20 would cover the label, which ends at 34, so it
    // becomes 34 + 6 = 40.
    const Case cases[] = {
        // Right of the dragged right edge.
        {{500, 300, 899, 699}, {899, 500}, {919, 500, 1100, 713}},
        // No room right: below, ending at the screen's right edge.
        {{1500, 300, 1899, 699}, {1899, 500}, {1739, 719, 1920, 932}},
        // At the bottom edge: right of the region, ending at the screen's bottom.
        {{500, 600, 899, 1079}, {700, 1079}, {919, 867, 1100, 1080}},
        // A full screen: inside, left of and above the corner.
        {{0, 0, 1919, 1079}, {1919, 1079}, {1718, 846, 1899, 1059}},
        // A full screen at its top-left corner: inside, moved below the label.
        {{0, 0, 1919, 1079}, {0, 0}, {20, 40, 201, 253}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << testing::PrintToString(c.r) << " at " << c.focus.x() << "," << c.focus.y());
        const std::optional<Box> label = FrameLabelBox(c.r, kText, kScreen, false);
        EXPECT_EQ(FrameMagnifierBox(c.r, label, c.focus, kScreen), c.magnifier);
    }
}

// Two monitors as on the test display: 1280 × 1024 on the left, the 1920 × 1080 primary on
// its right. The strip below the left one (y 1024 to 1080) is on no monitor.
TEST(RegionGeometry, MagnifiersStayOnTheMonitorUnderThePointer) {
    const Box left{0, 0, 1280, 1024}, primary{1280, 0, 3200, 1080};
    struct Case {
        QPoint cursor;
        Box monitor, box;
    };
    const Case cases[] = {
        // Room below on the desktop's height, none on the monitor's: flipped up.
        {{100, 800}, left, {120, 567, 301, 780}},
        // At the left monitor's right edge: flipped left, not onto the primary one.
        {{1200, 100}, left, {999, 120, 1180, 333}},
        // On the primary monitor, as on a screen of its own.
        {{1300, 100}, primary, {1320, 120, 1501, 333}},
        {{3100, 1000}, primary, {2899, 767, 3080, 980}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cursor.x() << "," << c.cursor.y());
        EXPECT_EQ(SelMagnifierBoxOn(c.cursor, c.monitor), c.box);
    }
    // The frame's magnifier beside a region low on the left monitor: placed on the whole
    // desktop it would reach into the strip below the monitor; on the monitor it stays on it.
    const Region r{100, 500, 599, 830};
    const QPoint corner(599, 830);
    const std::optional<Box> label = FrameLabelBox(r, kText, QSize(1280, 1024), false);
    const std::optional<Box> onDesktop = FrameMagnifierBox(r, label, corner, QSize(3200, 1080));
    ASSERT_TRUE(onDesktop);
    ASSERT_GT(onDesktop->bottom, 1024) << "the case shows the strip";
    const std::optional<Box> m = FrameMagnifierBoxOn(r, label, corner, left);
    ASSERT_TRUE(m);
    EXPECT_LE(m->bottom, 1024);
    EXPECT_GE(m->left, 0);
    EXPECT_LE(m->right, 1280);
    // On the primary monitor, the same placement shifted by the monitor's origin.
    const Region onPrimary{1380, 100, 1779, 499};
    const std::optional<Box> primaryLabel =
        FrameLabelBox({100, 100, 499, 499}, kText, QSize(1920, 1080), false);
    const std::optional<Box> shifted =
        FrameMagnifierBoxOn(onPrimary,
                            Box{primaryLabel->left + 1280, primaryLabel->top,
                                primaryLabel->right + 1280, primaryLabel->bottom},
                            {1779, 300}, primary);
    const std::optional<Box> alone =
        FrameMagnifierBox({100, 100, 499, 499}, primaryLabel, {499, 300}, QSize(1920, 1080));
    ASSERT_TRUE(shifted && alone);
    EXPECT_EQ(*shifted, (Box{alone->left + 1280, alone->top, alone->right + 1280, alone->bottom}));
}

TEST(RegionGeometry, FrameBoundsAndPartsStayOutsideTheRegionWhileRecording) {
    const Region r{100, 100, 499, 399};
    EXPECT_EQ(FrameWindowBounds(r, Box{100, 68, 338, 94}, false, kScreen), (Box{97, 67, 503, 403}));
    EXPECT_EQ(FrameWindowBounds(r, std::nullopt, false, kScreen), (Box{97, 97, 503, 403}));
    EXPECT_EQ(FrameWindowBounds(r, Box{100, 68, 338, 94}, true, kScreen), (Box{0, 0, 1920, 1080}));

    // At 200 % and 300 % every part grows by the zoom and still keeps off the recorded pixels.
    for (const int zoom : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom);
        EXPECT_EQ(FrameWindowBounds(r, std::nullopt, false, kScreen, zoom),
                  BoxOf(r).Grown(3 * zoom));
        const FrameDrawing thin = FrameParts(r, 3 * zoom, zoom);
        ASSERT_EQ(thin.bars.size(), 8u);
        ASSERT_EQ(thin.outlines.size(), 1u);
        for (const Box& bar : thin.bars) {
            SCOPED_TRACE(testing::PrintToString(bar));
            EXPECT_FALSE(bar.Intersects(BoxOf(r)));
            EXPECT_TRUE(bar.Intersects(BoxOf(r).Grown(3 * zoom)));
            EXPECT_EQ(std::min(bar.right - bar.left, bar.bottom - bar.top), 3 * zoom);
        }
        // The line runs on the box's border: `zoom` pixels around the region.
        EXPECT_EQ(thin.outlines[0].Grown(-zoom), BoxOf(r));

        const FrameDrawing thick = FrameParts(r, 6 * zoom, zoom);
        ASSERT_EQ(thick.outlines.size(), 2u);
        EXPECT_EQ(thick.outlines[1], BoxOf(r));
        for (const Box& bar : thick.bars)
            EXPECT_TRUE(bar.Intersects(BoxOf(r)));
    }
}

TEST(RegionGeometry, AtAZoomTheRingItsLabelAndCloseButtonGrow) {
    const Region r{100, 100, 499, 399};
    // Five pixels left of the region: on the ring at 200 %, outside it at 100 %.
    EXPECT_EQ(FrameHitAt(r, {95, 250}), FrameHit::kNone);
    EXPECT_EQ(FrameHitAt(r, {95, 250}, 2), FrameHit::kLeft);
    EXPECT_EQ(FrameHitAt(r, {95, 95}, 2), FrameHit::kTopLeft);
    EXPECT_EQ(FrameHitAt(r, {120, 250}, 2), FrameHit::kNone);  // inside
    // Above the region, a gap of 12 and the close button's 52 to its right.
    const QSize text(400, 28);
    EXPECT_EQ(FrameLabelBox(r, text, {3840, 2160}, false, 2), (Box{100, 36, 576, 88}));
    EXPECT_EQ(CloseButtonBox({100, 36, 576, 88}, 2), (Box{528, 42, 568, 82}));
}

}  // namespace
}  // namespace orvane
