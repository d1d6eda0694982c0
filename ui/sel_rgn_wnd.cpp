/*
 * Freezes the desktop into a picture, shows it dimmed in one window over all monitors, and turns
 * pointer and key input into a selected rectangle. Create takes the picture before the window
 * appears; from then on pointer steps, whether from X or Qt, pass through OnPointer to UpdateAt,
 * which sets the selection, notifies the owner and requests the repaint that paintEvent carries
 * out. state_ runs from hovering through pressed and perhaps dragging to finished, and closeEvent
 * reads it to decide whether the owner still has to hear that nothing was chosen. Closing goes
 * through CloseLater, so it happens after the current handler has returned.
 */
#include "ui/sel_rgn_wnd.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include "platform/log.h"
#include "platform/x11_window_tree.h"
#include "ui/desktop_monitors.h"
#include "ui/device_pointer.h"
#include "ui/region_painting.h"
#include "ui/screen_snapshot.h"

namespace orvane {

CSelRgnWnd::CSelRgnWnd(NotifyFn notify)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint),
      notify_(std::move(notify)) {
    // No window manager places it (it must cover the screen exactly), so it takes the
    // keyboard itself for Esc and the arrow keys.
    setWindowTitle(QStringLiteral("Orvane region selection"));
    // paintEvent covers each pixel it is asked for, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports motion only while a button is held, and hovering would not move
    // the candidate.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
}

CSelRgnWnd::~CSelRgnWnd() {
    closing_ = true;  // a window deleted while open says nothing more
}

// The order matters: the picture is taken before show(), or this window would be in it. On false
// the window was not shown and the owner has had no notification.
bool CSelRgnWnd::Create() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return false;
    // One window over every monitor: a region may be drawn, and windows snapped to, on any
    // of them, and across two.
    screen_ = DesktopExtent();
    monitors_ = ScaledDesktopMonitors();
    const Box desktop{0, 0, screen_.width(), screen_.height()};
    // The window has a single scale, that of the monitor under the desktop's centre; if no monitor
    // lies there, scale 1 is used and logical and device pixels coincide.
    const ScaledMonitor* at =
        MonitorAtDevice({screen_.width() / 2, screen_.height() / 2}, monitors_);
    place_ = at ? PlaceCovering(desktop, *at) : WindowPlace{desktop.ToQRect(), desktop};
    scale_ = at ? at->scale : 1;
    throughPortal_ = ScreenThroughPortal();
    screenshot_ = TakeScreenSnapshot(&error_);
    if (screenshot_.isNull()) {
        Log(LogLevel::Error, "region: the screen cannot be copied: %s", error_.c_str());
        return false;
    }
    // Makes picture and desktop the same size, so that one device coordinate is valid in both;
    // copy() fills whatever lies beyond the source with zero pixels.
    if (screenshot_.size() != screen_)
        screenshot_ = screenshot_.copy(0, 0, screen_.width(), screen_.height());
    dimmed_ = DimmedPicture(screenshot_);
    // A Wayland desktop shows no other program its windows: there is nothing to snap to.
    if (!throughPortal_)
        tree_ = X11WindowTree::Open(nullptr, nullptr);
    // The frozen picture and the placement no longer fit once the primary screen's geometry
    // changes.
    connect(screen, &QScreen::geometryChanged, this, [this] { Cancel(); });
    setGeometry(place_.logical);
    cursor_ = DevicePointerPos(monitors_);
    // Sends the first candidate to the owner while Create is still running, so the callback must
    // be ready before Create is called.
    UpdateAt(cursor_);
    show();
    raise();
    activateWindow();
    // The native window exists once show() has run. A refused grab is only logged, since the mouse
    // can still make the selection.
    if (QWindow* window = windowHandle();
        window == nullptr || !window->setKeyboardGrabEnabled(true))
        Log(LogLevel::Warning, "region: the keyboard cannot be taken for the selection");
    return true;
}

// Null for the empty selection, whose right edge (-1) lies left of its left edge (0).
QRect CSelRgnWnd::LabelRect() const {
    const Region sel = Selection();
    if (sel.right < sel.left)
        return {};
    return SelLabelBox(sel, RegionTextSize(RegionLabelText(sel), scale_), screen_).ToQRect();
}

Box CSelRgnWnd::DrawnArea() const {
    const Region sel = Selection();
    Box area = UnionBox(BoxOf(sel), magnifier_);
    const QRect label = LabelRect();
    // QRect's right() is the last pixel inside, while a Box ends one past it: a label at 10 that
    // is 100 wide has right() 109 and the Box edge 110.
    if (!label.isEmpty())
        area = UnionBox(area, {label.left(), label.top(), label.right() + 1, label.bottom() + 1});
    return area;
}

