#include "toolkit/popup_place.h"

#include <QGuiApplication>
#include <QScreen>

namespace orvane {

QRect PlacePopup(const QRect& anchor, const QSize& size, const QRect& work,
                 PopupOverflow overflow) {
    QRect rc(anchor.left(), anchor.bottom() + 1, size.width(), size.height());
    if (rc.bottom() > work.bottom()) {
        if (overflow == PopupOverflow::kPinToWorkBottom) {
            rc.moveBottom(work.bottom());
        } else {
            rc.moveBottom(anchor.top() - 1);
            // Too tall for the room above as well: it starts at the top and covers the anchor.
            if (rc.top() < work.top())
                rc.moveTop(work.top());
        }
    } else if (rc.top() < work.top()) {
        rc.moveTop(work.top());
    }
    if (rc.right() > work.right())
        rc.moveRight(work.right());
    else if (rc.left() < work.left())
        rc.moveLeft(work.left());
    return rc;
}

QRect WorkAreaAt(const QRect& anchor) {
    const QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    // Without a screen nothing is clamped.
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
}

}  // namespace orvane
