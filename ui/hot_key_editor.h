// HotKeyEditor: the hot-key part of the settings page. Four actions (start/stop, pause/continue,
// select region, show/hide the main window), each with a stored key and modifiers; the user
// picks an action, then its modifiers and its key from a list that leaves out keys another
// action uses. Every change is registered with the desktop at once (a key another program
// holds stays unregistered and the key list gets a red border) and stored.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace orvane {

class CCheckBoxUI;
class CComboUI;
class CControlUI;
class COptionUI;
class IHotKeyRegistrar;
class SettingsStore;

class HotKeyEditor {
  public:
    static constexpr int kActions = 4;

    // Finds the editor's controls under `page`; false when one is missing.
    bool Find(CControlUI* page);
    // Reads the four stored keys, registers them through `hotKeys` and shows the first
    // action. Without `hotKeys` (a desktop that offers no global keys) nothing is registered
    // and the keys cannot be edited; the page says that hot keys are not available.
    void Load(SettingsStore& store, IHotKeyRegistrar* hotKeys);
    // From now on the user's changes are registered and stored; `changed` runs after every
    // change of a key, with the action.
    void Attach(std::function<void(int action)> changed);
    // "热键: Ctrl+F7" for a registered action; empty otherwise.
    QString Text(int action) const;

  private:
    struct Slot {
        uint32_t value = 0;
        bool registered = false;
    };

    void ShowAction(int action);
    void OnEdit(CControlUI* sender);
    int SelectedAction() const;
    void ShowRegistration(int action);

    SettingsStore* store_ = nullptr;
    IHotKeyRegistrar* hotKeys_ = nullptr;
    std::array<COptionUI*, kActions> actions_{};
    CCheckBoxUI* ctrl_ = nullptr;
    CCheckBoxUI* shift_ = nullptr;
    CCheckBoxUI* alt_ = nullptr;
    CComboUI* keys_ = nullptr;
    CControlUI* unavailable_ = nullptr;  // the line that says so
    std::array<Slot, kActions> slots_{};
    bool attached_ = false;
    std::function<void(int)> changed_;
};

}  // namespace orvane
