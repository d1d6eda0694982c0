/*
 * Paints the parts of the region frame into an image held in memory. Boxes arrive in screen
 * coordinates and `origin` is subtracted from them, so one origin serves a whole picture. The
 * label and the magnifier first lay down their fills and text, then finish with outlines built
 * from the same dotted loop. Text is measured with the font it is drawn in, so a box sized from
 * the measurement fits it. No state is kept between calls.
 */
#include "ui/region_painting.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace orvane {

namespace {

constexpr int kZoom = 7;
// An odd count, so there is a true centre cell: 25 / 2 = 12 cells lie on each side of it.
constexpr int kZoomCells = 25;
constexpr int kZoomSide = kZoom * kZoomCells;  // 175

QPainter::RenderHints NoSmoothing() {
    return {};
}

QRect Local(const Box& b, const QPoint& origin) {
    return b.ToQRect().translated(-origin);
}

}  // namespace

QFont RegionLabelFont(double scale) {
    QFont font(QStringLiteral("宋体"));
    font.setFamilies(
        {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    // A pixel size rather than a point size keeps the text independent of the screen's DPI. The
    // half rounds to the nearest pixel: at scale 1.5, 19.5 + 0.5 gives 20.
    font.setPixelSize(int(13 * scale + 0.5));
    return font;
}

QSize RegionTextSize(const QString& text, double scale) {
    const QFontMetrics metrics(RegionLabelFont(scale));
    return {metrics.horizontalAdvance(text), metrics.height()};
}

void DrawDottedLoop(QImage& target, const QPoint& origin, const Box& box) {
    if (box.Empty())
        return;
    QPainter p(&target);
    p.setRenderHints(NoSmoothing());
    // Opaque mode paints the gaps between the dots with the background colour; in the default mode
    // the picture beneath would show through them.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(kRegionBackColor);
    QPen pen(kRegionPenColor, 0, Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRect r = Local(box, origin);
    // A one-pixel pen draws its right and bottom lines one past the given size, so both are pulled
    // in: a box 10 pixels wide is drawn as 9 and touches pixels 0 to 9.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void DrawTripleOutline(QImage& target, const QPoint& origin, const Box& box) {
    DrawDottedLoop(target, origin, box);
    // If shrinking leaves nothing, this loop is skipped by the empty check in DrawDottedLoop.
    DrawDottedLoop(target, origin, box.Grown(-1));
    DrawDottedLoop(target, origin, box.Grown(1));
}

void DrawRegionLabel(QImage& target, const QPoint& origin, const Box& box, const QString& text,
                     int rightReserve, double scale) {
    {
        // The painter is confined to this block because an image takes one active painter at a
        // time, and DrawTripleOutline opens its own.
        QPainter p(&target);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        const QRect r = Local(box, origin);
        p.fillRect(r, kRegionBackColor);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setFont(RegionLabelFont(scale));
        p.setPen(kRegionTextColor);
        // The reserve is cut off before centring, so the text shifts left by half of it: 24
        // reserved pixels move its centre by 12.
        p.drawText(r.adjusted(0, 0, -rightReserve, 0), Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    DrawTripleOutline(target, origin, box);
}

void DrawMagnifier(QImage& target, const QPoint& origin, const Box& m, const QImage& screen,
                   const QPoint& point, int times) {
    // `times` as large: each screen pixel a square of 7 × times pixels.
    const int cell = kZoom * times, side = kZoomSide * times, border = 3 * times;
    const Box zoom{m.left + border, m.top + border, m.left + border + side, m.top + border + side};
    // The coordinate strip takes whatever height is left under the square, so `m` must be taller
    // than the side plus both borders (181 at `times` 1) for it to exist.
    const Box strip{m.left + border, zoom.bottom, m.left + border + side, m.bottom - border};
    {
        QPainter p(&target);
        p.setRenderHints(NoSmoothing());
        p.setCompositionMode(QPainter::CompositionMode_Source);
        const QRect z = Local(zoom, origin);
        p.fillRect(z, kRegionBackColor);
        // The hatch goes under the whole square; cells skipped in the loop below simply leave it
        // visible.
        p.fillRect(z, QBrush(kRegionPenColor, Qt::FDiagPattern));
        for (int cy = 0; cy < kZoomCells; ++cy) {
            for (int cx = 0; cx < kZoomCells; ++cx) {
                // Column 12 is the point itself. For a point at x = 5, columns 0 to 6 map to -7 to
                // -1 and are skipped. A null `screen` has zero width, so then every cell keeps the
                // hatch.
                const int sx = point.x() - kZoomCells / 2 + cx,
                          sy = point.y() - kZoomCells / 2 + cy;
                if (sx < 0 || sy < 0 || sx >= screen.width() || sy >= screen.height())
                    continue;
                p.fillRect(z.x() + cx * cell, z.y() + cy * cell, cell, cell,
                           QColor::fromRgb(screen.pixel(sx, sy)));
            }
        }
        const QRect s = Local(strip, origin);
        p.fillRect(s, kRegionBackColor);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setFont(RegionLabelFont(times));
        p.setPen(kRegionTextColor);
        p.drawText(s, Qt::AlignCenter | Qt::TextSingleLine,
                   QStringLiteral("x = %1     y = %2").arg(point.x()).arg(point.y()));
    }
    // The cross-hair: the bands through the centre cell, tinted red, their outer lines dotted.
    const int band = side / 2 - cell / 2;  // 84 × times: the centre cell's first pixel
    // Changes one screen pixel of the finished picture in place, which is why the painter above
    // has ended. Pixels outside the target are dropped, since the magnifier may reach past the
    // picture.
    auto touch = [&](int x, int y, bool edge, int along) {
        const int tx = x - origin.x(), ty = y - origin.y();
        if (tx < 0 || ty < 0 || tx >= target.width() || ty >= target.height())
            return;
        QRgb c = target.pixel(tx, ty);
        // Every fourth edge pixel is inverted (200 becomes 55) and the rest are tinted: a grey of
        // 200 becomes 255, 120, 120, the red being capped. Alpha is kept.
        if (edge && along % 4 == 0) {
            c = qRgba(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c), qAlpha(c));
        } else {
            c = qRgba(std::min(qRed(c) + 80, 255), std::max(qGreen(c) - 80, 0),
                      std::max(qBlue(c) - 80, 0), qAlpha(c));
        }
        target.setPixel(tx, ty, c);
    };
    for (int along = 0; along < side; ++along) {
        // Both bands cross here, so without the skip these pixels would also be changed twice.
        if (along >= band && along < band + cell)
            continue;  // the centre cell stays as it is
        for (int across = 0; across < cell; ++across) {
            const bool edge = across == 0 || across == cell - 1;
            touch(zoom.left + along, zoom.top + band + across, edge, along);
            touch(zoom.left + band + across, zoom.top + along, edge, along);
        }
    }
    // The boxes start one pixel inside `m` because the outermost of the three loops lies one pixel
    // further out, and so falls on the border of `m` itself.
    DrawTripleOutline(target, origin, {m.left + 1, zoom.bottom + 1, m.right - 1, m.bottom - 1});
    DrawTripleOutline(target, origin, {m.left + 1, m.top + 1, m.right - 1, m.bottom - 1});
}

QImage DimmedPicture(const QImage& screen) {
    // In this format a scan line is an array of QRgb values, which the cast below relies on.
    // Writing through scanLine detaches the copy, so `screen` is unchanged.
    QImage dim = screen.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < dim.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(dim.scanLine(y));
        for (int x = 0; x < dim.width(); ++x) {
            const QRgb c = line[x];
            // The clamp matters because qRgb keeps only the low byte: 50 - 96 = -46 would turn
            // into a bright 210.
            line[x] = qRgb(std::max(qRed(c) - 96, 0), std::max(qGreen(c) - 96, 0),
                           std::max(qBlue(c) - 96, 0));
        }
    }
    return dim;
}

}  // namespace orvane
