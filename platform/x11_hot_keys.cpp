#include "platform/x11_hot_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace orvane {

namespace {

// Num Lock is Mod2 on every layout we know; Caps Lock is the Lock modifier.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

unsigned MaskOf(uint32_t modifiers) {
    unsigned mask = 0;
    if (modifiers & kModAlt)
        mask |= Mod1Mask;
    if (modifiers & kModControl)
        mask |= ControlMask;
    if (modifiers & kModShift)
        mask |= ShiftMask;
    return mask;
}

uint32_t ModifiersOf(unsigned state) {
    uint32_t modifiers = 0;
    if (state & Mod1Mask)
        modifiers |= kModAlt;
    if (state & ControlMask)
        modifiers |= kModControl;
    if (state & ShiftMask)
        modifiers |= kModShift;
    return modifiers;
}

}  // namespace

X11HotKeys::~X11HotKeys() {
    Close();
}

bool X11HotKeys::Open(const char* display, std::string* error) {
    Close();
    display_ = XOpenDisplay(display);
    if (display_ == nullptr) {
        if (error != nullptr)
            *error = "cannot open the X display";
        return false;
    }
    // Events are read through XCB, so that grab errors come back as results instead of
    // going to Xlib's process-wide error handler.
    XSetEventQueueOwner(display_, XCBOwnsEventQueue);
    return true;
}

void X11HotKeys::Close() {
    if (display_ == nullptr)
        return;
    for (const auto& [id, grab] : keys_)
        Ungrab(grab);
    keys_.clear();
    XCloseDisplay(display_);
    display_ = nullptr;
}

int X11HotKeys::Fd() const {
    return display_ != nullptr ? xcb_get_file_descriptor(XGetXCBConnection(display_)) : -1;
}

unsigned long X11HotKeys::KeySymOf(uint32_t virtualKey) {
    if (virtualKey >= 0x41 && virtualKey <= 0x5A)
        return XK_a + (virtualKey - 0x41);
    if (virtualKey >= 0x30 && virtualKey <= 0x39)
        return XK_0 + (virtualKey - 0x30);
    if (virtualKey >= 0x70 && virtualKey <= 0x7B)
        return XK_F1 + (virtualKey - 0x70);
    return 0;
}

void X11HotKeys::Ungrab(const Grab& grab) {
    xcb_connection_t* connection = XGetXCBConnection(display_);
    const xcb_window_t root = DefaultRootWindow(display_);
    for (unsigned variant : kLockVariants)
        xcb_ungrab_key(connection, xcb_keycode_t(grab.keycode), root,
                       uint16_t(grab.mask | variant));
    // A round trip: the server has given the key up before this returns, so that another
    // program (or another connection of ours) asking for it next is not refused. A flush
    // alone only sends the request, and the server may read the other program's first.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

bool X11HotKeys::Register(uint32_t id, uint32_t modifiers, uint32_t virtualKey) {
    if (display_ == nullptr)
        return false;
    Unregister(id);
    const unsigned long keysym = KeySymOf(virtualKey);
    if (keysym == 0)
        return false;
    const unsigned keycode = XKeysymToKeycode(display_, keysym);
    if (keycode == 0)
        return false;
    const unsigned mask = MaskOf(modifiers);
    for (const auto& [otherId, grab] : keys_) {
        if (grab.keycode == keycode && grab.mask == mask)
            return false;
    }
    xcb_connection_t* connection = XGetXCBConnection(display_);
    const xcb_window_t root = DefaultRootWindow(display_);
    xcb_void_cookie_t cookies[4];
    for (int k = 0; k < 4; ++k) {
        cookies[k] =
            xcb_grab_key_checked(connection, 1, root, uint16_t(mask | kLockVariants[k]),
                                 xcb_keycode_t(keycode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    bool ok = true;
    for (xcb_void_cookie_t cookie : cookies) {
        // BadAccess: another client holds this combination.
        if (xcb_generic_error_t* failure = xcb_request_check(connection, cookie)) {
            ok = false;
            std::free(failure);
        }
    }
    const Grab grab{keycode, mask, modifiers & 7u, virtualKey};
    if (!ok) {
        // Variants that did succeed are ours to give back; the others are the holder's and
        // an ungrab of them does nothing.
        Ungrab(grab);
        return false;
    }
    keys_[id] = grab;
    return true;
}

void X11HotKeys::Unregister(uint32_t id) {
    auto it = keys_.find(id);
    if (it == keys_.end())
        return;
    Ungrab(it->second);
    keys_.erase(it);
}

std::vector<HotKeyPress> X11HotKeys::ReadPresses() {
    std::vector<HotKeyPress> presses;
    if (display_ == nullptr)
        return presses;
    xcb_connection_t* connection = XGetXCBConnection(display_);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            const uint32_t modifiers = ModifiersOf(key->state);
            for (const auto& [id, grab] : keys_) {
                if (grab.keycode == key->detail && grab.modifiers == modifiers) {
                    presses.push_back({id, modifiers, grab.virtualKey});
                    break;
                }
            }
        }
        std::free(event);
    }
    return presses;
}

}  // namespace orvane
