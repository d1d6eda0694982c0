// CSliderUI: a horizontal slider (min, max, value). bkimage is the track, foreimage the
// filled part up to the thumb, thumbimage / thumbhotimage / thumbpushedimage the thumb of
// `thumbsize`. Dragging or clicking sets the value; "valuechanged" follows every change the
// user makes.
#pragma once

#include <QSize>

#include "toolkit/control_ui.h"

namespace orvane {

class CSliderUI : public CControlUI {
  public:
    QString GetClass() const override { return QStringLiteral("SliderUI"); }
    void SetAttribute(const QString& name, const QString& value) override;

    int GetMinValue() const { return min_; }
    int GetMaxValue() const { return max_; }
    int GetValue() const { return value_; }
    void SetMinValue(int value);
    void SetMaxValue(int value);
    // Clamped to [min, max]; no notification (the program sets it).
    void SetValue(int value);
    QRect GetThumbRect() const;

  protected:
    void PaintStatusImage(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    int ValueAt(int x) const;
    void SetByUser(int value);

    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    int step_ = 1;
    QSize thumb_{10, 10};
};

}  // namespace orvane
