#include "app/fatal_signal.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/log.h"
#include "platform/signal_stack.h"

namespace orvane {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

int g_delayMs = 0;

void OnFatalSignal(int signal) {
    // Only async-signal-safe work from here on: a fixed text and a number, no allocation.
    char text[64] = "fatal signal ";
    size_t length = sizeof "fatal signal " - 1;
    char digits[8];
    int n = 0;
    unsigned value = unsigned(signal);
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < int(sizeof digits));
    while (n > 0)
        text[length++] = digits[--n];
    text[length] = '\0';
    LogFromSignalHandler(text);
    timespec remaining{g_delayMs / 1000, long(g_delayMs % 1000) * 1'000'000};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
    _exit(kFatalExitCode);
}

}  // namespace

bool InstallFatalSignalHandler(int delayMs) {
    g_delayMs = delayMs < 0 ? 0 : delayMs;
    // Our worker threads set up their own stacks as they start.
    const bool stackSet = UseAlternateSignalStack();
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    action.sa_flags = stackSet ? SA_ONSTACK : 0;
    // Nothing interrupts the handler on its own thread; it ends the process anyway.
    sigfillset(&action.sa_mask);
    bool installed = true;
    for (int signal : kFatalSignals)
        installed = sigaction(signal, &action, nullptr) == 0 && installed;
    return installed;
}

}  // namespace orvane
