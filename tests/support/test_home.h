// A private home for a test process: HOME and the XDG folders point into a fresh folder
// before any test runs, so nothing reads or writes the real user's settings, documents or
// logs, and programs the tests start inherit the same folders.
#pragma once

#include <string>

namespace orvane::test {

// The home folder; its "config", "state" and "Documents" folders are XDG_CONFIG_HOME,
// XDG_STATE_HOME and XDG_DOCUMENTS_DIR.
const std::string& TestHomePath();

}  // namespace orvane::test
