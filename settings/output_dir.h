// The folder new recordings go to: the stored output_dir when it still exists, otherwise
// "OrvaneRecorder" in the user's Documents folder, created and stored again.
#pragma once

#include <optional>
#include <string>

#include "settings/settings_store.h"

namespace orvane {

// $XDG_DOCUMENTS_DIR when it is set to an absolute path, else the Documents folder of the
// user's xdg-user-dirs (~/Documents when there is none).
std::string DocumentsFolder();

// The folder for recordings (the default one ends in "/"). Empty when the stored folder is
// gone and the default one cannot be made.
std::optional<std::string> PrepareOutputDir(SettingsStore& store);

}  // namespace orvane
