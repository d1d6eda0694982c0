/*
 * Holds the region in device pixels, turns pointer and key input into changes of it, and repaints
 * the window around it. Pointer input comes either from native events or from Qt's mouse events,
 * and both routes meet in OnPointer, which starts, continues or ends a drag. A changed region is
 * stored, reported through `notify_` and then drawn by Redraw, which derives label, magnifier,
 * window place and picture from the current state. Hit tests use the label and zoom left by the
 * last Redraw. Create comes first, as it reads the monitors and makes the native window.
 */
#include "ui/region_wnd.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include "toolkit/render_engine.h"
#include "ui/desktop_monitors.h"
#include "ui/device_pointer.h"
#include "ui/region_painting.h"
#include "ui/screen_snapshot.h"
#include "ui/window_shape.h"

namespace orvane {

namespace {

// Source mode replaces the pixels, alpha included. The painter ends on return, leaving the image
// free for the next drawing call.
void FillBox(QImage& target, const QPoint& origin, const Box& box, const QColor& color) {
    QPainter p(&target);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(box.ToQRect().translated(-origin), color);
}

}  // namespace

CRegionWnd::CRegionWnd(NotifyFn notify)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint),
      notify_(std::move(notify)) {
    // Its place is the region's: no window manager may move it or keep it on the screen.
    setWindowTitle(QStringLiteral("Orvane region frame"));
    // Showing the frame must not take the focus from the window the user is working in; BeginDrag
    // grabs the keyboard for the time it is needed.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Delivers motion with no button held, which UpdateCursor needs to show what a press would do.
    setMouseTracking(true);
    setCursor(Qt::SizeAllCursor);
}

CRegionWnd::~CRegionWnd() = default;

void CRegionWnd::Create(const Region& initial) {
    screen_ = DesktopExtent();
    monitors_ = ScaledDesktopMonitors();
    winId();  // the native window, so that its input can be switched off later
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // A new screen size ends a drag; the region is clamped to the new screen.
        connect(screen, &QScreen::geometryChanged, this, [this] {
            EndDrag();
            // SetRegion rereads the monitors itself, so handing it the current region is enough to
            // fit it to the new screen. The drag ends first, because its screenshot and start
            // region belong to the old one.
            SetRegion(region_);
        });
    }
    thickness_ = 6;
    recording_ = false;
    SetRegion(initial);
}

void CRegionWnd::SetRegion(const Region& wanted) {
    screen_ = DesktopExtent();
    monitors_ = ScaledDesktopMonitors();
    const Region r = ClampRegion(wanted, screen_);
    // The new region is stored before the owner is called, so GetRegion and FullScreen already
    // answer with it inside the callback. An unchanged region is not reported but is still
    // redrawn, since the monitors or their scale may differ.
    if (r != region_) {
        region_ = r;
        notify_(0, FullScreen(), region_);
    }
    Redraw();
}

void CRegionWnd::SetRecording(bool recording) {
    recording_ = recording;
    thickness_ = recording ? 3 : 6;
    // Switched on the existing window: changing the widget's flags would make a new one.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowTransparentForInput, recording);
    Redraw();
}

void CRegionWnd::ShowOnTop() {
    show();
    raise();
}

