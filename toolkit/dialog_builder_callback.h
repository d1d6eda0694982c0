// Asked by the dialog builder for every element name the toolkit does not know: the
// program's own control classes.
#pragma once

#include <QString>

namespace orvane {

class CControlUI;

class IDialogBuilderCallback {
  public:
    virtual ~IDialogBuilderCallback() = default;
    // A new control for `className`, or null when the name is not the program's either.
    virtual CControlUI* CreateControl(const QString& className) = 0;
};

}  // namespace orvane
