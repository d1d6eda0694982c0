// CSettingArea: the settings page of the main window: output folder, frame rate, cursor, the
// four hot keys, start with the system, countdown, what hides while recording, and what the
// close button does. It loads every option when the main window initialises it, stores every
// change at once, and is the one place the rest of the program reads the options from.
// Created by the control factory; reachable process-wide while it exists.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "toolkit/vertical_layout_ui.h"
#include "ui/hot_key_editor.h"

namespace orvane {

class CButtonUI;
class CCheckBoxUI;
class CComboUI;
class CEditUI;
class COptionUI;
class SettingsStore;

// How a change of a hot key in the settings page reaches the desktop.
enum class HotKeyChanges {
    kRegistered,       // the key chosen is registered as it is (or asked for from the desktop)
    kDesktopDialog,    // a change opens the desktop's own shortcut settings, where it is made
    kDesktopSettings,  // only the desktop's settings change the keys; the page cannot
    kUnavailable,      // this desktop offers no global hot keys
};

// Registers global hot keys (the program's hot-key layer, which receives them).
class IHotKeyRegistrar {
  public:
    virtual ~IHotKeyRegistrar() = default;
    // `value`: the virtual-key code in bits 24-31, Alt 1, Ctrl 2, Shift 4 in bits 0-2. False
    // when another program holds the key.
    virtual bool RegisterHotKey(uint32_t id, uint32_t value) = 0;
    virtual void UnregisterHotKey(uint32_t id) = 0;
    // The key the desktop gave the action, as the desktop words it ("Ctrl+Alt+F7"; empty: none),
    // where the desktop decides the keys; nothing where the key registered is the key chosen.
    virtual std::optional<QString> DesktopKey(uint32_t id) const = 0;
    virtual HotKeyChanges Changes() const = 0;
};

// What the settings page needs of the program around it.
struct SettingAreaHost {
    // The title bar's close button, whose tooltip says what it does.
    CControlUI* closeButton = nullptr;
    // None: no hot keys are registered.
    IHotKeyRegistrar* hotKeys = nullptr;
    // Start with the system: whether this copy of the program starts at log-in, and
    // switching it on or off (false when that failed). None: the box does nothing.
    std::function<bool()> startsWithSystem;
    std::function<bool(bool on)> setStartWithSystem;
    // Asks the user for a folder, starting at `current`; empty when cancelled. None: a
    // folder dialog of our own.
    std::function<QString(const QString& current)> chooseFolder;
};

class CSettingArea : public CVerticalLayoutUI {
  public:
    explicit CSettingArea(SettingsStore& store);
    ~CSettingArea() override;
    static CSettingArea* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("SettingAreaUI"); }

    // False when a control is missing or the default output folder cannot be made.
    bool Init(SettingAreaHost host);
    // The option `close_to_hide` is selected: the close button only hides the window.
    bool CloseToHide() const;
    // The folder new recordings go to.
    QString OutputDir() const;
    // Seconds of countdown before a recording: 0 when the countdown is off, else 1 to 5.
    int CountDownSeconds() const;
    // No floating bar while recording (record_hide_wnd).
    bool HideFloatWhileRecording() const;
    // The region frame hidden while a desktop recording runs (hide_desk_area_wnd).
    bool HideRegionWhileRecording() const;
    // "热键: Ctrl+Alt+Shift+F10" for the hot key of action 0-3 (start/stop, pause/continue,
    // select region, show/hide), empty when it is not registered or has no usable key; where
    // the desktop decides the keys, the key it gave.
    QString HotKeyText(int action) const { return hotKeyEditor_.Text(action); }
    // The hot keys changed outside the page (the desktop gave other keys, or stopped giving
    // any): the page and the buttons' tooltips show them anew.
    void HotKeysChanged();
    // The browse button's work: ask for a folder and use it.
    void ChooseOutputDir();

  private:
    bool FindControls();
    bool LoadOutputDir();
    void LoadOptions();
    void AttachHandlers();
    void OnOptionChanged(CControlUI* sender);
    void UseOutputDir(const QString& folder);
    void UpdateCloseTooltip();
    void UpdateCountDownCombo();

    inline static CSettingArea* instance_ = nullptr;
    SettingsStore& store_;
    SettingAreaHost host_;
    CEditUI* outputDir_ = nullptr;
    CButtonUI* browse_ = nullptr;
    CComboUI* frames_ = nullptr;
    CCheckBoxUI* recordMouse_ = nullptr;
    CCheckBoxUI* constantFrameRate_ = nullptr;
    CCheckBoxUI* bootStart_ = nullptr;
    CCheckBoxUI* startBeginRecord_ = nullptr;
    CCheckBoxUI* countDown_ = nullptr;
    CComboUI* countDownVal_ = nullptr;
    CCheckBoxUI* recordHideWnd_ = nullptr;
    CCheckBoxUI* hideDeskAreaWnd_ = nullptr;
    CCheckBoxUI* separateTracks_ = nullptr;  // separate_sound_tracks
    COptionUI* closeToExit_ = nullptr;
    COptionUI* closeToHide_ = nullptr;
    HotKeyEditor hotKeyEditor_;
};

}  // namespace orvane
