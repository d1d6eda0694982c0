// The camera window's geometry without a display: placement, clipping at the screen's left
// and top, hit zones, moving and resizing, the switch to a round shape and the buttons.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/camera_wnd_geometry.h"

namespace orvane {

// Read by the checks' messages (found by argument lookup, so not in the unnamed namespace).
std::ostream& operator<<(std::ostream& os, const CameraShapeRect& r) {
    // Prints the four edges, not a width and height, so a failure message reads in the same order
    // as the braces in the tables below.
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// Only a size: the first test adds the origin (0, 0) itself. Shapes carry edges with right and
// bottom exclusive, so one that starts at x = 1920 has no column on this screen.
const QSize kScreen(1920, 1080);
// The first window on a 1920 × 1080 screen: a 360-pixel square in the right third.
const CameraShapeRect kDefault{1280, 360, 1640, 720};

// A saved rectangle comes back untouched unless it is too small, inverted or off the screen, and
// then the default replaces it whole; nothing is pushed back into view. The one adjustment is for
// a round window, which becomes a square of the shorter side at the same top left corner: 400 ×
// 300 at (100, 100) ends at (400, 400). SquareCameraWnd, tested further down, centres the square
// instead.
TEST(CameraWndGeometry, PlacedAtTheSavedPlaceWhenEnoughOfItIsOnTheScreenElseAtTheDefault) {
    struct Case {
        const char* what;
        // Empty when no place was stored, which is a different case from a stored but unusable
        // rectangle, though both end at the default.
        std::optional<CameraShapeRect> saved;
        bool elliptic;
        QSize screen;
        CameraShapeRect placed;
    };
    // The default scales with the screen: on 1366 × 768 the side is 768 / 3 = 256, and two thirds
    // of the width, 910.67, gives a left edge of 911. The size limit is tested on both sides, 119
    // - 100 = 19 being refused and 20 accepted. The four off-screen cases just touch an edge, such
    // as right = 0, and must count as not visible.
    const Case cases[] = {
        {"nothing saved", std::nullopt, true, kScreen, kDefault},
        {"nothing saved, small screen", std::nullopt, true, {1366, 768}, {911, 256, 1167, 512}},
        {"partly left of the screen",
         CameraShapeRect{-100, 50, 200, 350},
         true,
         kScreen,
         {-100, 50, 200, 350}},
        {"partly above the screen",
         CameraShapeRect{1800, -50, 2100, 250},
         false,
         kScreen,
         {1800, -50, 2100, 250}},
        {"round: made square",
         CameraShapeRect{100, 100, 500, 400},
         true,
         kScreen,
         {100, 100, 400, 400}},
        {"rectangle: kept",
         CameraShapeRect{100, 100, 500, 400},
         false,
         kScreen,
         {100, 100, 500, 400}},
        {"narrower than 20", CameraShapeRect{100, 100, 119, 400}, false, kScreen, kDefault},
        {"20 wide is enough",
         CameraShapeRect{100, 100, 120, 400},
         false,
         kScreen,
         {100, 100, 120, 400}},
        {"lower than 20", CameraShapeRect{100, 100, 400, 110}, false, kScreen, kDefault},
        {"right of the screen", CameraShapeRect{1920, 100, 2300, 400}, false, kScreen, kDefault},
        {"below the screen", CameraShapeRect{100, 1080, 400, 1300}, false, kScreen, kDefault},
        {"left of the screen", CameraShapeRect{-300, 100, 0, 400}, false, kScreen, kDefault},
        {"above the screen", CameraShapeRect{100, -300, 400, 0}, false, kScreen, kDefault},
        {"upside down", CameraShapeRect{400, 400, 100, 100}, false, kScreen, kDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same rectangle serves as the only monitor and as the primary one, so the fallback
        // lands on the screen that was searched.
        const QRect screen(QPoint(0, 0), c.screen);
        EXPECT_EQ(PlaceCameraWnd(c.saved, c.elliptic, {screen}, screen), c.placed);
    }
}

// Visibility is judged monitor by monitor, not against the box around all of them. The rectangle
// at y = 1030 lies within the joint 3200 × 1080 area, yet the left monitor ends at 1024 and the
// primary starts at x = 1280, so neither shows it.
TEST(CameraWndGeometry, OnTwoMonitorsTheSavedPlaceNeedsAMonitorElseThePrimaryTakesIt) {
    // The test display's monitors: 1280 × 1024 on the left, the 1920 × 1080 primary right.
    const QRect left(0, 0, 1280, 1024), primary(1280, 0, 1920, 1080);
    // The default: in the right third of the primary monitor.
    const CameraShapeRect onPrimary{2560, 360, 2920, 720};
    struct Case {
        const char* what;
        std::optional<CameraShapeRect> saved;
        // The monitors attached now. The primary is passed separately to every case, since the
        // default place is measured from its origin: 1280 + 1920 × 2 / 3 = 2560.
        std::vector<QRect> monitors;
        CameraShapeRect placed;
    };
    // A place across both monitors is kept as it is, 180 columns on the left one and 220 on the
    // primary. The last case repeats the second one's rectangle with the left monitor removed, so
    // only the monitor list can change the result.
    const Case cases[] = {
        {"nothing saved", std::nullopt, {left, primary}, onPrimary},
        {"on the left monitor",
         CameraShapeRect{100, 100, 500, 400},
         {left, primary},
         {100, 100, 500, 400}},
        {"on the primary",
         CameraShapeRect{2000, 100, 2400, 400},
         {left, primary},
         {2000, 100, 2400, 400}},
        {"across both",
         CameraShapeRect{1100, 100, 1500, 500},
         {left, primary},
         {1100, 100, 1500, 500}},
        {"below the left monitor, where none shows it",
         CameraShapeRect{100, 1030, 400, 1300},
         {left, primary},
         onPrimary},
        {"on the left monitor, now gone",
         CameraShapeRect{100, 100, 500, 400},
         {primary},
         onPrimary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Not elliptic, so a kept rectangle must come back exactly as saved, without being made
        // square.
        EXPECT_EQ(PlaceCameraWnd(c.saved, false, c.monitors, primary), c.placed);
    }
}

// Only the left and top are cut; a shape reaching past the right edge keeps its full width, as
// 1800 to 2100 does. What is cut off is remembered in clipX and clipY, from which Local() rebuilds
// the whole shape in window coordinates.
TEST(CameraWndGeometry, TheSystemWindowStopsAtTheScreensLeftAndTopEdges) {
    struct Case {
        CameraShapeRect shape;
        QRect window;
        // Columns and rows of the shape lost beyond the left and top edges; zero or positive. A
        // shape starting at (-20, -30) gives 20 and 30.
        int clipX, clipY;
    };
    const Case cases[] = {
        {kDefault, {1280, 360, 360, 360}, 0, 0},
        {{-100, 50, 200, 350}, {0, 50, 200, 300}, 100, 0},
        {{1800, -50, 2100, 250}, {1800, 0, 300, 250}, 0, 50},
        {{-20, -30, 180, 170}, {0, 0, 180, 170}, 20, 30},
        // Off the screen altogether: still a window of one pixel.
        {{-300, 10, -100, 210}, {0, 10, 1, 200}, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shape);
        const CameraWndPlace place = ClipCameraWnd(c.shape);
        EXPECT_EQ(place.window, c.window);
        EXPECT_EQ(place.clipX, c.clipX);
        EXPECT_EQ(place.clipY, c.clipY);
        if (c.shape.right > 0) {
            EXPECT_EQ(place.Local(), QRect(-c.clipX, -c.clipY, c.shape.Width(), c.shape.Height()));
        }
    }
    // The outline continues off the screen: a clipped circle has no pixel left of the window,
    // and its visible part is the right part of the full circle.
    const CameraWndPlace clipped = ClipCameraWnd({-100, 50, 200, 350});
    // The full circle has its centre at (50, 150) and radius 150 in window coordinates. At column
    // 0, 50 from the centre, it spans about 141 rows up and down, so it begins near row 8.6: row
    // 150 is inside and row 5 is not.
    const QRegion outline = CameraShapeRegion(clipped.Local(), true);
    EXPECT_EQ(outline.boundingRect().left(), 0);
    // QRect::right() is the last column inside, hence 199 for a window 200 wide.
    EXPECT_EQ(outline.boundingRect().right(), 199);
    EXPECT_TRUE(outline.contains(QPoint(0, 150))) << "the circle's middle, cut by the edge";
    EXPECT_FALSE(outline.contains(QPoint(0, 5))) << "above the circle at the cut";
    EXPECT_TRUE(outline.contains(QPoint(49, 2))) << "the circle's top, 150 from its left";
}

// Points are in window coordinates, while the zones belong to the whole shape. When the shape is
// cut at the left, column 0 of the window is 100 columns inside it and must move the window, not
// resize it.
TEST(CameraWndGeometry, EdgesAndCornersOfTheRingResizeAndTheInsideMoves) {
    struct Case {
        const char* what;
        QRect local;
        QSize window;
        bool elliptic;
        QPoint point;
        CameraHit hit;
    };
    const QRect rect(0, 0, 400, 300);
    const QRect circle(0, 0, 360, 360);
    // For the rectangle the edge zone is three pixels deep: column 2 resizes, column 3 moves, and
    // 397 is the third from the right. For the circle the distance from the centre decides: (54,
    // 54) is about 178 from (180, 180) and on the ring of radius 180, while (60, 60) is about 170
    // away and inside.
    const Case cases[] = {
        {"rect inside", rect, {400, 300}, false, {200, 150}, CameraHit::Client},
        {"rect top left", rect, {400, 300}, false, {0, 0}, CameraHit::TopLeft},
        {"rect corner zone", rect, {400, 300}, false, {5, 3}, CameraHit::TopLeft},
        {"rect left", rect, {400, 300}, false, {2, 150}, CameraHit::Left},
        {"rect ring past the edge zone", rect, {400, 300}, false, {3, 150}, CameraHit::Client},
        {"rect bottom left", rect, {400, 300}, false, {0, 299}, CameraHit::BottomLeft},
        {"rect bottom", rect, {400, 300}, false, {200, 297}, CameraHit::Bottom},
        {"rect top", rect, {400, 300}, false, {200, 0}, CameraHit::Top},
        {"rect top right", rect, {400, 300}, false, {399, 0}, CameraHit::TopRight},
        {"rect right", rect, {400, 300}, false, {398, 150}, CameraHit::Right},
        {"rect bottom right", rect, {400, 300}, false, {397, 297}, CameraHit::BottomRight},
        {"rect inside the ring", rect, {400, 300}, false, {394, 294}, CameraHit::Client},
        // Cut at the screen's left edge: the window's left column moves, the right resizes.
        {"clipped left column",
         {-100, 0, 300, 300},
         {200, 300},
         false,
         {0, 150},
         CameraHit::Client},
        {"clipped right", {-100, 0, 300, 300}, {200, 300}, false, {199, 150}, CameraHit::Right},
        {"circle inside", circle, {360, 360}, true, {180, 180}, CameraHit::Client},
        {"circle inside near its box corner",
         circle,
         {360, 360},
         true,
         {60, 60},
         CameraHit::Client},
        {"circle left", circle, {360, 360}, true, {1, 180}, CameraHit::Left},
        {"circle top", circle, {360, 360}, true, {180, 1}, CameraHit::Top},
        {"circle right", circle, {360, 360}, true, {358, 180}, CameraHit::Right},
        {"circle bottom", circle, {360, 360}, true, {180, 358}, CameraHit::Bottom},
        {"circle top left", circle, {360, 360}, true, {54, 54}, CameraHit::TopLeft},
        {"circle top right", circle, {360, 360}, true, {306, 54}, CameraHit::TopRight},
        {"circle bottom left", circle, {360, 360}, true, {54, 306}, CameraHit::BottomLeft},
        {"circle bottom right", circle, {360, 360}, true, {306, 306}, CameraHit::BottomRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HitTestCameraWnd(c.point, c.local, c.window, c.elliptic), c.hit);
    }
}

// Each result follows from the shape at the press and the two pointer positions, not from earlier
// steps of the drag. A rectangle keeps the edges that are not dragged, also when the minimum stops
// it: the left edge halts at 500 - 150 = 350. A circle keeps its centre and changes its radius on
// all sides.
TEST(CameraWndGeometry, DraggingMovesOrResizesWithTheMinimumAndACircleKeepsItsCentre) {
    struct Case {
        const char* what;
        CameraHit hit;
        CameraShapeRect start;
        // Pointer positions in the same coordinates as `start`, not relative to the window.
        QPoint pressed, now;
        bool elliptic;
        CameraShapeRect result;
    };
    // 400 × 300, so a side confused with the other shows up in the results.
    const CameraShapeRect rect{100, 100, 500, 400};
    // The default circle's centre is (1460, 540); (1587, 667) is 180 from it.
    const Case cases[] = {
        {"move", CameraHit::Client, rect, {300, 200}, {-100, 210}, false, {-300, 110, 100, 410}},
        {"move a circle",
         CameraHit::Client,
         kDefault,
         {1460, 540},
         {1400, 600},
         true,
         {1220, 420, 1580, 780}},
        {"rect left edge",
         CameraHit::Left,
         rect,
         {101, 250},
         {151, 250},
         false,
         {150, 100, 500, 400}},
        {"rect left edge stops at 150 wide",
         CameraHit::Left,
         rect,
         {101, 250},
         {450, 250},
         false,
         {350, 100, 500, 400}},
        {"rect top grows", CameraHit::Top, rect, {300, 101}, {300, 51}, false, {100, 50, 500, 400}},
        {"rect bottom right shrinks to the minimum",
         CameraHit::BottomRight,
         rect,
         {499, 399},
         {199, 199},
         false,
         {100, 100, 250, 250}},
        {"rect top right",
         CameraHit::TopRight,
         rect,
         {499, 100},
         {529, 130},
         false,
         {100, 130, 530, 400}},
        {"circle corner grows about its centre",
         CameraHit::BottomRight,
         kDefault,
         {1587, 667},
         {1608, 688},
         true,
         {1251, 331, 1669, 749}},
        {"circle corner shrinks about its centre",
         CameraHit::TopLeft,
         kDefault,
         {1333, 413},
         {1376, 456},
         true,
         {1341, 421, 1579, 659}},
        {"circle corner across the centre",
         CameraHit::BottomRight,
         kDefault,
         {1587, 667},
         {1400, 500},
         true,
         {1385, 465, 1535, 615}},
        {"circle corner across the centre in x only",
         CameraHit::TopRight,
         kDefault,
         {1587, 413},
         {1450, 300},
         true,
         {1385, 465, 1535, 615}},
        {"circle left edge",
         CameraHit::Left,
         kDefault,
         {1282, 540},
         {1300, 540},
         true,
         {1298, 378, 1622, 702}},
        {"circle right edge grows",
         CameraHit::Right,
         kDefault,
         {1638, 540},
         {1658, 540},
         true,
         {1260, 340, 1660, 740}},
        {"circle bottom edge to the minimum",
         CameraHit::Bottom,
         kDefault,
         {1460, 718},
         {1460, 300},
         true,
         {1385, 465, 1535, 615}},
    };
    // Circle edges change the radius by the pointer's travel: pressed 178 from the centre and
    // moved 18 inwards, 180 becomes 162, not 160. For corners, (1608, 688) is 148 off on both
    // axes, about 209 away, so the left edge is 1460 - 209 = 1251. Crossing the centre on one axis
    // is enough for the minimum: (1450, 300) is 240 away, yet the circle shrinks to 150.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CameraShapeRect r = DragCameraWnd(c.hit, c.start, c.pressed, c.now, c.elliptic);
        EXPECT_EQ(r, c.result) << r;
        if (c.elliptic) {
            EXPECT_EQ(r.Width(), r.Height());
            EXPECT_GE(r.Width(), kCameraWndMinSide);
        }
    }
}

// The surplus of the longer side is split between its two ends. With an odd surplus the start is
// rounded down: 301 - 150 = 151 gives a left edge of 75, not 76.
TEST(CameraWndGeometry, ARoundShapeIsASquareOfTheShorterSideCentredOnTheLongerOne) {
    struct Case {
        CameraShapeRect from, to;
    };
    const Case cases[] = {
        {{100, 100, 500, 400}, {150, 100, 450, 400}},
        {{100, 100, 300, 500}, {100, 200, 300, 400}},
        {{-100, 50, 200, 350}, {-100, 50, 200, 350}},
        {{0, 0, 301, 150}, {75, 0, 225, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from);
        EXPECT_EQ(SquareCameraWnd(c.from), c.to);
    }
}

TEST(CameraWndGeometry, ButtonsRunClockwiseOnACircleOrDownTheRightEdgeAndThePanelHasNoShape) {
    using Rects = CameraButtonRects;
    // Wrapped in an optional so that it compares directly with the empty slot of a button that is
    // not there.
    auto box = [](int x, int y) { return std::optional<QRect>(QRect(x, y, 24, 24)); };
    struct Case {
        const char* what;
        QRect local;
        // False empties the second slot without renumbering: the later buttons keep their indexes
        // but move up one place, so no gap shows.
        bool elliptic, shapeButton;
        Rects buttons;
    };
    // On the circle the box centres lie about 180 - 12 = 168 from the middle: (221, 9) has its
    // centre at (233, 21), 53 right of and 159 above it. On a rectangle the spacing follows the
    // height within limits: 40 for 200, 50 for 300, 20 for 80. In the low one the last box
    // therefore starts below the rectangle.
    const Case cases[] = {
        {"desktop circle",
         {0, 0, 360, 360},
         true,
         true,
         {box(168, 0), box(221, 9), box(268, 34), box(305, 72), box(328, 120)}},
        {"panel circle",
         {0, 0, 360, 360},
         true,
         false,
         {box(168, 0), std::nullopt, box(221, 9), box(268, 34), box(305, 72)}},
        {"desktop rectangle",
         {0, 0, 400, 300},
         false,
         true,
         {box(376, 0), box(376, 50), box(376, 100), box(376, 150), box(376, 200)}},
        {"panel rectangle",
         {0, 0, 400, 300},
         false,
         false,
         {box(376, 0), std::nullopt, box(376, 50), box(376, 100), box(376, 150)}},
        {"low rectangle: 20 apart at least",
         {0, 0, 300, 80},
         false,
         true,
         {box(276, 0), box(276, 20), box(276, 40), box(276, 60), box(276, 80)}},
        {"clipped rectangle",
         {-100, -10, 400, 200},
         false,
         false,
         {box(276, -10), std::nullopt, box(276, 30), box(276, 70), box(276, 110)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rects buttons = LayoutCameraButtons(c.local, c.elliptic, c.shapeButton);
        for (int i = 0; i < kCameraButtonCount; ++i) {
            EXPECT_EQ(buttons[size_t(i)], c.buttons[size_t(i)]) << "button " << i;
        }
    }

    // The round buttons take a press inside their circle, not in their box's corners.
    const Rects panel = LayoutCameraButtons({0, 0, 400, 300}, false, false);
    // The mirror button is hit at the centre of the second visible box, (376 + 12, 50 + 12),
    // because the absent shape button takes no room.
    EXPECT_EQ(CameraButtonAt(panel, {388, 62}), kCameraMirror);
    EXPECT_EQ(CameraButtonAt(panel, {388, 12}), kCameraClose);
    EXPECT_EQ(CameraButtonAt(panel, {388, 162}), kCameraFormats);
    // About 17 from the button's centre, beyond its radius of 12; -1 stands for no button.
    EXPECT_EQ(CameraButtonAt(panel, {376, 50}), -1) << "a box corner";
    EXPECT_EQ(CameraButtonAt(panel, {200, 150}), -1);
}

}  // namespace
}  // namespace orvane
