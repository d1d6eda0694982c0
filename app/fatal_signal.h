// What a crash does: a thread that faults (or aborts, which is how an exception nobody
// catches ends) gets one log line, then the process waits and ends with exit code 99.
#pragma once

namespace orvane {

inline constexpr int kFatalExitCode = 99;

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGSYS, with an
// alternate stack for the calling thread so that a stack overflow there is caught too (our
// worker threads set up theirs as they start).
// `delayMs` is the wait before the process ends.
bool InstallFatalSignalHandler(int delayMs);

}  // namespace orvane
