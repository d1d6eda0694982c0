#include "ui/device_pointer.h"

#include <QCursor>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

#include "ui/screen_snapshot.h"

namespace orvane {

namespace {

xcb_window_t RootWindow(xcb_connection_t* c) {
    const xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

}  // namespace

QPoint DevicePointerPos(const std::vector<ScaledMonitor>& monitors) {
    if (xcb_connection_t* c = QtXcbConnection()) {
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(c, xcb_query_pointer(c, RootWindow(c)), nullptr);
        if (reply != nullptr) {
            const QPoint p(reply->root_x, reply->root_y);
            std::free(reply);
            return p;
        }
    }
    return DeviceFromLogical(QCursor::pos(), monitors);
}

void SetDevicePointerPos(const QPoint& device, const std::vector<ScaledMonitor>& monitors) {
    if (xcb_connection_t* c = QtXcbConnection()) {
        xcb_warp_pointer(c, XCB_WINDOW_NONE, RootWindow(c), 0, 0, 0, 0, int16_t(device.x()),
                         int16_t(device.y()));
        xcb_flush(c);
        return;
    }
    const ScaledMonitor* m = MonitorAtDevice(device, monitors);
    QCursor::setPos(m ? LogicalPoint(device, *m).toPoint() : device);
}

}  // namespace orvane
