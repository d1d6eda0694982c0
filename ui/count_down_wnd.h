// CCountDownWnd: the seconds before a recording begins, as a large digit in the middle of the
// recorded monitor that shrinks to nothing during each second. Always on top, click-through, no
// taskbar entry. When the time is up it calls its end function once and deletes itself; it cannot
// be cancelled. UI thread only.
#pragma once

#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace orvane {

class CCountDownWnd : public QWidget {
  public:
    using EndFn = std::function<void()>;
    using MonitorFn = std::function<QRect()>;

    // Shows a countdown of `durationMs` (at most five seconds) that began at `startMs`
    // (TickCountMs()), centred on the monitor `monitor` gives at each redraw. Null, with
    // nothing shown and `onEnd` never called, when the digit picture is missing.
    static CCountDownWnd* Start(int durationMs, int64_t startMs, MonitorFn monitor, EndFn onEnd);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CCountDownWnd(QImage digits, int durationMs, int64_t startMs, MonitorFn monitor, EndFn onEnd);
    // Redraws for now; at the end calls the end function and deletes the window.
    void Tick();

    const QImage digits_;
    const int durationMs_;
    const int64_t startMs_;
    MonitorFn monitor_;
    EndFn onEnd_;
    QImage frame_;
    QTimer timer_;
    // Set until the window has been shown: redraws in between never end the countdown.
    bool creating_ = true;
};

}  // namespace orvane
