// The diagnostic log: one timestamped line per record, appended to a file, sent to a UDP
// receiver, or both. Thread-safe; a record costs one flag test when nothing is configured.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace orvane {

enum class LogLevel { Error, Warning, Info };

// A resolved datagram address of a log receiver.
struct LogReceiver {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// The size one file of the default log may reach before it is rotated.
inline constexpr uint64_t kDefaultLogLimitBytes = 1 << 20;

// Resolves `host` (a name, an IPv4 or IPv6 address) with getaddrinfo for datagrams to
// `port`. False when it does not resolve.
bool ResolveLogReceiver(const std::string& host, uint16_t port, LogReceiver* receiver);

// Appends every record to `path` (created with mode 0600), without a size limit. Replaces
// the previous log file. False when the file cannot be opened.
bool LogToFile(const std::string& path);

// The default log: StateLogPath(), created with its folder when missing. When a record
// would take it past `limitBytes`, the file becomes "<name>.1" (replacing an older one) and
// a new file is started, so the log never takes more than twice the limit.
bool LogToStateFolder(uint64_t limitBytes = kDefaultLogLimitBytes);

// $XDG_STATE_HOME/OrvaneRecorder/OrvaneRecorder.log, ~/.local/state/... when unset (the home
// folder as UserHomeFolder() gives it, /tmp when there is none).
std::string StateLogPath();

// Sends every record as one datagram to `receiver` as well. False when no socket is left.
bool LogToUdp(const LogReceiver& receiver);

// The identifier written into every record; negative for none.
void SetLogId(int id);

// The program name written into every record after the time, for a log file that several
// programs share; null for none (the window program's records carry none). `name` must
// stay valid for the rest of the run: a string literal.
void SetLogProgram(const char* name);

// Closes every destination; records are dropped from then on.
void StopLogging();

bool LogEnabled();

// printf-style. Control characters in the message become blanks, so a record stays one
// line; a record longer than about 2000 bytes is cut.
void Log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// For fatal-signal handlers: async-signal-safe, takes no lock, formats nothing but the time.
void LogFromSignalHandler(const char* text);

}  // namespace orvane
