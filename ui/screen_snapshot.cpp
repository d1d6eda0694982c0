#include "ui/screen_snapshot.h"

#include <QGuiApplication>
#include <QPainter>

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/sources/portal_crop.h"
#include "platform/pipewire_screen.h"
#include "platform/screencast_portal.h"
#include "platform/wayland_outputs.h"
#include "platform/x11_screen.h"

namespace orvane {
namespace {

// A desktop hands over its first picture within a frame or two; some (wlroots' portal after
// an earlier cast) send none until the screen changes, and then the selection shows a plain
// picture rather than keep the user waiting.
constexpr int kFirstPictureWaitMs = 2000;
constexpr uint32_t kNoPictureColour = 0xFF303030;

// The stream's picture (device pixels) where its output lies on the desktop, in the logical
// coordinates our windows and the regions they choose use: on a scaled output it is drawn
// smaller, and a region dragged over it is turned back into device pixels exactly when it is
// recorded (LogicalRegionToStream).
QImage OnTheDesktop(const QImage& picture, const ScreenCastPortal& portal) {
    const std::vector<WaylandOutput> outputs = ListWaylandOutputs(nullptr);
    const WaylandOutput* shown =
        StreamOutput(outputs, std::string(), picture.width(), picture.height());
    // The permission belongs to the monitor shared: a recording of it is not asked again.
    if (shown && !portal.Token().empty())
        ScreenCastPortal::SetRestoreToken(shown->name, portal.Token());
    const ScreenRect place =
        StreamLogicalPlace(shown, portal.Place(), picture.width(), picture.height());
    if (place.x == 0 && place.y == 0 && place.width == picture.width() &&
        place.height == picture.height())
        return picture;
    if (place.x < 0 || place.y < 0)
        return picture;  // no desktop of ours starts left of or above the screen's origin
    QImage desktop(place.x + place.width, place.y + place.height, QImage::Format_RGB32);
    if (desktop.isNull())
        return picture;
    desktop.fill(kNoPictureColour);
    QPainter painter(&desktop);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(place.x, place.y, place.width, place.height), picture);
    return desktop;
}

QImage PortalSnapshot(std::string* error) {
    std::unique_ptr<ScreenCastPortal> portal = ScreenCastPortal::Open(false, std::string(), error);
    if (!portal)
        return {};
    std::unique_ptr<PipeWireScreen> stream =
        PipeWireScreen::Open(portal->TakePipeWireFd(), portal->Node(), error);
    if (!stream)
        return {};
    QImage picture(stream->Width(), stream->Height(), QImage::Format_RGB32);
    if (picture.isNull()) {
        if (error)
            *error = "the screen's picture size is not usable";
        return {};
    }
    picture.fill(kNoPictureColour);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kFirstPictureWaitMs);
    while (!stream->Ended()) {
        ScreenRect changed;
        // BGRX bytes are Qt's RGB32 on a little-endian machine; the rows are packed.
        if (stream->Width() == picture.width() && stream->Height() == picture.height() &&
            stream->TakePicture({0, 0, picture.width(), picture.height()}, picture.bits(),
                                &changed))
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        pollfd wake{stream->WakeFd(), POLLIN, 0};
        poll(&wake, 1, int(left));
    }
    return OnTheDesktop(picture, *portal);
}

QImage X11Snapshot(std::string* error) {
    SyncWithDisplay();
    std::unique_ptr<X11Screen> screen = X11Screen::Open(nullptr, error);
    if (!screen)
        return {};
    const uint8_t* pixels = screen->GetImage({0, 0, screen->Width(), screen->Height()});
    if (pixels == nullptr) {
        if (error)
            *error = "the X server did not give the screen's picture";
        return {};
    }
    // BGRX bytes are Qt's RGB32 on a little-endian machine.
    return QImage(pixels, screen->Width(), screen->Height(), screen->Width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

}  // namespace

bool ScreenThroughPortal() {
    return WaylandSession() && ScreenCastPortal::Available();
}

xcb_connection_t* QtXcbConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void SyncWithDisplay() {
    xcb_connection_t* connection = QtXcbConnection();
    if (connection == nullptr)
        return;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

QImage TakeScreenSnapshot(std::string* error) {
    return ScreenThroughPortal() ? PortalSnapshot(error) : X11Snapshot(error);
}

}  // namespace orvane
