#include "ui/count_down_wnd.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

#include "toolkit/render_engine.h"
#include "ui/count_down_geometry.h"
#include "ui/tick_count.h"
#include "ui/window_shape.h"

namespace orvane {

namespace {

// A digit loses 8 of its 160 pixels per tick; a late tick skips sizes but does not lengthen the
// countdown.
constexpr int kTickMs = 50;

}  // namespace

CCountDownWnd* CCountDownWnd::Start(int durationMs, int64_t startMs, MonitorFn monitor,
                                    EndFn onEnd) {
    // Drawn from the sharper picture on a scaled screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    QImage digits = CRenderEngine::LoadImageFor(QStringLiteral("count_down.png"),
                                                screen ? screen->devicePixelRatio() : 1.0);
    if (digits.isNull())
        return nullptr;
    auto* window = new CCountDownWnd(std::move(digits), std::min(durationMs, kCountDownLongestMs),
                                     startMs, std::move(monitor), std::move(onEnd));
    window->Tick();
    window->show();
    window->creating_ = false;
    window->timer_.start();
    return window;
}

CCountDownWnd::CCountDownWnd(QImage digits, int durationMs, int64_t startMs, MonitorFn monitor,
                             EndFn onEnd)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint),
      digits_(std::move(digits)),
      durationMs_(durationMs),
      startMs_(startMs),
      monitor_(std::move(monitor)),
      onEnd_(std::move(onEnd)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Orvane Recorder countdown"));
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &CCountDownWnd::Tick);
}

void CCountDownWnd::Tick() {
    const CountDownFrame frame = CountDownFrameAt(TickCountMs() - startMs_, durationMs_);
    if (frame.ended) {
        if (creating_)
            return;
        timer_.stop();
        EndFn onEnd = std::move(onEnd_);
        onEnd_ = nullptr;
        close();  // deletes the window
        if (onEnd)
            onEnd();
        return;
    }
    // A fresh transparent picture each time: nothing of the last, larger digit stays. It has
    // the screen's device pixels, so that the digit is as sharp as its picture.
    const qreal ratio = devicePixelRatioF();
    const int side = int(kCountDownSide * ratio + 0.5);
    frame_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    frame_.setDevicePixelRatio(ratio);
    frame_.fill(Qt::transparent);
    if (frame.size > 0) {
        QPainter painter(&frame_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        CRenderEngine::DrawPicture(
            painter, QRectF(frame.offset, frame.offset, frame.size, frame.size), digits_,
            QRectF(kCountDownSide * frame.cell, 0, kCountDownSide, kCountDownSide));
    }
    const QRect place = CountDownPlace(monitor_ ? monitor_() : QRect());
    if (geometry() != place)
        setGeometry(place);
    // Without a compositor transparent pixels show black: the window takes the digit's
    // outline. An empty mask would mean "no shape", so a vanished digit keeps one pixel.
    const QRegion region(QBitmap::fromImage(frame_.createAlphaMask()));
    SetWindowShape(*this, region.isEmpty() ? QRegion(side / 2, side / 2, 1, 1) : region, ratio);
    update();
}

void CCountDownWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode copies alpha as well, so transparent pixels replace what was there instead of
    // blending with it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, frame_);
}

}  // namespace orvane
