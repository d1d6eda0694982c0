// CSettingArea: the settings page of the main window. Created by the control factory;
// reachable process-wide while it exists, and the one place the rest of the program reads
// the options from. It registers the four hot keys. For now its controls set what the main
// window's close button does; the other options are read from the stored settings until the
// page's own controls show them.
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/vertical_layout_ui.h"

namespace orvane {

class COptionUI;
class SettingsStore;

// Registers global hot keys (the main window, which receives them).
class IHotKeyRegistrar {
  public:
    virtual ~IHotKeyRegistrar() = default;
    // `value`: the virtual-key code in bits 24-31, Alt 1, Ctrl 2, Shift 4 in bits 0-2. False
    // when another program holds the key.
    virtual bool RegisterHotKey(uint32_t id, uint32_t value) = 0;
};

class CSettingArea : public CVerticalLayoutUI {
  public:
    explicit CSettingArea(SettingsStore& store);
    ~CSettingArea() override;
    static CSettingArea* Instance() { return instance_; }
    QString GetClass() const override { return QStringLiteral("SettingAreaUI"); }

    // `closeButton` is the title bar's close button, whose tooltip says what it does; the
    // hot keys are registered through `hotKeys` (none: no hot keys).
    bool Init(CControlUI* closeButton, IHotKeyRegistrar* hotKeys = nullptr);
    // The option `close_to_hide` is selected: the close button only hides the window.
    bool CloseToHide() const;
    // The folder new recordings go to (the `output_dir` field).
    QString OutputDir() const;
    // Seconds of countdown before a recording: 0 when the countdown is off, else 1 to 5.
    int CountDownSeconds() const;
    // No floating bar while recording (record_hide_wnd).
    bool HideFloatWhileRecording() const;
    // The region frame hidden while a desktop recording runs (hide_desk_area_wnd).
    bool HideRegionWhileRecording() const;
    // "热键: Ctrl+Alt+Shift+F10" for the hot key of action 0-3 (start/stop, pause/continue,
    // select region, show/hide), empty when it is not registered or has no usable key.
    QString HotKeyText(int action) const;

  private:
    struct HotKeySlot {
        uint32_t value = 0;
        bool registered = false;
    };

    void UpdateCloseTooltip();
    void RegisterHotKeys(IHotKeyRegistrar& hotKeys);

    inline static CSettingArea* instance_ = nullptr;
    SettingsStore& store_;
    COptionUI* closeToExit_ = nullptr;
    COptionUI* closeToHide_ = nullptr;
    CControlUI* closeButton_ = nullptr;
    std::array<HotKeySlot, 4> hotKeys_{};
};

}  // namespace orvane
