// The running part of orvane-record: waits for the stop (time limit, Ctrl-C, SIGTERM,
// SIGHUP, "q", or the recording stopping by itself: a full disk, a failed write, a device
// gone), pauses and resumes on "p", and keeps a status line up to date on a terminal.
#pragma once

#include <functional>
#include <string>

namespace orvane {

class CCapture;

// Why a recording stopped.
enum class StopReason { TimeLimit, Interrupted, Terminated, HungUp, QuitKey, SelfStopped };
const char* StopReasonText(StopReason reason);

// Runs a started recording until it is to stop, then marks the stop time. `status` gives
// the part of the status line after the elapsed time (pictures, size …).
StopReason RunUntilStopped(CCapture& job, double seconds,
                           const std::function<std::string()>& status);

// Blocks SIGINT, SIGTERM and SIGHUP in every thread, so that they reach RunUntilStopped as events.
// Call before any thread is started.
bool BlockStopSignals();

}  // namespace orvane
