// A Wayland desktop's permissions to share a monitor again without asking (the screen-cast
// portal's restore tokens), one per monitor, as the settings keep them from one run to the
// next: kScreenCastTokens holds a "name<TAB>token" line for each.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace orvane {

class SettingsStore;

// Monitor name → token.
using ScreenCastTokens = std::map<std::string, std::string>;

// At most this many are kept: a desktop has a few monitors, not a growing list.
inline constexpr size_t kMostScreenCastTokens = 16;

// Entries with an empty side, or a tab or line break in either, are left out.
std::string EncodeScreenCastTokens(const ScreenCastTokens& tokens);
// A line that is not "name<TAB>token" is skipped; the value is never fatal.
ScreenCastTokens DecodeScreenCastTokens(std::string_view text);

ScreenCastTokens ReadScreenCastTokens(const SettingsStore& store);
// Writes only when the value changes; false when the store fails.
bool WriteScreenCastTokens(SettingsStore& store, const ScreenCastTokens& tokens);

}  // namespace orvane
