// CFloatWnd: the small always-on-top bar that stands in for the hidden main window while a
// recording runs: pause/continue, stop, the recorded time, a button that brings the main
// window back and one that turns auto-hide on and off. With auto-hide on it slides off the
// nearer screen edge after 4 s without the pointer, leaving an 8-pixel strip, and slides back
// when the pointer touches the strip. Its buttons act through its host (the record area).
//
// Threads: UI thread only. Slides are timed animations on the UI thread; a new slide
// replaces the running one.
#pragma once

#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>

#include "toolkit/notify.h"
#include "toolkit/window_wnd.h"
#include "ui/float_wnd_host.h"

namespace orvane {

class CButtonUI;
class CLCDDigit;
class IDialogBuilderCallback;
struct TDrawInfo;

class CFloatWnd : public CWindowWnd, public INotifyUI {
  public:
    CFloatWnd(IFloatWndHost& host, IDialogBuilderCallback* factory);
    ~CFloatWnd() override;

    // The work area of the monitor being recorded, where the bar starts and which its drags
    // keep to; set before Create. Without it, the primary monitor's.
    void SetWorkArea(const QRect& area) { workArea_ = area; }

    // Builds the bar from FloatWnd.xml and places it at the bottom right of the work area,
    // not yet shown. False when the layout or one of its controls is missing.
    bool Create();
    // The host's state changed (the recording really started, paused or continued): the
    // buttons take input, the pause button shows what it will do, the clock runs or stops.
    void SyncState();
    // The buttons' tooltips name the current hot keys.
    void UpdateHotKeyTips();
    // A start counts down until `endMs` (TickCountMs()): with auto-hide on the bar slides to
    // the nearer screen edge so that it arrives about then.
    void StartCountDownSlide(int64_t endMs);
    // With auto-hide on, puts the bar at the nearer screen edge at once.
    void ParkAtEdge();
    // The bar starts as if already at the edge: no hide slide before the pointer touched it.
    void SetHidden(bool hidden) { hidden_ = hidden; }
    void SetLastActivity(int64_t ms) { lastActivityMs_ = ms; }

    void Notify(TNotifyUI& msg) override;

  protected:
    HitTest HitTestAt(const QPoint& point) const override;
    QPoint DragTarget(const QPoint& wanted) const override;

  private:
    struct Slide {
        int fromLeft = 0, toLeft = 0;
        double pxPerMs = 1;
        int64_t beginMs = 0;  // it does not move before this
        bool endsCountDown = false;
    };

    void Tick();
    void UpdateClock();
    void StartSlide(const Slide& slide);
    void StepSlide();
    void SetButtonImages(const char* file);
    QRect WorkArea() const;

    QRect workArea_;

    IFloatWndHost& host_;
    IDialogBuilderCallback* factory_;
    std::shared_ptr<const TDrawInfo> digitImage_;
    CButtonUI* pauseContinue_ = nullptr;
    CButtonUI* stop_ = nullptr;
    CButtonUI* showMain_ = nullptr;
    CButtonUI* autoHide_ = nullptr;
    std::array<CLCDDigit*, 6> digits_{};
    int lastState_ = 0;
    int64_t clockTickMs_ = 0;
    uint64_t elapsedMs_ = 0;
    int64_t lastActivityMs_ = 0;
    bool hidden_ = false;
    QTimer timer_;
    QTimer slideTimer_;
    Slide slide_;
};

}  // namespace orvane
