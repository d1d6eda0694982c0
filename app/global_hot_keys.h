// GlobalHotKeys: the program's four global hot keys, whichever way the desktop delivers them.
// On X11, key grabs on the root window. On a Wayland desktop, the desktop's global-shortcuts
// portal: the four actions are bound in one session with stable ids, the settings page's texts
// as descriptions and the stored keys as wishes; the desktop decides the keys and says which
// each action got. A Wayland desktop without that portal has no global hot keys (the floating
// bar and the tray icon control the recording). The main window gets the action pressed; the
// settings page registers keys through this and shows what the desktop made of them.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/x11_hot_keys.h"
#include "ui/setting_area.h"

class QSocketNotifier;

namespace orvane {

class GlobalShortcutsPortal;
struct ShortcutsEvent;

class GlobalHotKeys : public QObject, public IHotKeyRegistrar {
  public:
    static constexpr int kActions = 4;
    // The actions' ids at the portal: stable, so that the desktop keeps the user's keys.
    static constexpr std::array<const char*, kActions> kPortalIds = {"start-stop", "pause-continue",
                                                                     "select-region", "show-hide"};

    // `pressed`: a hot key's id (settings::kHotKeyStartStop..kHotKeyShowHide) when its key is
    // pressed; `changed`: the keys the desktop gave changed, or hot keys stopped working.
    GlobalHotKeys(std::function<void(uint32_t id)> pressed, std::function<void()> changed);
    ~GlobalHotKeys() override;

    // Chooses the mechanism for this session; on the portal, binds the four actions with the
    // keys stored (`stored`, in id order) at once.
    void Start(const std::array<uint32_t, kActions>& stored);

    bool RegisterHotKey(uint32_t id, uint32_t value) override;
    void UnregisterHotKey(uint32_t id) override;
    std::optional<QString> DesktopKey(uint32_t id) const override;
    HotKeyChanges Changes() const override;
    bool IsRegistered(uint32_t id) const;

  private:
    enum class Mechanism { kNone, kX11, kPortal, kUnavailable };
    struct Slot {
        uint32_t value = 0;  // the key chosen
        uint32_t asked = 0;  // the key last asked of the desktop (portal)
        bool registered = false;
        std::optional<QString> desktopKey;  // what the desktop gave (portal)
    };

    void StartX11();
    bool StartPortal(const std::array<uint32_t, kActions>& stored);
    void ReadX11();
    void ReadPortal();
    void OnPortalEvent(const ShortcutsEvent& event);
    // One bind of the four actions for any number of changes made in one go.
    void ScheduleBind();
    void Bind();
    void PortalGone(const std::string& why);
    Slot* SlotOf(uint32_t id);
    const Slot* SlotOf(uint32_t id) const;

    std::function<void(uint32_t)> pressed_;
    std::function<void()> changed_;
    Mechanism mechanism_ = Mechanism::kNone;
    std::array<Slot, kActions> slots_{};
    X11HotKeys x11_;
    std::unique_ptr<GlobalShortcutsPortal> portal_;
    QSocketNotifier* notifier_ = nullptr;
    bool bindScheduled_ = false;
    bool bound_ = false;  // the first bind is done; later ones are the user's changes
    bool rebindRefused_ = false;
};

}  // namespace orvane
