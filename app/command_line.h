// The program's command line: "-autostart" and the diagnostic log options "-logid=",
// "-logfile=" and "-lognet=".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/log.h"

namespace orvane {

struct CommandLine {
    // Start without showing the main window (how the autostart entry launches us).
    bool autoStart = false;
    // "--help" or "-h": print ProgramUsage() and end.
    bool help = false;
    // The log options count only together: "-logid=" with "-logfile=" or "-lognet=".
    bool logOptionsExamined = false;
    // 0 to 255 when valid, else -1 (and then the receiver and the file were not examined).
    int logId = -1;
    // The resolved receiver of "-lognet=host:port" when it is valid.
    std::optional<LogReceiver> logReceiver;
    // The trimmed path of "-logfile=" when it is valid.
    std::string logFile;
};

using HostResolver =
    std::function<bool(const std::string& host, uint16_t port, LogReceiver* receiver)>;

// `arguments` is the whole argv, the program path included. Every argument is matched
// against each option by its beginning, without regard to case; a later occurrence of an
// option replaces an earlier one. `resolve` is called at most once, for a receiver whose
// identifier and port are valid.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const HostResolver& resolve = ResolveLogReceiver);

// What --help prints: the options, and the settings that only the settings file changes.
const char* ProgramUsage();

// The log destinations the command line asks for: the file and the receiver of valid log
// options, else the size-limited default log in the state folder.
void StartLogging(const CommandLine& commandLine);

}  // namespace orvane
