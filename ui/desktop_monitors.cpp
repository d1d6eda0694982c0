#include "ui/desktop_monitors.h"

#include <QGuiApplication>
#include <QScreen>

#include "settings/screen_choice.h"

namespace orvane {

std::vector<ScreenMonitor> DesktopMonitors() {
    std::vector<ScreenMonitor> monitors;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        monitors.push_back({screen->name().toStdString(),
                            {g.x(), g.y(), g.width(), g.height()},
                            screen == primary});
    }
    return monitors;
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
