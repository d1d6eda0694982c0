// CShellExeBtn: a button that opens its user data (a file, folder or address) with the
// desktop's default program when clicked.
#pragma once

#include "toolkit/button_ui.h"

namespace orvane {

class CShellExeBtn : public CButtonUI {
  public:
    QString GetClass() const override { return QStringLiteral("ShellExeBtnUI"); }
    bool Activate() override;
};

}  // namespace orvane
