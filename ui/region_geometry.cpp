/*
 * Works out where a recorded rectangle may lie and where its frame, size label and magnifier go,
 * without keeping state between calls. FrameHitAt names the handle under a point from the
 * FrameZones list, DragRegion turns that handle and the pointer's travel into a new region, and
 * DragFocus gives the point to magnify. The label has to be placed before the magnifier, the close
 * button and the window bounds, because its box is an input to all three. The placement functions
 * measure from a screen origin of 0,0; the two "On" variants shift their input to a monitor's
 * origin and shift the answer back.
 */
#include "ui/region_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvane {

namespace {

// The frame reaches this far on both sides of the region's edge.
constexpr int kRing = 3;
// Gaps between the magnifier and what it stands beside.
constexpr int kMagGap = 20;
constexpr int kMagLabelGap = 6;

// One axis of the region's clamping: the same width kept where the screen allows.
void ClampAxis(int lo, int hi, int size, int& outLo, int& outHi) {
    // With a size of 1920, -20..279 slides to 0..299 and 1800..2099 slides to 1620..1919, both
    // still 300 wide. A span longer than the screen ends as 0..size - 1.
    if (lo < 0) {
        outLo = 0;
        outHi = hi - lo;
        if (outHi >= size)
            outHi = size - 1;
    } else {
        outHi = hi;
        outLo = lo;
        if (outHi >= size) {
            outHi = size - 1;
            outLo = std::max(size - 1 - (hi - lo), 0);
        }
    }
    // The ends are inclusive, so 100 pixels means a difference of 99. The minimum comes after the
    // sliding and grows to the right first: 1900..1910 on 1920 becomes 1900..1999, which is past
    // the edge, and so ends as 1820..1919.
    if (outHi - outLo < kMinRegionSide - 1) {
        outHi = outLo + kMinRegionSide - 1;
        if (outHi >= size) {
            outHi = size - 1;
            outLo = size - kMinRegionSide;
        }
    }
}

// Distance to the nearest corner, in thousandths of a pixel (whole numbers compare exactly).
long NearestCorner(const Box& b, const QPoint& p) {
    // -1 stands for "no corner measured yet"; a real distance is never negative.
    long best = -1;
    for (int x : {b.left, b.right}) {
        for (int y : {b.top, b.bottom}) {
            const double dx = x - p.x(), dy = y - p.y();
            const long d = long(std::sqrt(dx * dx + dy * dy) * 1000);
            if (best < 0 || d < best)
                best = d;
        }
    }
    return best;
}

// Shared edges count as inside, so a magnifier may touch the limits of the box that holds it.
bool Within(const Box& inner, const Box& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Rows of a magnifier standing beside the region: from the focus down, kept on the screen.
void SideRows(const QPoint& focus, const QSize& screen, int mh, Box& m) {
    // The bottom is exclusive and may equal the screen's height. With the focus at 1000, a height
    // of 213 and a screen of 1080, the rows 1000..1213 move up to 867..1080.
    m.top = std::max(focus.y(), 0);
    m.bottom = m.top + mh;
    if (m.bottom > screen.height()) {
        m.top = screen.height() - mh;
        m.bottom = screen.height();
    }
}

// Columns of a magnifier above or below the region: from the focus right, kept on the screen.
void EndColumns(const QPoint& focus, const QSize& screen, int mw, Box& m) {
    m.left = std::max(focus.x(), 0);
    m.right = m.left + mw;
    if (m.right > screen.width()) {
        m.left = screen.width() - mw;
        m.right = screen.width();
    }
}

// A magnifier above or below the region that met the label takes the columns beside it.
void BesideLabel(const Box& label, const QPoint& focus, const QSize& screen, int mw, Box& m) {
    // The width includes the gap, so one number tests for room and places the far edge. Only the
    // columns change; the rows stay as the caller set them.
    const int w = mw + kMagLabelGap;
    const bool leftFits = label.left - w >= 0;
    const bool rightFits = label.right + w <= screen.width();
    // With the label at 500..700 and the focus at 550, the left edge is nearer, and a width of 181
    // gives 313..494. At equal distances the right side is taken.
    const bool nearerLeft = std::abs(focus.x() - label.left) < std::abs(focus.x() - label.right);
    if (leftFits && (!rightFits || nearerLeft)) {
        m.left = label.left - w;
        m.right = label.left - kMagLabelGap;
    } else {
        m.left = label.right + kMagLabelGap;
        m.right = label.right + w;
    }
}

// Without a label the answer is false, so callers may dereference the label once this has returned
// true.
bool Meets(const std::optional<Box>& label, const Box& m) {
    return label && label->Intersects(m);
}

}  // namespace

int MagnifierZoom(double scale) {
    // Halves round away from zero: 1.25 gives 1, 1.5 gives 2. The floor of 1 keeps a scale below
    // one half from shrinking the magnifier to nothing.
    return std::max(1, int(std::lround(scale)));
}

Region Region::Normalised() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right),
            std::max(top, bottom)};
}

