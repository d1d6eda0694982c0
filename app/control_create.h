// CControlCreate: makes the program's own control classes that the skins name
// ("RecordArea", "SliderEx" ...) for the dialog builder; other names are the toolkit's.
#pragma once

#include "toolkit/dialog_builder_callback.h"

namespace orvane {

class SettingsStore;

class CControlCreate : public IDialogBuilderCallback {
  public:
    // The record area and the settings page read their stored values from `store`.
    explicit CControlCreate(SettingsStore& store) : store_(store) {}
    // Names are compared exactly; null for a name that is not ours.
    CControlUI* CreateControl(const QString& className) override;

  private:
    SettingsStore& store_;
};

}  // namespace orvane
