/*
 * Sets or clears a window's outline through the X Shape extension when there is an X connection,
 * and through Qt's widget mask otherwise.
 */
#include "ui/window_shape.h"

#include <QGuiApplication>
#include <QTransform>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <vector>

#include "ui/screen_snapshot.h"

namespace orvane {

namespace {}  // namespace

void SetWindowShape(QWidget& window, const QRegion& shape, double scale) {
    // Qt's mask takes logical pixels, hence the division by `scale`: at 1.5, x = 300 becomes 200.
    xcb_connection_t* c = QtXcbConnection();
    if (c == nullptr) {
        // An empty mask would be no mask at all: a pixel off the window stands for nothing.
        window.setMask(shape.isEmpty() ? QRegion(-1, -1, 1, 1)
                                       : QTransform::fromScale(1 / scale, 1 / scale).map(shape));
        return;
    }
    // An empty region gives no rectangles, which sets an empty shape and leaves nothing of the
    // window visible.
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : shape) {
        rects.push_back(
            {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    }
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(window.winId()), 0, 0, uint32_t(rects.size()), rects.data());
    xcb_flush(c);
}

void ClearWindowShape(QWidget& window) {
    xcb_connection_t* c = QtXcbConnection();
    if (c == nullptr) {
        window.clearMask();
        return;
    }
    // Setting the shape from no pixmap removes it, which restores the default rectangle.
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, xcb_window_t(window.winId()), 0, 0,
                   XCB_PIXMAP_NONE);
    xcb_flush(c);
}

}  // namespace orvane