bool Box::Intersects(const Box& o) const {
    // The comparisons are strict because right and bottom are exclusive: 0..10 and 10..20 touch
    // but share no pixel. The Empty tests are needed too, since a zero-size box at 5,5 would
    // otherwise pass as meeting 0,0..10,10.
    return !Empty() && !o.Empty() && left < o.right && o.left < right && top < o.bottom &&
           o.top < bottom;
}

Box UnionBox(const Box& a, const Box& b) {
    // Without these two tests a default box, all zeros, would stretch the result to the screen's
    // origin.
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

bool IsFullScreen(const Region& r, const QSize& screen) {
    // Only the sizes are compared. A region that lies wholly on the screen can have this size only
    // when it starts at 0,0.
    return r.Width() == screen.width() && r.Height() == screen.height();
}

// Each axis is clamped by itself. The edges must come in order, as Normalised gives them: a
// reversed 500..300 is not swapped but becomes 500..599 through the minimum size.
Region ClampRegion(const Region& wanted, const QSize& screen) {
    Region r;
    ClampAxis(wanted.left, wanted.right, screen.width(), r.left, r.right);
    ClampAxis(wanted.top, wanted.bottom, screen.height(), r.top, r.bottom);
    return r;
}

QString RegionLabelText(const Region& r) {
    // Each arg call fills the lowest placeholder still left, so the order of the calls is the
    // order of the numbers in the text.
    return QStringLiteral("%1 × %2  [%3, %4, %5, %6]")
        .arg(r.Width())
        .arg(r.Height())
        .arg(r.left)
        .arg(r.top)
        .arg(r.right + 1)
        .arg(r.bottom + 1);
}

std::vector<FrameZone> FrameZones(const Region& r, int z) {
    // Corners reach 8 along each edge and the side zones start 40 from the ends; the stretch
    // between belongs to no zone. When a region is too short, as with 100 pixels at zoom 2, the
    // side zone's ends cross and it contains no point.
    const int ring = kRing * z, corner = 8 * z, end = 40 * z, side = 6 * z;
    const int x0 = r.left - ring, y0 = r.top - ring, x1 = r.right + ring, y1 = r.bottom + ring;
    return {
        {{x0, y0, x0 + corner, y0 + corner}, FrameHit::kTopLeft},
        {{x0, y0 + end, x0 + corner, y1 - end}, FrameHit::kLeft},
        {{x0, y1 - corner, x0 + corner, y1}, FrameHit::kBottomLeft},
        {{x0 + end, y1 - side, x1 - end, y1}, FrameHit::kBottom},
        {{x0 + end, y0, x1 - end, y0 + side}, FrameHit::kTop},
        {{x1 - corner, y0, x1, y0 + corner}, FrameHit::kTopRight},
        {{x1 - corner, y1 - corner, x1, y1}, FrameHit::kBottomRight},
        {{x1 - side, y0 + end, x1, y1 - end}, FrameHit::kRight},
    };
}

FrameHit FrameHitAt(const Region& r, const QPoint& p, int z) {
    const int ring = kRing * z;
    const Box inner{r.left + ring, r.top + ring, r.right - ring, r.bottom - ring};
    const Box outer{r.left - ring, r.top - ring, r.right + ring, r.bottom + ring};
    // The ring test comes first because the zones reach deeper than the ring: it trims each corner
    // square to an L. With the left edge at 100 and zoom 1, only columns 97 to 102 can hit the
    // left side.
    if (inner.Contains(p.x(), p.y()) || !outer.Contains(p.x(), p.y()))
        return FrameHit::kNone;
    for (const FrameZone& zone : FrameZones(r, z)) {
        if (zone.box.Contains(p.x(), p.y()))
            return zone.hit;
    }
    // On the ring but between a corner and a side zone. DragRegion treats this value as a move of
    // the whole region.
    return FrameHit::kNone;
}

Region DragRegion(FrameHit hit, const Region& s, int dx, int dy, const QSize& screen) {
    // Every step starts from the region as it was at the press, not from the previous step. A
    // pointer that overshoots an edge and comes back therefore meets the region at the same
    // offset.
    Region r = s;
    const int w = screen.width(), h = screen.height();
    if (hit == FrameHit::kNone) {
        // Moving keeps the size, so the region must fit the screen. 100..499 moved by 1600 on a
        // width of 1920 would be 1700..2099 and is set back to 1520..1919.
        r.left = std::max(0, s.left + dx);
        r.right = r.left + (s.right - s.left);
        if (r.right >= w) {
            r.right = w - 1;
            r.left = r.right - (s.right - s.left);
        }
        r.top = std::max(0, s.top + dy);
        r.bottom = r.top + (s.bottom - s.top);
        if (r.bottom >= h) {
            r.bottom = h - 1;
            r.top = r.bottom - (s.bottom - s.top);
        }
        return r;
    }
    // A corner sets one horizontal and one vertical flag, a side just one. Left and right are
    // never both set, nor top and bottom, so the edge opposite the dragged one stays fixed and can
    // serve as the limit below.
    const bool left =
        hit == FrameHit::kLeft || hit == FrameHit::kTopLeft || hit == FrameHit::kBottomLeft;
    const bool right =
        hit == FrameHit::kRight || hit == FrameHit::kTopRight || hit == FrameHit::kBottomRight;
    const bool top =
        hit == FrameHit::kTop || hit == FrameHit::kTopLeft || hit == FrameHit::kTopRight;
    const bool bottom =
        hit == FrameHit::kBottom || hit == FrameHit::kBottomLeft || hit == FrameHit::kBottomRight;
    // The minimum size is applied first and the screen's edge last. Dragging the left edge of
    // 100..499 by 500 asks for 600 but stops at 400, which leaves 400..499.
    const int least = kMinRegionSide - 1;
    if (left)
        r.left = std::max(std::min(s.left + dx, r.right - least), 0);
    if (right)
        r.right = std::min(std::max(s.right + dx, r.left + least), w - 1);
    if (top)
        r.top = std::max(std::min(s.top + dy, r.bottom - least), 0);
    if (bottom)
        r.bottom = std::min(std::max(s.bottom + dy, r.top + least), h - 1);
    return r;
}

// At an edge an arrow key gives back the same point, not an empty result, so the caller can still
// tell it from other keys.
std::optional<QPoint> ArrowKeyStep(int key, const QPoint& pointer, const QSize& screen) {
    QPoint p = pointer;
    switch (key) {
        case Qt::Key_Left:
            p.setX(std::max(p.x() - 1, 0));
            break;
        case Qt::Key_Right:
            p.setX(std::min(p.x() + 1, screen.width()));
            break;
        case Qt::Key_Up:
            p.setY(std::max(p.y() - 1, 0));
            break;
        case Qt::Key_Down:
            p.setY(std::min(p.y() + 1, screen.height()));
            break;
        default:
            return std::nullopt;
    }
    return p;
}

// The dragged edge's coordinate comes from the region, not from the pointer. When DragRegion has
// stopped an edge at a limit, the focus stays on that edge while the pointer runs on.
QPoint DragFocus(FrameHit hit, const Region& r, const QPoint& c) {
    switch (hit) {
        case FrameHit::kNone:
        case FrameHit::kTopLeft:
            return {r.left, r.top};
        case FrameHit::kLeft:
            return {r.left, c.y()};
        case FrameHit::kRight:
            return {r.right, c.y()};
        case FrameHit::kTop:
            return {c.x(), r.top};
        case FrameHit::kBottom:
            return {c.x(), r.bottom};
        case FrameHit::kTopRight:
            return {r.right, r.top};
        case FrameHit::kBottomLeft:
            return {r.left, r.bottom};
        case FrameHit::kBottomRight:
            return {r.right, r.bottom};
    }
    // Reached only by a value outside the enumeration, since every named one returns above.
    return c;
}

Box SelLabelBox(const Region& r, const QSize& text, const QSize& screen) {
    const int cx = text.width(), cy = text.height();
    Box b;
    // In all four placements the box is the text plus 12 pixels, 4 away from the region's edge.
    // For a text 20 high and a top at 100 the rows are 64..96; the test guarantees that the box's
    // top is not negative.
    if (r.top >= cy + 16) {
        b.top = r.top - cy - 16;
        b.bottom = r.top - 4;
    } else {
        b.top = r.top + 4;
        b.bottom = r.top + cy + 16;
    }
    // Columns are chosen apart from rows, so the label can be above the region and to the left of
    // it at once.
    if (r.left + cx + 16 < screen.width()) {
        b.left = r.left + 4;
        b.right = r.left + cx + 16;
    } else {
        b.left = r.left - cx - 16;
        b.right = r.left - 4;
    }
    return b;
}

Box SelMagnifierBox(const QPoint& c, const QSize& screen, int zoom) {
    const int mw = kMagnifierWidth * zoom, mh = kMagnifierHeight * zoom, gap = kMagGap * zoom;
    Box m{c.x() + gap, c.y() + gap, c.x() + mw + gap, c.y() + mh + gap};
    // Each direction flips by itself, so near the bottom right corner the magnifier goes up and
    // left. With the cursor at 1800 on a width of 1920 and zoom 1, the right end would be 2001, so
    // the columns become 1599..1780.
    if (screen.width() < m.right) {
        m.left = c.x() - mw - gap;
        m.right = c.x() - gap;
    }
    if (screen.height() < m.bottom) {
        m.top = c.y() - mh - gap;
        m.bottom = c.y() - gap;
    }
    return m;
}

namespace {

// The placements above know a screen from 0,0 to its size: on a monitor elsewhere on the
// desktop they run in its own coordinates.
Box Moved(const Box& b, int dx, int dy) {
    return {b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
}
// No + 1 here: a box's right and bottom are already one past the last pixel.
QSize SizeOf(const Box& b) {
    return QSize(b.right - b.left, b.bottom - b.top);
}

}  // namespace

Box SelMagnifierBoxOn(const QPoint& cursor, const Box& monitor, int zoom) {
    // For a monitor that starts at 1920, a cursor at 2000 is placed as if at 80, giving columns
    // 100..281, and the result moves back to 2020..2201.
    const QPoint origin(monitor.left, monitor.top);
    return Moved(SelMagnifierBox(cursor - origin, SizeOf(monitor), zoom), origin.x(), origin.y());
}

std::optional<Box> FrameLabelBox(const Region& r, const QSize& text, const QSize& screen,
                                 bool recording, int z) {
    // The text's padding, the gap to the region and the inset inside it.
    const int pad = 12 * z, gap = 6 * z, inset = 8 * z;
    const int cx = text.width(), cy = text.height();
    const int w = screen.width(), h = screen.height();
    // Without text there is nothing to place, and the caller gets no label.
    if (cx <= 0 || cy <= 0)
        return std::nullopt;
    Box b;
    // Starts at the region's left edge and slides back at the screen's right: with the left at
    // 1800, a text 200 wide and a screen of 1920, the box is 1708..1920 instead of 1800..2012.
    auto fromLeft = [&] {
        b.left = r.left;
        b.right = r.left + cx + pad;
        if (b.right > w) {
            b.right = w;
            b.left = w - cx - pad;
        }
    };
    auto fromTop = [&] {
        b.top = r.top;
        b.bottom = r.top + cy + pad;
        if (b.bottom > h) {
            b.bottom = h;
            b.top = h - cy - pad;
        }
    };
    // The first place that fits wins: above, inside, left, below, right. For a text 20 high and a
    // top at 100 the rows above are 62..94. Inside is left out while recording, which keeps the
    // label's place from being chosen within the recorded rectangle.
    if (r.top >= cy + pad + gap) {
        b.bottom = r.top - gap;
        b.top = r.top - cy - pad - gap;
        fromLeft();
    } else if (!recording && r.right - r.left >= cx + pad + 2 * inset &&
               r.bottom - r.top >= cy + pad + 2 * inset) {
        b = {r.left + inset, r.top + inset, r.left + inset + cx + pad, r.top + inset + cy + pad};
    } else if (r.left >= cx + pad + gap) {
        b.right = r.left - gap;
        b.left = r.left - cx - pad - gap;
        fromTop();
    } else if (r.bottom + cy + pad + gap <= h) {
        b.top = r.bottom + gap;
        b.bottom = r.bottom + cy + pad + gap;
        fromLeft();
    } else if (r.right + cx + pad + gap <= w) {
        b.left = r.right + gap;
        b.right = r.right + cx + pad + gap;
        fromTop();
    } else {
        return std::nullopt;
    }
    // CloseButtonBox counts back from this right edge: its button takes the columns from 24 to 4
    // before the end, which leaves 2 between it and the padded text. Change the two together.
    b.right += 26 * z;  // room for the close button
    return b;
}

Box CloseButtonBox(const Box& label, int z) {
    const int side = 20 * z;
    // Centred in the label's height: for rows 62..94 the button gets 68..88.
    const int top = label.top + (label.bottom - label.top - side) / 2;
    return {label.right - 24 * z, top, label.right - 4 * z, top + side};
}

std::optional<Box> FrameMagnifierBox(const Region& r, const std::optional<Box>& label,
                                     const QPoint& f, const QSize& screen, int zoom) {
    const int w = screen.width(), h = screen.height();
    const int mw = kMagnifierWidth * zoom, mh = kMagnifierHeight * zoom;
    const int fx = f.x(), fy = f.y();
    // One slot for each side, in the order right, left, above, below. A side without room leaves
    // its slot empty.
    std::optional<Box> candidates[4];

    // Right and left of the region: a magnifier that meets the label goes below it, or above.
    auto sideLabelRule = [&](Box& m) {
        if (!Meets(label, m))
            return;
        m.top = label->bottom + kMagLabelGap;
        m.bottom = label->bottom + mh + kMagLabelGap;
        if (m.bottom > h) {
            m.top = label->top - mh - kMagLabelGap;
            m.bottom = label->top - kMagLabelGap;
        }
    };
    {
        Box m;
        bool ok = true;
        // Stays 20 from the focus if that is at least 6 clear of the region, else 20 from the
        // region's edge. With the right edge at 499, a focus at 490 gives 510..691, while a focus
        // at 100 falls back to 519..700.
        if (fx + kMagGap >= r.right + 6 && fx + mw + kMagGap <= w) {
            m.left = fx + kMagGap;
            m.right = fx + mw + kMagGap;
        } else if (r.right + mw + kMagGap <= w) {
            m.left = r.right + kMagGap;
            m.right = r.right + mw + kMagGap;
        } else {
            ok = false;
        }
        if (ok) {
            SideRows(f, screen, mh, m);
            sideLabelRule(m);
            candidates[0] = m;
        }
    }
    {
        Box m;
        bool ok = true;
        if (fx - mw - kMagGap >= 0 && fx - kMagGap <= r.left - 6) {
            m.left = fx - mw - kMagGap;
            m.right = fx - kMagGap;
        } else if (r.left - mw - kMagGap >= 0) {
            m.left = r.left - mw - kMagGap;
            m.right = r.left - kMagGap;
        } else {
            ok = false;
        }
        if (ok) {
            SideRows(f, screen, mh, m);
            sideLabelRule(m);
            candidates[1] = m;
        }
    }
    {
        Box m;
        bool ok = true;
        if (fy - mh - kMagGap >= 0 && fy - kMagGap <= r.top - 6) {
            m.top = fy - mh - kMagGap;
            m.bottom = fy - kMagGap;
        } else if (r.top - mh - kMagGap >= 0) {
            m.top = r.top - mh - kMagGap;
            m.bottom = r.top - kMagGap;
        } else {
            ok = false;
        }
        if (ok) {
            EndColumns(f, screen, mw, m);
            // A label above the region is often in the way here. With the region's top and the
            // focus at 300 and the label at 262..294, the rows 67..280 meet it and become 43..256,
            // above the label.
            if (Meets(label, m)) {
                if (label->top - mh - kMagLabelGap >= 0) {
                    m.top = label->top - mh - kMagLabelGap;
                    m.bottom = label->top - kMagLabelGap;
                } else {
                    BesideLabel(*label, f, screen, mw, m);
                }
            }
            candidates[2] = m;
        }
    }
    {
        Box m;
        bool ok = true;
        if (fy + kMagGap >= r.bottom + 6 && fy + mh + kMagGap <= h) {
            m.top = fy + kMagGap;
            m.bottom = fy + mh + kMagGap;
        } else if (r.bottom + mh + kMagGap <= h) {
            m.top = r.bottom + kMagGap;
            m.bottom = r.bottom + mh + kMagGap;
        } else {
            ok = false;
        }
        if (ok) {
            EndColumns(f, screen, mw, m);
            // The mirror of the case above: past the label's bottom if the screen has room there,
            // else beside it.
            if (Meets(label, m)) {
                if (label->bottom + mh + kMagLabelGap <= h) {
                    m.top = label->bottom + kMagLabelGap;
                    m.bottom = label->bottom + mh + kMagLabelGap;
                } else {
                    BesideLabel(*label, f, screen, mw, m);
                }
            }
            candidates[3] = m;
        }
    }
    // Distances are taken after the label has moved the candidates, and a tie keeps the earlier
    // side. For 100..499 by 100..399 with the focus at its top left, no label and a 1920 × 1080
    // screen, right is 419 away and below is 319, so below wins.
    std::optional<Box> best;
    long bestDistance = 0;
    for (const std::optional<Box>& c : candidates) {
        if (!c)
            continue;
        const long d = NearestCorner(*c, f);
        if (!best || d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    if (best)
        return best;

    // No side has room: inside the region, clear of its frame.
    const Box inner{r.left + 6, r.top + 6, r.right - 6, r.bottom - 6};
    Box m{fx + kMagGap, fy + kMagGap, fx + mw + kMagGap, fy + mh + kMagGap};
    // Both tests read `m` as it is at the moment of the call, so each step below sees what the
    // earlier ones changed.
    auto colsFit = [&] { return m.left >= inner.left && m.right <= inner.right; };
    auto rowsFit = [&] { return m.top >= inner.top && m.bottom <= inner.bottom; };
    if (!colsFit()) {
        m.left = fx - mw - kMagGap;
        m.right = fx - kMagGap;
    }
    if (!rowsFit()) {
        m.top = fy - mh - kMagGap;
        m.bottom = fy - kMagGap;
    }
    // Flipping did not help the columns, so they are pushed against the region's nearer side,
    // provided the inner width can hold the magnifier. This needs rows that already fit: when both
    // directions fail, neither push runs and the Within test below gives up.
    if (!colsFit() && rowsFit() && r.right - r.left - 12 > mw - 1) {
        if (std::abs(fx - r.right) < std::abs(fx - r.left)) {
            m.left = r.right - mw - 6;
            m.right = r.right - 6;
        } else {
            m.left = r.left + 6;
            m.right = r.left + mw + 6;
        }
    }
    if (!rowsFit() && colsFit() && r.bottom - r.top - 12 > mh - 1) {
        if (std::abs(fy - r.bottom) < std::abs(fy - r.top)) {
            m.top = r.bottom - mh - 6;
            m.bottom = r.bottom - 6;
        } else {
            m.top = r.top + 6;
            m.bottom = r.top + mh + 6;
        }
    }
    if (!Within(m, inner))
        return std::nullopt;
    // The label can lie inside the region too. The places below, above, right and left of it are
    // tried in that order, and each must also stay clear of the frame.
    if (Meets(label, m)) {
        const Box tries[] = {
            {m.left, label->bottom + kMagLabelGap, m.right, label->bottom + mh + kMagLabelGap},
            {m.left, label->top - mh - kMagLabelGap, m.right, label->top - kMagLabelGap},
            {label->right + kMagLabelGap, m.top, label->right + mw + kMagLabelGap, m.bottom},
            {label->left - mw - kMagLabelGap, m.top, label->left - kMagLabelGap, m.bottom},
        };
        for (const Box& t : tries) {
            if (Within(t, inner))
                return t;
        }
    }
    // Also reached when none of those places fits: the magnifier then stays where it was and
    // overlaps the label.
    return m;
}

std::optional<Box> FrameMagnifierBoxOn(const Region& r, const std::optional<Box>& label,
                                       const QPoint& focus, const Box& monitor, int zoom) {
    // Region, label and focus must all shift by the same amount, or the gaps between them would
    // change. A missing label stays missing, and a missing result is passed on as it is.
    const int dx = monitor.left, dy = monitor.top;
    const Region local{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
    const std::optional<Box> localLabel =
        label ? std::optional<Box>(Moved(*label, -dx, -dy)) : std::nullopt;
    const std::optional<Box> m =
        FrameMagnifierBox(local, localLabel, focus - QPoint(dx, dy), SizeOf(monitor), zoom);
    return m ? std::optional<Box>(Moved(*m, dx, dy)) : std::nullopt;
}

Box FrameWindowBounds(const Region& r, const std::optional<Box>& label, bool dragging,
                      const QSize& screen, int z) {
    if (dragging)
        return {0, 0, screen.width(), screen.height()};
    const int ring = kRing * z;
    // The extra 1 turns the region's inclusive right and bottom into a box's exclusive ones:
    // 100..499 gives 97..503.
    Box b{r.left - ring, r.top - ring, r.right + ring + 1, r.bottom + ring + 1};
    if (label)
        b = UnionBox(b, {label->left - 1, label->top - 1, label->right + 2, label->bottom + 2});
    return b;
}

FrameDrawing FrameParts(const Region& r, int th, int z) {
    const int ring = kRing * z, from = 8 * z, to = 40 * z;
    // Here `a` and `b` are the last column and row of the frame, inclusive, hence the + 1 wherever
    // a box ends on them.
    const int x = r.left - ring, y = r.top - ring, a = r.right + ring, b = r.bottom + ring;
    FrameDrawing d;
    // Two bars on each side, 8 to 40 from the corners, with the thickness growing inward from the
    // outer edge. With the top at 100 and zoom 1, a thickness of 3 covers rows 97..100, just
    // outside the region, and 6 covers 97..103.
    d.bars = {
        {x + from, y, x + to, y + th},         {a - to, y, a - from, y + th},
        {a - to, b - th + 1, a - from, b + 1}, {x + from, b - th + 1, x + to, b + 1},
        {x, y + from, x + th, y + to},         {x, b - to, x + th, b - from},
        {a - th + 1, b - to, a + 1, b - from}, {a - th + 1, y + from, a + 1, y + to},
    };
    // A closed line through two corners covers both of them: its box ends one further.
    d.outlines.push_back({x + 2 * z, y + 2 * z, a - 2 * z + 1, b - 2 * z + 1});
    // This second outline runs along the region's own outermost pixels, while the first stays
    // outside the region. It is therefore drawn only at the adjustable thickness, which reaches
    // inside anyway.
    if (th >= 6 * z)
        d.outlines.push_back({x + 3 * z, y + 3 * z, a - 3 * z + 1, b - 3 * z + 1});
    return d;
}

}  // namespace orvane
