#include "ui/desktop_monitors.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

#include "platform/screencast_portal.h"
#include "platform/x11_screen.h"
#include "settings/screen_choice.h"

namespace orvane {

namespace {

// Qt's screen for a monitor: the one of its name, else the one at its corner (Qt keeps each
// screen's corner where the monitor's is).
const QScreen* QtScreenOf(const ScreenMonitor& m) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        if (screen->name().toStdString() == m.name)
            return screen;
    }
    for (const QScreen* screen : screens) {
        if (screen->geometry().topLeft() == QPoint(m.rect.x, m.rect.y))
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

// Without an X server of our own to ask (a Wayland desktop): Qt's screens, their sizes
// multiplied back by their scale.
std::vector<ScreenMonitor> QtMonitors() {
    std::vector<ScreenMonitor> monitors;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const double s = screen->devicePixelRatio();
        monitors.push_back(
            {screen->name().toStdString(),
             {g.x(), g.y(), int(std::lround(g.width() * s)), int(std::lround(g.height() * s))},
             screen == primary});
    }
    return monitors;
}

}  // namespace

std::vector<ScreenMonitor> DesktopMonitors() {
    // Qt's screens are logical (divided by the scale factor, rounded): the X server's RandR
    // monitors give the device pixels exactly, as orvane-record reads them.
    if (!WaylandSession() && qGuiApp &&
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (std::unique_ptr<X11Screen> x11 = X11Screen::Open(nullptr, nullptr)) {
            std::vector<ScreenMonitor> monitors = x11->Monitors();
            if (!monitors.empty())
                return monitors;
        }
    }
    return QtMonitors();
}

std::vector<ScaledMonitor> ScaledDesktopMonitors() {
    std::vector<ScaledMonitor> scaled;
    for (const ScreenMonitor& m : DesktopMonitors()) {
        const QScreen* screen = QtScreenOf(m);
        scaled.push_back({m.rect, screen ? screen->devicePixelRatio() : 1.0});
    }
    return scaled;
}

QRect LogicalMonitorRect(const ScreenRect& device) {
    return LogicalFromDevice(device, ScaledDesktopMonitors());
}

QRect MonitorWorkArea(const std::string& name) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->name().toStdString() == name)
            return screen->availableGeometry();
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry() : QRect();
}

QSize DesktopExtent() {
    const ScreenRect bounds = MonitorsBounds(DesktopMonitors());
    return QSize(bounds.x + bounds.width, bounds.y + bounds.height);
}

QRect ToQRect(const ScreenRect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

}  // namespace orvane
