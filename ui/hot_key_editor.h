// HotKeyEditor: the hot-key part of the settings page. Four actions (start/stop, pause/continue,
// select region, show/hide the main window), each with a stored key and modifiers; the user
// picks an action, then its modifiers and its key from a list that leaves out keys another
// action uses. Every change is registered with the desktop at once (a key another program
// holds stays unregistered and the key list gets a red border) and stored. Where the desktop
// decides the keys (the global-shortcuts portal), the page shows the key it gave each action,
// and says when the desktop's own settings are where keys change.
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
enum class HotKeyChanges;
class SettingsStore;

class HotKeyEditor {
  public:
    static constexpr int kActions = 4;

    // Finds the editor's controls under `page`; false when one is missing.
    bool Find(CControlUI* page);
    // Reads the four stored keys, registers them through `hotKeys` and shows the first
    // action. Without `hotKeys`, or where it has none (a desktop that offers no global keys),
    // nothing is registered and the keys cannot be edited; the page says that hot keys are not
    // available.
    void Load(SettingsStore& store, IHotKeyRegistrar* hotKeys);
    // Shows again what the registrar says: the desktop's keys, and how keys change.
    void Refresh();
    // From now on the user's changes are registered and stored; `changed` runs after every
    // change of a key, with the action.
    void Attach(std::function<void(int action)> changed);
    // "热键: Ctrl+F7" for a registered action, or the key the desktop gave it; empty otherwise.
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
    void ShowDesktopKey(int action);
    // The notice line and whether the keys can be edited, as the registrar's changes go;
    // `afterEdit`: a change was just handed to the desktop.
    void ShowChanges(bool afterEdit);
    HotKeyChanges Changes() const;
    SettingsStore* store_ = nullptr;
    IHotKeyRegistrar* hotKeys_ = nullptr;
    std::array<COptionUI*, kActions> actions_{};
    CCheckBoxUI* ctrl_ = nullptr;
    CCheckBoxUI* shift_ = nullptr;
    CCheckBoxUI* alt_ = nullptr;
    CComboUI* keys_ = nullptr;
    CControlUI* noticeLine_ = nullptr;  // says why keys cannot be edited here, or where they are
    CControlUI* notice_ = nullptr;
    CControlUI* desktopKey_ = nullptr;  // the key the desktop gave the action shown
    std::array<Slot, kActions> slots_{};
    bool attached_ = false;
    std::function<void(int)> changed_;
};

}  // namespace orvane
