// Where a drop-down window goes: under the control that opens it, kept inside the work area
// of the monitor that shows that control. The combo's list and the program's pop-up lists share
// this rule.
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

// The work area (without panels and docks) of the monitor showing the middle of `anchor`
// (screen coordinates); the primary monitor's when none does.
QRect WorkAreaAt(const QRect& anchor);

}  // namespace orvane
