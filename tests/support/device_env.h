// Hands the virtual display and sound server, started by the CTest fixture, to a test
// process: reads the environment file the fixture wrote and exports its variables.
#pragma once

namespace orvane::test {

// Reads the file named by ORVANE_DEVICES_ENV (lines NAME=value) into this process's
// environment. Does nothing when the variable is unset. False when the file is named but
// cannot be read.
bool LoadDeviceEnvironment();

}  // namespace orvane::test
