// CCheckBoxUI: an option that toggles on its own (no group unless the skin gives one).
#pragma once

#include "toolkit/option_ui.h"

namespace orvane {

class CCheckBoxUI : public COptionUI {
  public:
    QString GetClass() const override { return QStringLiteral("CheckBoxUI"); }
    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool check, bool notify = true) { Selected(check, notify); }
};

}  // namespace orvane
