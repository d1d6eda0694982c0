// How a hot key reads in tooltips: "热键: Ctrl+Alt+Shift+F10". Keys are the letters, the
// digits and F1 to F12, by their virtual-key codes.
#pragma once

#include <QString>

#include <cstdint>

namespace orvane {

// "A" for 0x41, "7" for 0x37, "F10" for 0x79; null for any other code (0 is no key).
const char* HotKeyKeyName(uint32_t keyCode);

// "热键: " with Ctrl+, Alt+ and Shift+ in this order and the key; empty when the key is not
// one of ours.
QString HotKeyDescription(uint32_t value);
// "热键: " and a key as someone else words it (the desktop); empty for an empty key.
QString HotKeyDescriptionOf(const QString& key);

}  // namespace orvane
