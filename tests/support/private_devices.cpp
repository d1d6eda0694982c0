/*
 * Starts a set of devices by running a script, and stops them by running it again when the object
 * goes. The constructor waits for the script, then reads the variables it left in the state
 * folder, where Kill also finds the process ids. Check Ok() before using Env(). The folder is a
 * member, so it is still there while the destructor's script runs.
 */
#include "tests/support/private_devices.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace orvane::test {

PrivateDevices::PrivateDevices() {
    // Watching this process, so that they go even when the test is killed.
    ChildProcess start({"/bin/bash", ORVANE_VIRTUAL_DEVICES_SCRIPT, "start", state_.Str(),
                        "--watch", std::to_string(getpid())});
    start.CloseInput();
    ok_ = start.Wait() == 0;
    why_ = start.Stderr();
    std::ifstream env(state_.Str() + "/env");
    for (std::string line; std::getline(env, line);) {
        // Splits at the first equals sign only, so a value may contain more of them; lines without
        // one are skipped.
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            env_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    ok_ = ok_ && env_.size() == 3;
}

PrivateDevices::~PrivateDevices() {
    ChildProcess stop({"/bin/bash", ORVANE_VIRTUAL_DEVICES_SCRIPT, "stop", state_.Str()});
    stop.CloseInput();
    stop.Wait();
}

std::string PrivateDevices::Value(const std::string& name) const {
    for (const auto& [listed, value] : env_)
        if (listed == name)
            return value;
    return {};
}

bool PrivateDevices::Kill(const std::string& name) const {
    std::ifstream pids(state_.Str() + "/pids");
    for (std::string line; std::getline(pids, line);) {
        std::istringstream fields(line);
        std::string listed;
        long pid = 0;
        if (fields >> listed >> pid && listed == name && pid > 0)
            return kill(pid_t(pid), SIGKILL) == 0;
    }
    return false;
}

}  // namespace orvane::test