// Rebuilds everything from the current state, in an order that matters: the scale gives the zoom,
// the zoom and text size give the label, the label helps place the magnifier, and these together
// set the window's bounds. Call it after changing any of the members it reads.
void CRegionWnd::Redraw() {
    if (screen_.isEmpty())
        return;
    const QString text = RegionLabelText(region_);
    // Drawn at the scale of the monitor that holds the region.
    const ScaledMonitor* at = MonitorAtDevice(
        {(region_.left + region_.right) / 2, (region_.top + region_.bottom) / 2}, monitors_);
    scale_ = at ? at->scale : 1;
    zoom_ = MagnifierZoom(scale_);
    // While recording there is no label, which also removes the close button from the hit tests.
    label_ = recording_
                 ? std::nullopt
                 : FrameLabelBox(region_, RegionTextSize(text, scale_), screen_, recording_, zoom_);
    magnifier_ = adjusting_ ? FrameMagnifierBoxOn(region_, label_, focus_,
                                                  MonitorBoxAt(focus_, monitors_, screen_), zoom_)
                            : std::nullopt;
    const Box bounds = FrameWindowBounds(region_, label_, adjusting_, screen_, zoom_);
    // The logical geometry is in whole units, so at fractional scales the window may get more
    // pixels than `bounds` asks for. Picture size and origin therefore come from the device box,
    // or the thin line would land beside its intended pixels.
    place_ = at ? PlaceCovering(bounds, *at) : WindowPlace{bounds.ToQRect(), bounds};
    const QPoint origin(place_.device.left, place_.device.top);
    QImage picture(place_.device.right - place_.device.left,
                   place_.device.bottom - place_.device.top, QImage::Format_ARGB32_Premultiplied);
    // An empty size or a failed allocation leaves the previous picture and geometry on the window.
    if (picture.isNull())
        return;
    picture.fill(Qt::transparent);
    if (adjusting_ && !screenshot_.isNull()) {
        QPainter p(&picture);
        // The screenshot starts at the screen's 0,0, so shifting it by the negative origin puts
        // each pixel back where it was on the screen.
        p.drawImage(-origin, screenshot_);
    }
    if (!recording_) {
        // The handle zones catch the pointer, so they are drawn (see the header).
        for (const FrameZone& zone : FrameZones(region_, zoom_))
            FillBox(picture, origin, zone.box, kRegionBackColor);
    }
    // The thickness is kept for 100 % and grows with the zoom: 6 at zoom 2 is 12 device pixels.
    // Bars and outlines are painted over the handle zones.
    const FrameDrawing parts = FrameParts(region_, thickness_ * zoom_, zoom_);
    for (const Box& bar : parts.bars)
        FillBox(picture, origin, bar, kRegionBackColor);
    for (const Box& outline : parts.outlines)
        DrawDottedLoop(picture, origin, outline);
    if (label_) {
        DrawRegionLabel(picture, origin, *label_, text, 24 * zoom_, scale_);
        const QImage close =
            CRenderEngine::LoadImageFor(QStringLiteral("selclose.png"), double(zoom_));
        // Without the image the label just lacks its picture; the button's area still answers
        // presses, as it is computed from the label box alone.
        if (!close.isNull()) {
            QPainter p(&picture);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            CRenderEngine::DrawPicture(p,
                                       CloseButtonBox(*label_, zoom_).ToQRect().translated(-origin),
                                       close, QRectF(0, 0, 20, 20));
        }
    }
    // Drawn last so that nothing covers it, and fed from the screenshot rather than `picture`, so
    // the frame does not appear in its own magnified view.
    if (magnifier_)
        DrawMagnifier(picture, origin, *magnifier_, screenshot_, focus_, zoom_);
    picture_ = std::move(picture);
    setGeometry(place_.logical);
    // During a drag the picture covers the screen and no shape may cut it. Otherwise the drawn
    // pixels become the shape, and clicks elsewhere go to the windows below.
    if (adjusting_)
        ClearWindowShape(*this);
    else
        SetWindowShape(*this, QRegion(QBitmap::fromImage(picture_.createAlphaMask())), scale_);
    // Set only after all drawing: a painter on an image with a ratio scales its coordinates, while
    // the code above works in plain device pixels.
    picture_.setDevicePixelRatio(scale_);
    update();
}

void CRegionWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Copies transparent pixels as they are instead of blending them with old window contents.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, picture_);
}

void CRegionWnd::mousePressEvent(QMouseEvent* event) {
    // When the X events drive OnPointer through nativeEvent, Qt's version of the same press must
    // be dropped or it would be handled twice.
    if (!PointerEventsFromX())
        OnPointer({DevicePointerEvent::kPress, event->button(), DeviceAt(*event)});
}

void CRegionWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!PointerEventsFromX())
        OnPointer({DevicePointerEvent::kMotion, Qt::NoButton, DeviceAt(*event)});
}

void CRegionWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (!PointerEventsFromX())
        OnPointer({DevicePointerEvent::kRelease, event->button(), DeviceAt(*event)});
}

bool CRegionWnd::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // The X server's events name the device pixel; Qt's rounded ones are left to Qt.
    if (const std::optional<DevicePointerEvent> pointer =
            ReadDevicePointerEvent(eventType, message))
        OnPointer(*pointer);
    return QWidget::nativeEvent(eventType, message, result);
}

