// The desktop's global-shortcuts portal (org.freedesktop.portal.GlobalShortcuts on the session
// bus): how a Wayland desktop gives a program keys that work whatever window has the focus. The
// program binds its actions, each with a stable id, a description and the key it would like; the
// desktop decides the keys (it may ask the user, or let them be changed in its settings) and
// says which one each action got. One session, for the life of this object; its file descriptor
// is watched by the caller's event loop and ReadEvents says what happened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

struct PortalShortcut {
    std::string id;
    std::string description;
    // In the portal's shortcut format, "CTRL+ALT+F7"; empty: no wish.
    std::string preferredTrigger;
};

// A shortcut as the desktop has it now: the key it gave, as the desktop words it ("Ctrl+Alt+F7");
// empty when the action has no key.
struct AssignedShortcut {
    std::string id;
    std::string trigger;
};

struct ShortcutsEvent {
    enum class Kind {
        kActivated,    // `id` pressed
        kAssigned,     // the keys the desktop gave: a bind's answer, or changed since
        kBindRefused,  // the desktop did not take a bind; `error` says why
        kGone,         // the session or the portal ended; no more events
    };
    Kind kind = Kind::kActivated;
    std::string id;
    std::vector<AssignedShortcut> shortcuts;
    std::string error;
};

// The portal's shortcut format of a key with modifiers: the virtual-key code (A-Z, 0-9, F1-F12)
// and the bits 1 Alt, 2 Ctrl, 4 Shift, as the hot-key setting stores them. Empty for another key.
std::string PortalTrigger(uint32_t modifiers, uint32_t virtualKey);

class GlobalShortcutsPortal {
  public:
    // Opens a session. Null, with `error`, when the desktop has no such portal or it did not
    // answer in time.
    static std::unique_ptr<GlobalShortcutsPortal> Open(std::string* error);
    // Closes the session.
    ~GlobalShortcutsPortal();
    GlobalShortcutsPortal(const GlobalShortcutsPortal&) = delete;
    GlobalShortcutsPortal& operator=(const GlobalShortcutsPortal&) = delete;

    // The interface's version: 2 and later can open the desktop's shortcut settings.
    uint32_t Version() const;
    // Asks the desktop to bind `shortcuts` (every action, each time). The answer comes later,
    // as a kAssigned or kBindRefused event. False, with `error`, when the call itself failed.
    bool Bind(const std::vector<PortalShortcut>& shortcuts, std::string* error);
    // Opens the desktop's settings of this program's shortcuts (version 2); false, with `error`,
    // when the portal cannot or refused.
    bool Configure(std::string* error);

    // Readable when something arrived; read it with ReadEvents, also after Bind and Configure,
    // which may have read it already.
    int Fd() const;
    // What arrived; never blocks. After kGone, nothing more.
    std::vector<ShortcutsEvent> ReadEvents();
    bool Gone() const;

  private:
    struct Impl;
    explicit GlobalShortcutsPortal(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
