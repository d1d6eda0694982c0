/*
 * Reads and sets the pointer in the X screen's device pixels, past Qt's scaled logical
 * coordinates, by using Qt's own xcb connection. Events are decoded from the native message,
 * whether they come as core X events or as XInput 2 ones, into one DevicePointerEvent. Without
 * that connection no event is decoded, and position calls go through QCursor, converted with the
 * given monitors.
 */
#include "ui/device_pointer.h"

#include <QCursor>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "ui/screen_snapshot.h"

namespace orvane {

namespace {

// The first screen's root, or none if the server lists no screen.
xcb_window_t RootWindow(xcb_connection_t* c) {
    const xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// XInput 2's device events as the X server sends them and xcb hands them over (xcb puts its
// own 32-bit full sequence after the first 32 bytes): the parts we read.
constexpr uint16_t kXiButtonPress = 4, kXiButtonRelease = 5, kXiMotion = 6;
// The detail lies within the first 32 bytes and keeps its protocol offset; root x and y, at 32 and
// 36 in the protocol, move up by 4 behind the inserted sequence.
constexpr size_t kXiDetailOffset = 16, kXiRootXOffset = 36, kXiRootYOffset = 40;

int XInputOpcode(xcb_connection_t* c) {
    // Asked once, as the query waits for the server: -1 means not asked yet, 0 means absent.
    // Extension opcodes start at 128, so 0 matches no event.
    static int opcode = -1;
    if (opcode == -1) {
        constexpr char kName[] = "XInputExtension";
        xcb_query_extension_reply_t* reply =
            xcb_query_extension_reply(c, xcb_query_extension(c, sizeof kName - 1, kName), nullptr);
        opcode = reply && reply->present ? reply->major_opcode : 0;
        std::free(reply);
    }
    return opcode;
}

template <typename T>
T At(const void* event, size_t offset) {
    // Copying the bytes avoids reading through a pointer of the wrong type or alignment; the event
    // must reach past the offset plus the value's size.
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(event) + offset, sizeof value);
    return value;
}

Qt::MouseButton ButtonOf(uint32_t detail) {
    switch (detail) {
        case 1:
            return Qt::LeftButton;
        case 2:
            return Qt::MiddleButton;
        case 3:
            return Qt::RightButton;
        default:
            return Qt::NoButton;  // the wheel and beyond
    }
}

// FP16.16 to the pixel that holds the point.
int PixelOf(int32_t fixed) {
    // The shift rounds down on both sides of zero, where a division would cut towards it: 1.75
    // gives 1, and -0.5 gives -1.
    return fixed >> 16;
}

}  // namespace

bool PointerEventsFromX() {
    return QtXcbConnection() != nullptr;
}

std::optional<DevicePointerEvent> ReadDevicePointerEvent(const QByteArray& eventType,
                                                         const void* message) {
    xcb_connection_t* c = QtXcbConnection();
    if (c == nullptr || message == nullptr || eventType != "xcb_generic_event_t")
        return std::nullopt;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    switch (event->response_type & 0x7F) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            // xcb gives press and release the same layout, so one cast serves both.
            const auto* e = static_cast<const xcb_button_press_event_t*>(message);
            const bool press = (event->response_type & 0x7F) == XCB_BUTTON_PRESS;
            return DevicePointerEvent{
                press ? DevicePointerEvent::kPress : DevicePointerEvent::kRelease,
                ButtonOf(e->detail), QPoint(e->root_x, e->root_y)};
        }
        case XCB_MOTION_NOTIFY: {
            const auto* e = static_cast<const xcb_motion_notify_event_t*>(message);
            return DevicePointerEvent{DevicePointerEvent::kMotion, Qt::NoButton,
                                      QPoint(e->root_x, e->root_y)};
        }
        case XCB_GE_GENERIC: {
            const auto* e = static_cast<const xcb_ge_generic_event_t*>(message);
            // Event numbers are unique only within an extension, so the opcode is compared before
            // the type is read.
            if (e->extension != XInputOpcode(c))
                return std::nullopt;
            DevicePointerEvent pointer;
            if (e->event_type == kXiButtonPress)
                pointer.kind = DevicePointerEvent::kPress;
            else if (e->event_type == kXiButtonRelease)
                pointer.kind = DevicePointerEvent::kRelease;
            else if (e->event_type == kXiMotion)
                pointer.kind = DevicePointerEvent::kMotion;
            else
                return std::nullopt;
            // The detail names a button only for press and release.
            if (pointer.kind != DevicePointerEvent::kMotion)
                pointer.button = ButtonOf(At<uint32_t>(message, kXiDetailOffset));
            pointer.root = {PixelOf(At<int32_t>(message, kXiRootXOffset)),
                            PixelOf(At<int32_t>(message, kXiRootYOffset))};
            return pointer;
        }
        default:
            return std::nullopt;
    }
}

QPoint DevicePointerPos(const std::vector<ScaledMonitor>& monitors) {
    if (xcb_connection_t* c = QtXcbConnection()) {
        // Waits for the server's answer. A failed query gives null and falls through to Qt's
        // position; the reply is ours to free.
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
        // With the root as destination the coordinates are absolute, and no source window means
        // the move is unconditional.
        xcb_warp_pointer(c, XCB_WINDOW_NONE, RootWindow(c), 0, 0, 0, 0, int16_t(device.x()),
                         int16_t(device.y()));
        // The request would otherwise wait in xcb's output buffer.
        xcb_flush(c);
        return;
    }
    const ScaledMonitor* m = MonitorAtDevice(device, monitors);
    // A point on no monitor has no scale to divide by and is passed on unchanged.
    QCursor::setPos(m ? LogicalPoint(device, *m).toPoint() : device);
}

}  // namespace orvane