void CRegionWnd::OnPointer(const DevicePointerEvent& event) {
    const QPoint at = event.root;
    switch (event.kind) {
        case DevicePointerEvent::kPress: {
            // A second press during a drag is ignored, so it cannot replace the start point or the
            // screenshot.
            if (event.button != Qt::LeftButton || adjusting_ || recording_)
                return;
            const FrameHit hit = FrameHitAt(region_, at, zoom_);
            // Handles take precedence where they overlap the close button. Closing only hides the
            // window; no notification is sent.
            if (hit == FrameHit::kNone && label_ &&
                CloseButtonBox(*label_, zoom_).Contains(at.x(), at.y())) {
                hide();
                return;
            }
            // `hit` may still be kNone here: a press away from the handles moves the whole region.
            BeginDrag(hit, at);
            return;
        }
        case DevicePointerEvent::kMotion:
            OnMotion(at);
            return;
        case DevicePointerEvent::kRelease:
            if (event.button == Qt::LeftButton)
                EndDrag();
            return;
    }
}

void CRegionWnd::BeginDrag(FrameHit hit, const QPoint& at) {
    // The owner hears of the drag before the screen is copied. `startRegion_` is read afterwards,
    // so a region set during this call becomes the drag's starting point.
    notify_(1, FullScreen(), region_);
    dragKind_ = hit;
    dragStart_ = at;
    startRegion_ = region_;
    focus_ = DragFocus(hit, region_, at);
    // The screen is copied with the frame's shape moved off the window (an empty mask would
    // mean no shape at all): the window stays mapped and keeps the pointer, and the frozen
    // picture does not hold the frame itself.
    SetWindowShape(*this, QRegion(), scale_);
    const QImage shot = TakeScreenSnapshot();
    // If the copy fails, `screenshot_` stays null: the drag still works over a transparent
    // background, and the magnifier shows just its hatch.
    if (!shot.isNull())
        screenshot_ = shot;
    adjusting_ = true;
    Redraw();
    // The window was shown without activation, so arrow keys reach it only through this grab,
    // which EndDrag releases.
    grabKeyboard();
}

QPoint CRegionWnd::DeviceAt(const QMouseEvent& event) const {
    return DeviceFromLogical(event.globalPosition(), monitors_);
}

void CRegionWnd::OnMotion(const QPoint& at) {
    if (!adjusting_) {
        UpdateCursor(at);
        return;
    }
    // Computed from the start of the drag, not from the last step, so clamping at the screen's
    // edge builds up no drift: pressed at x = 500 and now at 530, the start region is changed by
    // 30.
    const Region r = DragRegion(dragKind_, startRegion_, at.x() - dragStart_.x(),
                                at.y() - dragStart_.y(), screen_);
    focus_ = DragFocus(dragKind_, r, at);
    if (r != region_) {
        region_ = r;
        notify_(0, FullScreen(), region_);
    }
    // Needed even for an unchanged region, because the magnifier's focus may have moved.
    Redraw();
}

void CRegionWnd::EndDrag() {
    if (adjusting_) {
        // Cleared before the owner is told, so Adjusting is already false in the callback and the
        // Redraw below returns the window to its shaped form. Without a drag, only that Redraw
        // happens.
        adjusting_ = false;
        releaseKeyboard();
        screenshot_ = QImage();
        notify_(2, FullScreen(), region_);
    }
    Redraw();
}

void CRegionWnd::keyPressEvent(QKeyEvent* event) {
    if (!adjusting_) {
        QWidget::keyPressEvent(event);
        return;
    }
    const std::optional<QPoint> p =
        ArrowKeyStep(event->key(), DevicePointerPos(monitors_), screen_);
    // Other keys are swallowed for as long as the drag lasts.
    if (!p)
        return;
    SetDevicePointerPos(*p, monitors_);  // the pointer's motion drives the drag
}

void CRegionWnd::UpdateCursor(const QPoint& at) {
    Qt::CursorShape shape = Qt::SizeAllCursor;
    switch (FrameHitAt(region_, at, zoom_)) {
        case FrameHit::kLeft:
        case FrameHit::kRight:
            shape = Qt::SizeHorCursor;
            break;
        case FrameHit::kTop:
        case FrameHit::kBottom:
            shape = Qt::SizeVerCursor;
            break;
        case FrameHit::kTopLeft:
        case FrameHit::kBottomRight:
            shape = Qt::SizeFDiagCursor;
            break;
        case FrameHit::kTopRight:
        case FrameHit::kBottomLeft:
            shape = Qt::SizeBDiagCursor;
            break;
        case FrameHit::kNone:
            // Same order as for a press: the button counts only where no handle is hit, so the
            // cursor matches what a click would do.
            if (label_ && CloseButtonBox(*label_, zoom_).Contains(at.x(), at.y()))
                shape = Qt::PointingHandCursor;
            break;
    }
    if (cursor().shape() != shape)
        setCursor(shape);
}

}  // namespace orvane
