// Between logical coordinates and device pixels at 100 %, 150 % and 200 %, without a display:
// every device pixel comes back as itself, windows cover the device pixels they are placed
// for, as Qt's own rounding places them.
#include <gtest/gtest.h>

#include <QSize>

#include <ostream>

#include "ui/scale_geometry.h"

namespace orvane {

// PrintTo(Box) comes from the region geometry test.
void PrintTo(const Box& b, std::ostream* os);

namespace {

// The two-monitor desktop of the tests: a 1280 × 1024 monitor left of a 1920 × 1080 one.
std::vector<ScaledMonitor> TwoMonitors(double scale) {
    // A device rectangle is written as corner and size, not as the edges a Box takes: the second
    // monitor covers x from 1280 up to, but not including, 3200.
    return {{{0, 0, 1280, 1024}, scale}, {{1280, 0, 1920, 1080}, scale}};
}

TEST(ScaleGeometry, AMonitorsLogicalRectangleKeepsItsCornerAndDividesItsSize) {
    struct Case {
        ScaledMonitor monitor;
        QRect logical;
    };
    // Only the size is divided: at scale 2 the right monitor keeps its corner at 1280 and shrinks
    // from 1920 × 1080 to 960 × 540. A size that does not divide evenly is not cut down: 1366 /
    // 1.5 is 910.67 and gives 911.
    const Case cases[] = {
        {{{0, 0, 1920, 1080}, 1}, {0, 0, 1920, 1080}},
        {{{0, 0, 3840, 2160}, 2}, {0, 0, 1920, 1080}},
        {{{0, 0, 3840, 2160}, 1.5}, {0, 0, 2560, 1440}},
        {{{0, 0, 2880, 1620}, 1.5}, {0, 0, 1920, 1080}},
        {{{1280, 0, 1920, 1080}, 2}, {1280, 0, 960, 540}},
        {{{0, 0, 1366, 768}, 1.5}, {0, 0, 911, 512}},
        {{{0, 0, 800, 600}, 0}, {0, 0, 800, 600}},  // no factor: unscaled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.monitor.scale);
        EXPECT_EQ(LogicalRect(c.monitor), c.logical);
    }
}

TEST(ScaleGeometry, EveryDevicePixelComesBackFromItsLogicalPoint) {
    for (const double scale : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
        for (const ScaledMonitor& m : TwoMonitors(scale)) {
            for (int d = 0; d < m.device.width; ++d) {
                // Walks a diagonal that starts again at the top after the last row: on the 1280 ×
                // 1024 monitor d = 1024 gives row 0. Both monitors are wider than high, so each
                // column and each row is tried without looping over the whole area.
                const QPoint device(m.device.x + d, m.device.y + d % m.device.height);
                const QPoint back = DevicePoint(LogicalPoint(device, m), m);
                ASSERT_EQ(back, device) << "scale " << scale << " pixel " << d;
            }
        }
    }
}

TEST(ScaleGeometry, ALogicalPointIsMappedByTheMonitorItLiesOn) {
    struct Case {
        double scale;
        QPointF logical;
        QPoint device;
    };
    // The distance from the monitor's corner is scaled and the corner added back: at scale 2,
    // (1290, 10) gives 1280 + 10 × 2 = 1300 and 20. Half points count, as 959.5 × 2 = 1919 reaches
    // the last column, 3199. Quotients such as 200 / 1.5 have no exact double, so the mapping
    // cannot rely on an exact product.
    const Case cases[] = {
        {1, {100, 100}, {100, 100}},
        {1, {1500, 300}, {1500, 300}},
        {2, {100, 100}, {200, 200}},
        {2, {1290, 10}, {1300, 20}},  // the right monitor: from its own corner
        {2, {1280 + 959.5, 539.5}, {3199, 1079}},
        {1.5, {200 / 1.5, 200 / 1.5}, {200, 200}},
        {1.5, {999 / 1.5, 799 / 1.5}, {999, 799}},
        {1.5, {1280 + 100 / 1.5, 10}, {1380, 15}},
        {2, {700, 100}, {1400, 200}},  // between the two: the nearer monitor, the right one
        {2, {-5, -5}, {-10, -10}},     // off the desktop: the nearest monitor's scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.logical.x() << "," << c.logical.y());
        EXPECT_EQ(DeviceFromLogical(c.logical, TwoMonitors(c.scale)), c.device);
    }
    // With no monitor there is no corner to measure from; the point is rounded to the nearest
    // pixel, so 7.6 becomes 8 and not 7.
    EXPECT_EQ(DeviceFromLogical({12.4, 7.6}, {}), QPoint(12, 8)) << "no monitors: unscaled";
}

TEST(ScaleGeometry, AWindowCoversItsDevicePixelsAsQtPlacesIt) {
    struct Case {
        Box wanted;
        double scale;
        QRect logical;
        Box device;
    };
    // Edges are widened to whole logical points, then scaled back. For 201 to 1001 at scale 2,
    // 100.5 and 500.5 become 100 and 501, a width of 401, which covers 200 to 1002. At 1.5 corner
    // and size are rounded apart: 133 × 1.5 = 199.5 gives 200, 534 × 1.5 = 801, so the right edge
    // is 1001.
    const Case cases[] = {
        {{200, 200, 1000, 800}, 1, {200, 200, 800, 600}, {200, 200, 1000, 800}},
        {{0, 0, 3840, 2160}, 2, {0, 0, 1920, 1080}, {0, 0, 3840, 2160}},
        {{0, 0, 2880, 1620}, 1.5, {0, 0, 1920, 1080}, {0, 0, 2880, 1620}},
        {{201, 101, 1001, 601}, 2, {100, 50, 401, 251}, {200, 100, 1002, 602}},
        {{200, 200, 1000, 800}, 1.5, {133, 133, 534, 401}, {200, 200, 1001, 802}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.wanted) + " at " + std::to_string(c.scale));
        const WindowPlace place = PlaceCovering(c.wanted, {{0, 0, 3840, 2160}, c.scale});
        EXPECT_EQ(place.logical, c.logical);
        EXPECT_EQ(place.device, c.device);
    }
}

TEST(ScaleGeometry, EveryWindowPlaceHoldsItsBoxAndIsWhatQtMakesOfItsGeometry) {
    for (const double scale : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        const ScaledMonitor m{{1280, 0, 1920, 1080}, scale};
        for (int left = 1280; left < 1300; ++left) {
            for (int width = 1; width < 40; width += 3) {
                const Box wanted{left, left - 1270, left + width, left - 1270 + 2 * width};
                const WindowPlace p = PlaceCovering(wanted, m);
                SCOPED_TRACE(testing::PrintToString(wanted) + " at " + std::to_string(scale));
                // Qt's own scaling of a window's geometry: the corner from the monitor's.
                const QPoint corner(1280, 0);
                // Multiplying a QPoint or QSize by a double rounds each coordinate to the nearest
                // integer, so corner and size are rounded separately. The monitor's corner comes
                // off first because it is not scaled.
                const QPoint topLeft = (p.logical.topLeft() - corner) * scale + corner;
                const QSize size = p.logical.size() * scale;
                ASSERT_EQ(p.device, (Box{topLeft.x(), topLeft.y(), topLeft.x() + size.width(),
                                         topLeft.y() + size.height()}));
                ASSERT_LE(p.device.left, wanted.left);
                ASSERT_LE(p.device.top, wanted.top);
                ASSERT_GE(p.device.right, wanted.right);
                ASSERT_GE(p.device.bottom, wanted.bottom);
                // Covering alone would also hold for a window far too large, so the excess
                // sideways is bounded by one logical point and a pixel of rounding: at most 2
                // device pixels a side at scale 2.
                ASSERT_LT(wanted.left - p.device.left, scale + 1);
                ASSERT_LT(p.device.right - wanted.right, scale + 1);
            }
        }
    }
}

TEST(ScaleGeometry, RepaintsOfADeviceBoxCoverIt) {
    for (const double scale : {1.0, 1.5, 2.0}) {
        const WindowPlace place = PlaceCovering({0, 0, 3840, 2160}, {{0, 0, 3840, 2160}, scale});
        for (const Box& box :
             {Box{0, 0, 1, 1}, Box{201, 333, 999, 800}, Box{3839, 2159, 3840, 2160}}) {
            SCOPED_TRACE(testing::PrintToString(box) + " at " + std::to_string(scale));
            const QRect local = LocalOfDeviceBox(box, place, scale);
            const Box back = DeviceBoxOfLocal(local, place, scale);
            EXPECT_LE(back.left, box.left);
            EXPECT_LE(back.top, box.top);
            EXPECT_GE(back.right, box.right);
            EXPECT_GE(back.bottom, box.bottom);
            // Both edges may move outwards, hence twice the scale: at scale 2 a box one pixel wide
            // may come back at most 5 wide.
            EXPECT_LT(back.right - back.left, box.right - box.left + 2 * scale + 1);
        }
        // The whole window's box has to give exactly the window's own rectangle, with no extra
        // point past its edges.
        EXPECT_EQ(LocalOfDeviceBox({0, 0, 3840, 2160}, place, scale),
                  QRect(QPoint(0, 0), place.logical.size()));
    }
}

}  // namespace
}  // namespace orvane