void CSelRgnWnd::UpdateAt(QPoint point) {
    // Taken before anything changes, so that the repaint at the end also erases the old outline,
    // label and magnifier.
    const Box old = DrawnArea();
    point.setX(std::clamp(point.x(), 0, screen_.width()));
    point.setY(std::clamp(point.y(), 0, screen_.height()));
    cursor_ = point;
    magnifier_ =
        SelMagnifierBoxOn(point, MonitorBoxAt(point, monitors_, screen_), MagnifierZoom(scale_));
    // A drag starts only when the pointer leaves the pressed pixel. A click in place therefore
    // keeps the snapped rectangle.
    if (state_ == kPressed && point != down_) {
        state_ = kDragging;
        sel_[0] = down_.x();
        sel_[1] = down_.y();
    }
    if (state_ == kDragging) {
        // The moving corner may lie left of or above the anchor; Selection() puts the edges in
        // order.
        sel_[2] = point.x();
        sel_[3] = point.y();
    } else if (state_ == kHovering || state_ == kPressed) {
        std::optional<ScreenRect> under;
        if (throughPortal_)
            under = ScreenRect{0, 0, screen_.width(), screen_.height()};
        else if (tree_)
            under = tree_->WindowAt(point.x(), point.y(), {uint32_t(winId())});
        if (under && !under->Empty()) {
            // Clips the window to the desktop and converts to inclusive edges. On a desktop 1920
            // wide, a window at x = -10 with width 300 gives left 0 and right min(1920, 290) - 1 =
            // 289.
            sel_[0] = std::max(0, under->x);
            sel_[1] = std::max(0, under->y);
            sel_[2] = std::max(0, std::min(screen_.width(), under->x + under->width) - 1);
            sel_[3] = std::max(0, std::min(screen_.height(), under->y + under->height) - 1);
        } else {
            sel_[0] = 0, sel_[1] = 0, sel_[2] = -1, sel_[3] = -1;
        }
    }
    const Region sel = Selection();
    notify_(0, IsFullScreen(sel, screen_), sel);
    UpdateDevice(UnionBox(DrawnArea(), old).Grown(2));
}

void CSelRgnWnd::UpdateDevice(const Box& box) {
    update(LocalOfDeviceBox(box, place_, scale_));
}

QPoint CSelRgnWnd::DeviceAt(const QMouseEvent& event) const {
    return DeviceFromLogical(event.globalPosition(), monitors_);
}

// Later layers cover earlier ones: dimmed picture, bright selection, outline, label, hint, and the
// magnifier on top.
void CSelRgnWnd::paintEvent(QPaintEvent* event) {
    // Drawn in device pixels, then handed to Qt at the window's scale: 1:1 on the screen.
    const QRect clip = DeviceBoxOfLocal(event->rect().intersected(rect()), place_, scale_)
                           .ToQRect()
                           .intersected(place_.device.ToQRect());
    // Only the clip is copied, so the drawing below subtracts its origin: with the clip at (100,
    // 50), device pixel (130, 70) is at (30, 20) in the picture.
    QImage picture = dimmed_.copy(clip);
    const QPoint origin = clip.topLeft();
    const Region sel = Selection();
    if (sel.right >= sel.left) {
        const QRect bright = BoxOf(sel).ToQRect().intersected(clip);
        if (!bright.isEmpty()) {
            QPainter p(&picture);
            p.drawImage(bright.topLeft() - origin, screenshot_, bright);
        }
        DrawTripleOutline(picture, origin, BoxOf(sel));
        const QRect label = LabelRect();
        DrawRegionLabel(picture, origin,
                        {label.left(), label.top(), label.right() + 1, label.bottom() + 1},
                        RegionLabelText(sel), 0, scale_);
    }
    if (throughPortal_)
        DrawPortalHint(picture, origin);
    DrawMagnifier(picture, origin, magnifier_, screenshot_, cursor_, MagnifierZoom(scale_));
    // Set only after the drawing above, which counts in device pixels; a painter opened on the
    // picture after this would work in scaled units.
    picture.setDevicePixelRatio(scale_);
    QPainter painter(this);
    // At scale 2, a clip starting 200 device pixels into the window is drawn at logical 100.
    // Fractions are kept, as other scales need them.
    painter.drawImage(QPointF((clip.left() - place_.device.left) / scale_,
                              (clip.top() - place_.device.top) / scale_),
                      picture);
}

QFont CSelRgnWnd::HintFont() const {
    // The window's font, in the device pixels the picture is drawn in.
    QFont hint = font();
    // QFontInfo gives a pixel size even for a font set in points, where QFont's own is -1. The 0.5
    // rounds: 13 pixels at scale 1.5 become 20.
    hint.setPixelSize(int(QFontInfo(font()).pixelSize() * scale_ + 0.5));
    return hint;
}

QRect CSelRgnWnd::PortalHintRect() const {
    const QFontMetrics metrics(HintFont());
    const int width = metrics.horizontalAdvance(PortalHintText()) + 2 * kHintPadding;
    const int height = metrics.height() + 2 * kHintPadding;
    return {(screen_.width() - width) / 2, kHintTop, width, height};
}

