// Where a drop-down window goes: under the control that opens it, kept inside the work area
// of the primary screen. The combo's list and the program's pop-up lists share this rule.
#pragma once

#include <QRect>
#include <QSize>

namespace orvane {

// What a pop-up does when it does not fit below its anchor.
enum class PopupOverflow {
    kPinToWorkBottom,  // it rests on the work area's bottom (it may cover the anchor)
    kAboveAnchor,      // it opens upwards, ending just above the anchor
};

// `anchor` and the result are in screen coordinates. A pop-up past the right edge is moved
// left to end there; one above or left of the work area starts at its edge.
QRect PlacePopup(const QRect& anchor, const QSize& size, const QRect& work, PopupOverflow overflow);

// The primary screen's work area (without panels and docks).
QRect PrimaryWorkArea();

}  // namespace orvane
