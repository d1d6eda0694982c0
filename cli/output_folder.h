// Where orvane-record puts its files.
#pragma once

#include <string>

namespace orvane {

// Creates the folder if needed and checks that files can be made in it. False, with a
// one-line `error`, otherwise.
bool PrepareOutputFolder(const std::string& folder, std::string* error);

}  // namespace orvane
