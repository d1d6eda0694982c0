// CHorizontalLayoutUI: children side by side, left to right; fixed widths are kept, the
// others share what is left.
#pragma once

#include "toolkit/container_ui.h"

namespace orvane {

class CHorizontalLayoutUI : public CContainerUI {
  public:
    QString GetClass() const override { return QStringLiteral("HorizontalLayoutUI"); }
    void LayoutChildren() override;
};

}  // namespace orvane
