// CLabelUI: a control that shows one line of text (font, colours, align, valign,
// textpadding; the disabled colour when disabled).
#pragma once

#include "toolkit/control_ui.h"

namespace orvane {

class CLabelUI : public CControlUI {
  public:
    CLabelUI();
    QString GetClass() const override { return QStringLiteral("LabelUI"); }
    void SetAttribute(const QString& name, const QString& value) override;

    QMargins GetTextPadding() const { return textPadding_; }
    void SetTextPadding(const QMargins& padding);
    int GetTextFlags() const { return flags_; }
    // Whether the text is shown whole in the control's current size.
    bool TextFits() const;

  protected:
    void PaintText(QPainter& painter) override;
    // Where the text is drawn.
    QRect TextRect() const { return rect().marginsRemoved(textPadding_); }
    // The colour for the current state; buttons and options add theirs.
    virtual QColor TextColor() const;

    int flags_ = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

  private:
    QMargins textPadding_;
};

}  // namespace orvane
