// Installs the fatal-signal handler without the wait, logs to argv[1], then dies the way
// argv[2] says: "segv" (a fault) or "throw" (an exception nobody catches).

#include <csignal>
#include <stdexcept>
#include <string>

#include "app/fatal_signal.h"
#include "platform/log.h"

int main(int argc, char** argv) {
    if (argc != 3 || !orvane::LogToFile(argv[1]))
        return 2;
    if (!orvane::InstallFatalSignalHandler(0))
        return 3;
    const std::string how = argv[2];
    if (how == "segv")
        std::raise(SIGSEGV);
    if (how == "throw")
        throw std::runtime_error("nobody catches this");
    return 0;
}
