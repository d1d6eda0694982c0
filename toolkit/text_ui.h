// CTextUI: a label whose text wraps over several lines.
#pragma once

#include "toolkit/label_ui.h"

namespace orvane {

class CTextUI : public CLabelUI {
  public:
    CTextUI();
    QString GetClass() const override { return QStringLiteral("TextUI"); }
};

}  // namespace orvane
