// Installs the fatal-signal handler without the wait, logs to argv[1], then dies the way
// argv[2] says: "segv" (a fault), "throw" (an exception nobody catches) or "overflow" (a
// worker thread runs out of stack).

#include <csignal>
#include <stdexcept>
#include <string>

#include "app/fatal_signal.h"
#include "platform/log.h"
#include "platform/worker_thread.h"

namespace {

volatile bool g_deepEnough = false;  // never set: the recursion ends with the stack

// Not a tail call: every level keeps its frame until the stack runs out.
int Deeper(int depth) {
    if (g_deepEnough)
        return 0;
    volatile char frame[1024];
    frame[0] = char(depth);
    return Deeper(depth + 1) + frame[0];
}

}  // namespace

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
    if (how == "overflow") {
        orvane::WorkerThread thread;
        thread.Start([] { Deeper(0); });
        thread.Join();
    }
    return 0;
}
