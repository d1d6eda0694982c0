// Start with the system: the XDG autostart entry OrvaneRecorder.desktop, which desktop
// sessions run at log-in. It starts the program with "-autostart", so no window shows.
#pragma once

#include <string>

namespace orvane {

// $XDG_CONFIG_HOME/autostart/OrvaneRecorder.desktop (~/.config when unset).
std::string AutostartEntryPath();

// The entry's command: `executable` quoted and escaped for desktop entries, a blank and
// "-autostart". Empty when the path is not absolute or holds control characters, which no
// entry can carry safely.
std::string AutostartExec(const std::string& executable);

// Writes the entry (replacing any other) or removes it. False when it could not be
// written or removed; an entry that is already absent counts as removed.
bool SetStartWithSystem(bool enable, const std::string& executable);

// True when the entry exists, is not hidden or disabled, and its command is exactly
// AutostartExec(executable) (the switch compared without regard to case).
bool IsStartWithSystem(const std::string& executable);

}  // namespace orvane
