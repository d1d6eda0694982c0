// A stack of its own for signal handlers on the calling thread, so that a thread that has
// overflowed its normal stack still runs the fatal-signal handler (its log line and exit
// code) instead of dying silently.
#pragma once

namespace orvane {

// Sets up the calling thread's alternate signal stack once; it is released when the thread
// ends. False when it could not be set up (the thread then simply has none).
bool UseAlternateSignalStack();

}  // namespace orvane
