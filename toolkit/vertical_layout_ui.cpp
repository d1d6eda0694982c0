/*
 * Stacks children in two passes: the first adds up fixed heights, paddings and gaps and counts the
 * stretching children, the second places each one down from the top. Both must skip the same
 * children, or the shares would not add up.
 */
#include "toolkit/vertical_layout_ui.h"

namespace orvane {

void CVerticalLayoutUI::LayoutChildren() {
    const QRect inner = InnerRect();
    int fixed = 0;
    int stretching = 0;
    int placed = 0;
    for (CControlUI* child : items_) {
        if (!child->IsVisible() || child->IsFloat())
            continue;
        const QMargins p = child->GetPadding();
        fixed += p.top() + p.bottom();
        if (child->GetFixedHeight() > 0)
            fixed += child->GetFixedHeight();
        else
            ++stretching;
        ++placed;
    }
    if (placed > 1)
        fixed += (placed - 1) * GetChildPadding();
    // Height 300 with 100 fixed and two stretching children gives 100 each; when the fixed part is
    // too tall they get 0.
    const int share = stretching > 0 ? qMax(0, inner.height() - fixed) / stretching : 0;
    int y = inner.top();
    for (CControlUI* child : items_) {
        if (!child->IsVisible() || PlaceFloat(child))
            continue;
        const QMargins p = child->GetPadding();
        const int h = child->GetFixedHeight() > 0 ? child->GetFixedHeight() : share;
        int w = inner.width() - p.left() - p.right();
        if (child->GetFixedWidth() > 0)
            w = child->GetFixedWidth();
        y += p.top();
        PlaceChild(child, QRect(inner.left() + p.left(), y, qMax(0, w), h));
        y += h + p.bottom() + GetChildPadding();
    }
    // Takes off the gap added after the last child.
    SetContentHeight(y - GetChildPadding() - inner.top());
}

}  // namespace orvane
