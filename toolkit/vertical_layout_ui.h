// CVerticalLayoutUI: children stacked top to bottom; fixed heights are kept, the others share
// what is left; a child's padding moves it, childpadding separates them.
#pragma once

#include "toolkit/container_ui.h"

namespace orvane {

class CVerticalLayoutUI : public CContainerUI {
  public:
    QString GetClass() const override { return QStringLiteral("VerticalLayoutUI"); }
    void LayoutChildren() override;
};

}  // namespace orvane
