#include "ui/screen_snapshot.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/x11_screen.h"

namespace orvane {

void SyncWithDisplay() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr)
        return;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

QImage TakeScreenSnapshot() {
    SyncWithDisplay();
    std::string error;
    std::unique_ptr<X11Screen> screen = X11Screen::Open(nullptr, &error);
    if (!screen)
        return {};
    const uint8_t* pixels = screen->GetImage({0, 0, screen->Width(), screen->Height()});
    if (pixels == nullptr)
        return {};
    // BGRX bytes are Qt's RGB32 on a little-endian machine.
    return QImage(pixels, screen->Width(), screen->Height(), screen->Width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

}  // namespace orvane
