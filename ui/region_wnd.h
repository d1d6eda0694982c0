// CRegionWnd: the always-on-top frame around the rectangle a desktop recording captures, and
// the owner of that rectangle (the region). Before a recording the user moves it (pressing
// anywhere on the frame or its label) and resizes it (the handle zones of the ring: corners
// and the middle of each side); during a drag the screen is frozen under a full-screen
// picture and a magnifier shows the dragged corner or edge. A label beside the region gives
// its size and edges and carries a close button that hides the frame. While recording the
// frame is a thin line just outside the region that lets every click through, so it is never
// in the recorded picture and never in the way.
//
// It tells its owner: 0 the region changed, 1 a move or resize begins, 2 it ended; each with
// whether the region is the full screen. UI thread only.
//
// Without a compositor X shows no translucency: the window takes the shape of what it draws.
// The handle zones must catch the pointer, and X only delivers input inside the window's
// shape, so while adjustable the zones are part of the drawing (dark grey).
//
// The region, the frame's drawing and its shape are in the X screen's device pixels, so that
// at any scale factor the thin line lies just outside the recorded pixels; only the window's
// place and the pointer's positions go through Qt's logical coordinates.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/device_pointer.h"
#include "ui/region_geometry.h"
#include "ui/scale_geometry.h"

namespace orvane {

class CRegionWnd : public QWidget {
  public:
    using NotifyFn = std::function<void(int event, bool fullScreen, const Region& region)>;

    explicit CRegionWnd(NotifyFn notify);
    ~CRegionWnd() override;

    // Sets the first region (clamped) and draws the frame, adjustable and not yet shown.
    void Create(const Region& initial);
    // Clamps the region to the screen (at least 100 × 100); tells the owner when it changed.
    void SetRegion(const Region& region);
    Region GetRegion() const { return region_; }
    // Whether the region is what "full screen" records: the chosen monitor (see
    // SetFullScreenRegion), else the whole screen.
    bool FullScreen() const {
        return fullRegion_ ? region_ == *fullRegion_ : IsFullScreen(region_, screen_);
    }
    // The region "full screen" stands for: the monitor it records.
    void SetFullScreenRegion(const Region& full) { fullRegion_ = full; }
    // Thin and click-through while recording, adjustable otherwise.
    void SetRecording(bool recording);
    bool Recording() const { return recording_; }
    bool Adjusting() const { return adjusting_; }
    // Shows the frame above other windows.
    void ShowOnTop();
    void Redraw();

    // For tests: the label box and its close button on the screen, if there is a label.
    std::optional<Box> LabelBox() const { return label_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    void BeginDrag(FrameHit hit, const QPoint& at);
    void EndDrag();
    void UpdateCursor(const QPoint& at);
    QPoint DeviceAt(const QMouseEvent& event) const;
    // A press, motion or release of the pointer, from the X server or from Qt.
    void OnPointer(const DevicePointerEvent& event);
    void OnMotion(const QPoint& at);

    NotifyFn notify_;
    QSize screen_;  // every monitor, from the screen's origin, in device pixels
    std::vector<ScaledMonitor> monitors_;
    WindowPlace place_;
    double scale_ = 1;
    int zoom_ = 1;  // the frame's ring, label and magnifier grow with the scale
    std::optional<Region> fullRegion_;
    Region region_ = kNoRegion;
    int thickness_ = 6;  // at 100 %
    bool recording_ = false;
    bool adjusting_ = false;
    FrameHit dragKind_ = FrameHit::kNone;
    QPoint dragStart_;
    QPoint focus_;
    Region startRegion_;
    std::optional<Box> label_;
    std::optional<Box> magnifier_;
    QImage screenshot_;  // only during a drag
    QImage picture_;     // what the window shows
};

}  // namespace orvane
