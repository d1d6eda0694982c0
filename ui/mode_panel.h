// CModePanel: what the three mode panels share: the quality sliders with their numbers, one
// row per sound device (speakers, then microphones) with its tick box, icon, volume slider
// and number, the list buttons that open the rows beyond the first in a pop-up list, and the
// settings behind all of these. Every change is stored at once; a recording reads the rows
// as they stand when it is prepared.
//
// The rows are built once: row 1 of each kind is the panel's own controls, further rows are
// built from "audio_list_item.xml" and belong to the panel; the pop-up list only borrows them
// while it is open.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "camera/recording_streams.h"
#include "engine/record_mode.h"
#include "settings/settings_table.h"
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
    // Closes the pop-up list; the rows it showed return to the panel.
    void ClosePopup();
    // While recording the qualities, the tick boxes (and in camera mode the camera choice)
    // cannot change; the volume sliders can.
    virtual void SetRecordingLock(bool recording);
    // Hiding closes the pop-up list (its rows go back to the panel); the video panels make
    // and remove their camera windows too.
    void SetVisible(bool visible) override;

    // For tests: a sound row's tick box and volume slider (null when there is no such row),
    // and the open pop-up list (null when none is open).
    CCheckBoxUI* SoundRowCheck(AudioFlow kind, int index) const;
    CSliderUI* SoundRowVolume(AudioFlow kind, int index) const;
    CPopListWnd* Popup() const { return popup_.get(); }

  protected:
    struct SoundRow {
        AudioFlow kind = AudioFlow::Render;
        int index = 0;
        CCheckBoxUI* check = nullptr;
        CButtonUI* icon = nullptr;
        CSliderUI* volume = nullptr;
        CEditUI* volumeText = nullptr;
        // Rows 2 and later: the row's own layout; null for row 1.
        CControlUI* rowLayout = nullptr;
        const AudioEndpoint* device = nullptr;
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
    // Keeps a control built for the panel that no container owns (it may be in none).
    void Own(CControlUI* control);
    // The next recording's start button follows the panel's selection while idle.
    void UpdateStartButton() const;

  private:
    struct Quality {
        CSliderUI* slider = nullptr;
        CEditUI* value = nullptr;
        DwordRule rule;
    };

    bool InitQuality(const char* slider, const char* value, const DwordRule& rule);
    bool InitSoundRows(AudioFlow kind, const std::vector<AudioEndpoint>& devices);
    void OnRowTick(SoundRow& row);
    void OnRowVolume(SoundRow& row);
    DwordRule SelRule(const SoundRow& row) const;
    DwordRule VolRule(const SoundRow& row) const;
    const SoundRow* Row(AudioFlow kind, int index) const;

    const RecordMode mode_;
    SettingsStore* store_ = nullptr;
    const RecordingDevices* devices_ = nullptr;
    IDialogBuilderCallback* factory_ = nullptr;
    std::vector<Quality> qualities_;
    // Stable addresses: the rows' handlers keep pointers to them.
    std::vector<std::unique_ptr<SoundRow>> speakers_;
    std::vector<std::unique_ptr<SoundRow>> microphones_;
    std::vector<std::unique_ptr<CControlUI>> owned_;
    std::unique_ptr<CPopListWnd> popup_;
};

}  // namespace orvane
