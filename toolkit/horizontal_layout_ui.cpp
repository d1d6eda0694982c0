/*
 * Lays out the row in two passes over the visible, non-floating children. The first sums the fixed
 * widths, paddings and gaps and counts the children without a fixed width; the second places each
 * child from a running x.
 */
#include "toolkit/horizontal_layout_ui.h"

namespace orvane {

void CHorizontalLayoutUI::LayoutChildren() {
    const QRect inner = InnerRect();
    int fixed = 0;
    int stretching = 0;
    int placed = 0;
    for (CControlUI* child : items_) {
        if (!child->IsVisible() || child->IsFloat())
            continue;
        const QMargins p = child->GetPadding();
        fixed += p.left() + p.right();
        if (child->GetFixedWidth() > 0)
            fixed += child->GetFixedWidth();
        else
            ++stretching;
        ++placed;
    }
    if (placed > 1)
        fixed += (placed - 1) * GetChildPadding();
    // With an inner width of 300, gaps of 10, one child fixed at 100 and two others without
    // padding, fixed is 120 and share is 90. The division's remainder stays empty on the right.
    const int share = stretching > 0 ? qMax(0, inner.width() - fixed) / stretching : 0;
    int x = inner.left();
    for (CControlUI* child : items_) {
        if (!child->IsVisible() || PlaceFloat(child))
            continue;
        const QMargins p = child->GetPadding();
        const int w = child->GetFixedWidth() > 0 ? child->GetFixedWidth() : share;
        int h = inner.height() - p.top() - p.bottom();
        if (child->GetFixedHeight() > 0)
            h = child->GetFixedHeight();
        x += p.left();
        PlaceChild(child, QRect(x, inner.top() + p.top(), w, qMax(0, h)));
        x += w + p.right() + GetChildPadding();
    }
    SetContentHeight(inner.height());
}

}  // namespace orvane