QString CSelRgnWnd::PortalHintText() {
    return QCoreApplication::translate(
        "CSelRgnWnd", "Wayland 桌面上无法选择窗口：单击选择整个屏幕，拖动选择一个区域。");
}

// The hint does not move with the pointer, so DrawnArea leaves it out; it is drawn again whenever
// a repaint asks, and the painter cuts off what falls outside the picture.
void CSelRgnWnd::DrawPortalHint(QImage& picture, QPoint origin) const {
    const QRect box = PortalHintRect().translated(-origin);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x20, 0x20, 0xE0));
    p.drawRoundedRect(box, 6, 6);
    p.setPen(Qt::white);
    p.setFont(HintFont());
    p.drawText(box, Qt::AlignCenter, PortalHintText());
}

// This and the two handlers below act only when X events are not the source; otherwise nativeEvent
// has the same step and it would be handled twice.
void CSelRgnWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!PointerEventsFromX())
        OnPointer({DevicePointerEvent::kMotion, Qt::NoButton, DeviceAt(*event)});
}

void CSelRgnWnd::mousePressEvent(QMouseEvent* event) {
    if (!PointerEventsFromX())
        OnPointer({DevicePointerEvent::kPress, event->button(), DeviceAt(*event)});
}

void CSelRgnWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (!PointerEventsFromX())
        OnPointer({DevicePointerEvent::kRelease, event->button(), DeviceAt(*event)});
}

bool CSelRgnWnd::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // The X server's events name the device pixel; Qt's rounded ones are left to Qt.
    if (const std::optional<DevicePointerEvent> pointer =
            ReadDevicePointerEvent(eventType, message))
        OnPointer(*pointer);
    return QWidget::nativeEvent(eventType, message, result);
}

// Press only records the place and the state; the choice is made on release, and the right button
// cancels on release too.
void CSelRgnWnd::OnPointer(const DevicePointerEvent& event) {
    const QPoint p = event.root;
    switch (event.kind) {
        case DevicePointerEvent::kMotion:
            if (state_ != kFinished)
                UpdateAt(p);
            return;
        case DevicePointerEvent::kPress:
            if (event.button != Qt::LeftButton || state_ == kFinished)
                return;
            // Clamped just as UpdateAt clamps its point, so that a press beyond the edge does not
            // look like a movement and start a drag.
            down_ = {std::clamp(p.x(), 0, screen_.width()), std::clamp(p.y(), 0, screen_.height())};
            state_ = kPressed;
            return;
        case DevicePointerEvent::kRelease:
            break;
    }
    if (event.button == Qt::RightButton) {
        Cancel();
        return;
    }
    if (event.button != Qt::LeftButton)
        return;
    // The release position counts even if no motion event came before it.
    if (state_ == kPressed || state_ == kDragging) {
        UpdateAt(p);
        const Region sel = Selection();
        sel_[0] = sel.left, sel_[1] = sel.top, sel_[2] = sel.right, sel_[3] = sel.bottom;
        // Set before the owner is told and before the queued close, so that further motion is
        // ignored and closeEvent does not report a missing choice.
        state_ = kFinished;
        notify_(1, IsFullScreen(sel, screen_), sel);
    }
    CloseLater();
}

void CSelRgnWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    const std::optional<QPoint> p =
        ArrowKeyStep(event->key(), DevicePointerPos(monitors_), screen_);
    if (!p) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Moves the real pointer too, because the next arrow key steps from its actual position.
    SetDevicePointerPos(*p, monitors_);
    if (state_ != kFinished)
        UpdateAt(*p);
}

void CSelRgnWnd::focusInEvent(QFocusEvent* event) {
    hadFocus_ = true;
    QWidget::focusInEvent(event);
}

void CSelRgnWnd::focusOutEvent(QFocusEvent* event) {
    // Another program took the keyboard from us: the selection is given up. Focus moves
    // while the window comes up do not count.
    if (hadFocus_ && event->reason() != Qt::PopupFocusReason)
        Cancel();
    QWidget::focusOutEvent(event);
}

// Leaves state_ alone: closeEvent reports 2 only if no choice was made, so cancelling after a
// finished selection adds no notification.
void CSelRgnWnd::Cancel() {
    CloseLater();
}

void CSelRgnWnd::CloseLater() {
    // The timer is bound to this object and does not fire if the owner deletes it first.
    QTimer::singleShot(0, this, [this] { close(); });
}

// close() may be queued more than once, for instance by Esc and then by the loss of focus;
// closing_ lets only the first one release the keyboard and notify.
void CSelRgnWnd::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    closing_ = true;
    if (QWindow* window = windowHandle())
        window->setKeyboardGrabEnabled(false);
    if (state_ != kFinished)
        notify_(2, false, kNoRegion);
    event->accept();
}

}  // namespace orvane
