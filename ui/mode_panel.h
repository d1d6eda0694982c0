// CModePanel: what the three mode panels share: the quality sliders with their numbers, one
// row per sound device (speakers, then microphones) with its tick box, icon, volume slider
// and number, the list buttons that open the rows beyond the first in a pop-up list, and the
// settings behind all of these. Every change is stored at once; a recording reads the rows
// as they stand when it is prepared.
//
// The rows follow the sound server's devices (SoundDevicesChanged): row 1 of each kind is the
// panel's own controls, further rows are built from "audio_list_item.xml" as devices come and
// belong to the panel; the pop-up list only borrows them while it is open. A row shows again
// only when its device or its values changed. Ticks and volumes follow the devices
// (settings/sound_rows.h).
#pragma once

#include <QColor>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "camera/recording_streams.h"
#include "engine/record_mode.h"
#include "settings/settings_table.h"
#include "settings/sound_rows.h"
#include "toolkit/vertical_layout_ui.h"
#include "ui/recording_devices.h"

namespace orvane {

class CButtonUI;
class CCheckBoxUI;
class CEditUI;
class CPopListWnd;
class CSliderUI;
class IDialogBuilderCallback;
class SettingsStore;

class CModePanel : public CVerticalLayoutUI {
  public:
    explicit CModePanel(RecordMode mode);
    ~CModePanel() override;

    // Builds the rows for `devices` and shows the stored values. `store` and `devices`
    // outlive the panel; `factory` makes the program's own controls of the row layouts.
    // False when a control is missing from the skin.
    bool Init(SettingsStore& store, const RecordingDevices& devices,
              IDialogBuilderCallback* factory);
    // The streams a recording in this panel's mode records: the ticked rows with their
    // volumes, the qualities, and what the settings hold for the rest.
    virtual RecordingStreams StreamSettings() const;
    // True when a speaker or microphone is ticked.
    bool AnyDeviceSelected() const;
    // The first ticked device that is not connected, if any: a recording cannot start then.
    std::optional<SoundDeviceRow> TickedDeviceGone(AudioFlow* kind = nullptr) const;
    // The devices' list (Init's `devices`) changed: the rows follow.
    void SoundDevicesChanged();
    // Closes the pop-up list; the rows it showed return to the panel.
    void ClosePopup();
    // While recording the qualities, the tick boxes (and in camera mode the camera choice)
    // cannot change; the volume sliders can.
    virtual void SetRecordingLock(bool recording);
    // Hiding closes the pop-up list (its rows go back to the panel); the video panels make
    // and remove their camera windows too.
    void SetVisible(bool visible) override;

    // For tests: the number of sound rows with a device, a row's tick box and volume slider
    // (null when there is no such row), and the open pop-up list (null when none is open).
    int SoundRowCount(AudioFlow kind) const;
    int SoundRowIndex(AudioFlow kind, const std::string& deviceId) const;  // -1: no such row
    CCheckBoxUI* SoundRowCheck(AudioFlow kind, int index) const;
    CSliderUI* SoundRowVolume(AudioFlow kind, int index) const;
    CPopListWnd* Popup() const { return popup_.get(); }

  protected:
    struct SoundRow {
        AudioFlow kind = AudioFlow::Render;
        int index = 0;  // position in its list
        CCheckBoxUI* check = nullptr;
        CButtonUI* icon = nullptr;
        CSliderUI* volume = nullptr;
        CEditUI* volumeText = nullptr;
        // Rows 2 and later: the row's own layout; null for row 1.
        CControlUI* rowLayout = nullptr;
        // What it shows; nothing while row 1 has no device.
        std::optional<SoundDeviceRow> shown;
        // Its device's tag in a recording (AudioDeviceRequest::row).
        int tag = 0;
        bool handled = false;  // its controls' handlers are connected
    };

    RecordMode Mode() const { return mode_; }
    SettingsStore& Store() const { return *store_; }
    const RecordingDevices& Devices() const { return *devices_; }
    IDialogBuilderCallback* Factory() const { return factory_; }
    CControlUI* Find(const char* name) const;
    // The camera rows of the video panels; the audio panel has none.
    virtual bool InitCameras() { return true; }
    // A sound row's tick changed (by the user or at Init).
    virtual void OnSoundRowTicked() {}
    // A sound row's volume slider moved.
    virtual void OnVolumeChanged(const SoundRow& /*row*/, int /*volume*/) {}
    // Opens the pop-up list under `anchor` with `rows` (the panel's own controls).
    void OpenPopup(CButtonUI* anchor, const std::vector<CControlUI*>& rows,
                   const QString& attributes, int extraWidth, int extraHeight);
    // Keeps a control built for the panel that no container owns (it may be in none), and
    // deletes one kept so.
    void Own(CControlUI* control);
    void Disown(CControlUI* control);
    // The next recording's start button follows the panel's selection while idle.
    void UpdateStartButton() const;

  private:
    struct Quality {
        CSliderUI* slider = nullptr;
        CEditUI* value = nullptr;
        DwordRule rule;
    };

    // One kind's rows: the devices' list with the stored choices, and the controls showing it.
    struct SoundRows {
        AudioFlow kind = AudioFlow::Render;
        std::unique_ptr<SoundRowList> list;
        // Row 1 always (the panel's own controls), with or without a device. Stable
        // addresses: the rows' handlers keep pointers to them.
        std::vector<std::unique_ptr<SoundRow>> rows;
        CButtonUI* listButton = nullptr;
        // Recording tags by device, numbered as devices first appear.
        std::map<std::string, int> tags;
    };

    bool InitQuality(const char* slider, const char* value, const DwordRule& rule);
    bool InitSoundRows(SoundRows& kind);
    SoundRow* AddSoundRow(SoundRows& kind);
    void ShowSoundRows(SoundRows& kind);
    void ShowSoundRow(SoundRows& kind, SoundRow& row, const SoundDeviceRow& device);
    void ShowNoDevice(SoundRow& row);
    void OpenSoundPopup(SoundRows& kind);
    void OnRowTick(SoundRow& row);
    void OnRowVolume(SoundRow& row);
    SoundRows& RowsOf(AudioFlow kind) { return kind == AudioFlow::Render ? speakers_ : microphones_; }
    const SoundRows& RowsOf(AudioFlow kind) const {
        return kind == AudioFlow::Render ? speakers_ : microphones_;
    }
    const SoundRow* Row(AudioFlow kind, int index) const;

    const RecordMode mode_;
    SettingsStore* store_ = nullptr;
    const RecordingDevices* devices_ = nullptr;
    IDialogBuilderCallback* factory_ = nullptr;
    std::vector<Quality> qualities_;
    SoundRows speakers_;
    SoundRows microphones_;
    bool recordingLock_ = false;
    // The tick boxes' text colour of the skin.
    QColor normalText_;
    std::vector<std::unique_ptr<CControlUI>> owned_;
    std::unique_ptr<CPopListWnd> popup_;
    // The kind whose extra rows the open pop-up list shows, if it shows sound rows.
    std::optional<AudioFlow> soundPopup_;
};

}  // namespace orvane
