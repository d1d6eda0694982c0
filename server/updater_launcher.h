// Starts the updater program detached from the recorder: its own session, no zombie left
// behind, standard input from /dev/null and none of our descriptors.
#pragma once

#include <string>

namespace orvane {

// True once `program` is running with `argument` as its only argument; false when it could
// not be started (missing, not executable, no process). The working folder is inherited.
bool LaunchUpdater(const std::string& program, const std::string& argument);

}  // namespace orvane
