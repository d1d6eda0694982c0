/*
 * Builds the tooltip text of a hot key from one packed number, with the key code in the top byte
 * and the modifiers in the low bits. The key must have a name in the table, or the text stays
 * empty.
 */
#include "ui/hot_key_text.h"

#include <QCoreApplication>

#include <array>
#include <cstdio>
#include <string>

namespace orvane {

namespace {

constexpr uint32_t kModAlt = 1, kModControl = 2, kModShift = 4;

// Every key name, made once: index = virtual-key code.
const std::array<std::string, 256>& KeyNames() {
    // Filled on the first call and kept for the program's run, so the pointers HotKeyKeyName
    // returns stay valid.
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> n;
        for (char c = 'A'; c <= 'Z'; ++c)
            n[uint8_t(c)] = std::string(1, c);
        for (char c = '0'; c <= '9'; ++c)
            n[uint8_t(c)] = std::string(1, c);
        for (int f = 1; f <= 12; ++f) {
            char name[4];
            std::snprintf(name, sizeof name, "F%d", f);
            n[0x70 + f - 1] = name;
        }
        return n;
    }();
    return names;
}

}  // namespace

const char* HotKeyKeyName(uint32_t keyCode) {
    // The range test comes first: the table ends at 0xFF, and 0x100 would index past it.
    if (keyCode > 0xFF || KeyNames()[keyCode].empty())
        return nullptr;
    return KeyNames()[keyCode].c_str();
}

QString HotKeyDescription(uint32_t value) {
    // 0x79000003 has key 0x79 and bits 1 and 2, which reads Ctrl+Alt+F10.
    const char* key = HotKeyKeyName(value >> 24);
    if (key == nullptr)
        return QString();
    QString text;
    if (value & kModControl)
        text += QStringLiteral("Ctrl+");
    if (value & kModAlt)
        text += QStringLiteral("Alt+");
    if (value & kModShift)
        text += QStringLiteral("Shift+");
    return HotKeyDescriptionOf(text + QString::fromLatin1(key));
}

QString HotKeyDescriptionOf(const QString& key) {
    if (key.isEmpty())
        return QString();
    return QCoreApplication::translate("HotKeyText", "热键: ") + key;
}

}  // namespace orvane
