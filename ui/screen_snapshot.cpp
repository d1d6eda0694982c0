#include "ui/screen_snapshot.h"

#include <QGuiApplication>

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/pipewire_screen.h"
#include "platform/screencast_portal.h"
#include "platform/x11_screen.h"

namespace orvane {
namespace {

// A desktop hands over its first picture within a frame or two; some (wlroots' portal after
// an earlier cast) send none until the screen changes, and then the selection shows a plain
// picture rather than keep the user waiting.
constexpr int kFirstPictureWaitMs = 2000;
constexpr uint32_t kNoPictureColour = 0xFF303030;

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
    return picture;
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

void SyncWithDisplay() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr)
        return;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

QImage TakeScreenSnapshot(std::string* error) {
    return ScreenThroughPortal() ? PortalSnapshot(error) : X11Snapshot(error);
}

}  // namespace orvane
