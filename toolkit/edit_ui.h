// CEditUI: a one-line text field (a QLineEdit inside the control), `readonly` on request.
// Sends "textchanged" when the user edits it.
#pragma once

#include "toolkit/label_ui.h"

class QLineEdit;

namespace orvane {

class CEditUI : public CLabelUI {
  public:
    CEditUI();
    QString GetClass() const override { return QStringLiteral("EditUI"); }
    void SetAttribute(const QString& name, const QString& value) override;
    void SetText(const QString& text) override;
    void SetEnabled(bool enabled) override;
    bool IsReadOnly() const;
    void SetReadOnly(bool readOnly);
    QLineEdit* LineEdit() const { return edit_; }

  protected:
    void PaintText(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void UpdateLook();
    QLineEdit* edit_;
};

}  // namespace orvane
