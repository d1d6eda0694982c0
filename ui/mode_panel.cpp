#include "ui/mode_panel.h"

#include "settings/settings_table.h"
#include "toolkit/paint_manager_ui.h"
#include "ui/panel_settings.h"

namespace orvane {

bool CModePanel::Init(SettingsStore& store, const RecordingDevices& devices) {
    store_ = &store;
    devices_ = &devices;
    for (const char* name : RequiredControls()) {
        if (CPaintManagerUI::FindSubControlByName(this, QString::fromUtf8(name)) == nullptr)
            return false;
    }
    return true;
}

RecordingStreams CModePanel::StreamSettings() const {
    return StoredPanelSettings(*store_, mode_, *devices_);
}

bool CModePanel::AnyDeviceSelected() const {
    if (store_ == nullptr)
        return false;
    for (int i = 0; i < int(devices_->speakers.size()); ++i)
        if (ReadSetting(*store_, settings::SpeakerSel(mode_, i)) != 0)
            return true;
    for (int i = 0; i < int(devices_->microphones.size()); ++i)
        if (ReadSetting(*store_, settings::MicSel(mode_, i)) != 0)
            return true;
    return false;
}

}  // namespace orvane
