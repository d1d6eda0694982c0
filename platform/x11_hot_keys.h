// Global hot keys on X11: a key with modifiers grabbed on the root window (with every
// Num Lock / Caps Lock variant), on a connection of our own whose file descriptor the UI
// thread watches. Keys are given as the hot-key value stores them: the virtual-key code
// (A-Z, 0-9, F1-F12) and the modifier bits 1 Alt, 2 Ctrl, 4 Shift.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct _XDisplay;

namespace orvane {

inline constexpr uint32_t kModAlt = 1;
inline constexpr uint32_t kModControl = 2;
inline constexpr uint32_t kModShift = 4;

struct HotKeyPress {
    uint32_t id = 0;
    uint32_t modifiers = 0;  // kMod* bits
    uint32_t virtualKey = 0;
};

class X11HotKeys {
  public:
    X11HotKeys() = default;
    ~X11HotKeys();
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    // `display` null: $DISPLAY. False when the display cannot be opened.
    bool Open(const char* display = nullptr, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return display_ != nullptr; }
    // Readable when key events are waiting; -1 when closed.
    int Fd() const;

    // False when the key is not one we offer, is already held by another program, or is
    // already one of ours under another id. An id registered again is replaced.
    bool Register(uint32_t id, uint32_t modifiers, uint32_t virtualKey);
    void Unregister(uint32_t id);
    bool IsRegistered(uint32_t id) const { return keys_.count(id) != 0; }

    // The presses of registered keys that have arrived; never blocks.
    std::vector<HotKeyPress> ReadPresses();

    // The X key symbol of a virtual-key code we offer; 0 for others.
    static unsigned long KeySymOf(uint32_t virtualKey);

  private:
    struct Grab {
        unsigned keycode = 0;
        unsigned mask = 0;
        uint32_t modifiers = 0;
        uint32_t virtualKey = 0;
    };
    void Ungrab(const Grab& grab);

    ::_XDisplay* display_ = nullptr;
    std::map<uint32_t, Grab> keys_;
};

}  // namespace orvane
