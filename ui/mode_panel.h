// CModePanel: what the three mode panels share: the settings and devices they read, and
// what the record area asks of them for a recording. Until the panels' rows show and change
// these values themselves, the answers come from the stored settings.
#pragma once

#include <vector>

#include "camera/recording_streams.h"
#include "engine/record_mode.h"
#include "toolkit/vertical_layout_ui.h"
#include "ui/recording_devices.h"

namespace orvane {

class SettingsStore;

class CModePanel : public CVerticalLayoutUI {
  public:
    explicit CModePanel(RecordMode mode) : mode_(mode) {}
    // Keeps `store` and `devices` (both outlive the panel) and checks the panel's controls.
    bool Init(SettingsStore& store, const RecordingDevices& devices);
    // The streams a recording in this panel's mode records, with its devices and qualities.
    RecordingStreams StreamSettings() const;
    // True when a speaker or microphone is ticked.
    bool AnyDeviceSelected() const;
    // Closes the panel's pop-up device list, if one is open.
    virtual void ClosePopup() {}

  protected:
    // The names of the controls the panel cannot do without.
    virtual std::vector<const char*> RequiredControls() const = 0;
    const RecordingDevices& Devices() const { return *devices_; }

  private:
    const RecordMode mode_;
    SettingsStore* store_ = nullptr;
    const RecordingDevices* devices_ = nullptr;
};

}  // namespace orvane
