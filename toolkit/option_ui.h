// COptionUI: a button with a selected state. Options of one `group` (per window) select
// one at a time; every option whose state changes sends "selectchanged", the ones the
// group deselects first, then the one selected.
#pragma once

#include "toolkit/button_ui.h"

namespace orvane {

class COptionUI : public CButtonUI {
  public:
    ~COptionUI() override;
    QString GetClass() const override { return QStringLiteral("OptionUI"); }
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetAttribute(const QString& name, const QString& value) override;

    QString GetGroup() const { return group_; }
    void SetGroup(const QString& group);
    bool IsSelected() const { return selected_; }
    void Selected(bool selected, bool notify = true);
    bool Activate() override;

  protected:
    // `selectedbkcolor` behind a selected option.
    void PaintBkColor(QPainter& painter) override;
    void PaintStatusImage(QPainter& painter) override;
    QColor TextColor() const override;

  private:
    QString group_;
    bool selected_ = false;
};

}  // namespace orvane
