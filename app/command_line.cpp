/*
 * Turns the arguments into a CommandLine and then opens the log destinations it names.
 * ParseCommandLine first only collects the option texts and looks into them after the loop, when
 * the last occurrence of each is known. StartLogging takes the result and opens a file, a UDP
 * socket or both, falling back to the default log when neither comes about. Unusable log options
 * are no error for the caller; the rest of the command line still counts.
 */
#include "app/command_line.h"

#include <algorithm>
#include <string_view>

namespace orvane {

namespace {

constexpr std::string_view kAutoStart = "-autostart";
constexpr std::string_view kLogId = "-logid=";
constexpr std::string_view kLogFile = "-logfile=";
constexpr std::string_view kLogNet = "-lognet=";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only `text` is lowered, so `prefix` must already be in lower case, as the constants above are.
// What follows the prefix is not looked at: -autostartx counts as -autostart too.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Leading blanks, then at least one digit; the digits must reach the end of `text` unless
// `trailingBlanks` allows blanks after them. Values of `limit` or more are refused.
std::optional<unsigned> ParseNumber(std::string_view text, unsigned limit, bool trailingBlanks) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    const size_t firstDigit = i;
    unsigned value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Capping at `limit` keeps a long row of digits from overflowing and wrapping round to a
        // valid number. With limit 256, "2560" goes 2, 25, 256 and stays at 256, which is refused
        // below.
        value = std::min(value * 10 + unsigned(text[i] - '0'), limit);
        ++i;
    }
    if (i == firstDigit || value >= limit)
        return std::nullopt;
    while (trailingBlanks && i < text.size() && IsBlank(text[i]))
        ++i;
    if (i != text.size())
        return std::nullopt;
    return value;
}

std::optional<LogReceiver> ParseReceiver(std::string_view text, const HostResolver& resolve) {
    text = Trim(text);
    // The last colon starts the port, because an IPv6 host has colons of its own: [::1]:9000 gives
    // the host [::1] and the port 9000.
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::optional<unsigned> port = ParseNumber(text.substr(colon + 1), 65535, false);
    // Nothing can listen on port 0, so records sent there would be lost without a trace.
    if (!port || *port == 0)
        return std::nullopt;
    std::string_view host = Trim(text.substr(0, colon));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);  // [::1]:port
    }
    // Also true for "[]:9000", whose brackets enclose nothing.
    if (host.empty())
        return std::nullopt;
    LogReceiver receiver;
    if (!resolve(std::string(host), uint16_t(*port), &receiver))
        return std::nullopt;
    return receiver;
}

}  // namespace

// The parser does not use this text, so an option that changes must be edited in both places.
const char* ProgramUsage() {
    return "Usage: orvane-recorder [-autostart] [-logid=N -logfile=PATH|-lognet=HOST:PORT]\n"
           "\n"
           "Opens the main window of Orvane Recorder: the screen, sound or a camera recorded\n"
           "into MP4 and M4A files, started and stopped by its round button, the floating bar,\n"
           "the tray icon or the hot keys (F7 start/stop, F8 pause, F9 show/hide the window).\n"
           "A second start shows the running program's window instead.\n"
           "\n"
           "  -autostart             start without showing the main window (how the desktop's\n"
           "                         autostart entry starts it); F9 or the tray icon shows it\n"
           "  -logid=N               0 to 255: with -logfile or -lognet, a log of this run\n"
           "  -logfile=PATH          write the log to PATH instead of the usual log file\n"
           "  -lognet=HOST:PORT      send each log record to HOST:PORT over UDP\n"
           "  --help                 show this text and exit\n"
           "\n"
           "The window stores its choices in ~/.config/Orvane/OrvaneRecorder.conf. To start a\n"
           "recording at every launch, in the mode used last, with the usual countdown and\n"
           "floating bar, set start_begin_record=1 under [General] there (the window has no\n"
           "control for it); the main window then appears when that recording stops.\n"
           "The log: ~/.local/state/OrvaneRecorder/OrvaneRecorder.log.\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const HostResolver& resolve) {
    CommandLine result;
    // These view the strings in `arguments`, which outlive the call. Unset means that the option
    // was absent; an empty text means that it came without a value.
    std::optional<std::string_view> id, file, net;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view text = arguments[i];
        // Help must match exactly and is not looked for in the program path, while the options
        // below are tried on that too.
        if (i > 0 && (text == "--help" || text == "-h")) {
            result.help = true;
        } else if (StartsWithIgnoringCase(text, kAutoStart)) {
            result.autoStart = true;
        } else if (StartsWithIgnoringCase(text, kLogId)) {
            id = text.substr(kLogId.size());
        } else if (StartsWithIgnoringCase(text, kLogFile)) {
            file = text.substr(kLogFile.size());
        } else if (StartsWithIgnoringCase(text, kLogNet)) {
            net = text.substr(kLogNet.size());
        }
    }
    // An identifier alone, or a destination without one, is ignored without a warning, because
    // logOptionsExamined stays false.
    if (!id || (!file && !net))
        return result;
    result.logOptionsExamined = true;
    const std::optional<unsigned> logId = ParseNumber(*id, 256, true);
    // Returning here, before the receiver is parsed, means that no host is looked up for a log
    // that cannot be used.
    if (!logId)
        return result;
    result.logId = int(*logId);
    if (net)
        result.logReceiver = ParseReceiver(*net, resolve);
    if (file)
        result.logFile = std::string(Trim(*file));
    return result;
}

void StartLogging(const CommandLine& commandLine) {
    const bool hasFile = !commandLine.logFile.empty();
    const bool hasReceiver = commandLine.logReceiver.has_value();
    const bool wanted = commandLine.logId >= 0 && (hasFile || hasReceiver);
    if (!wanted) {
        // The default log is opened first so that the warning below has somewhere to go.
        LogToStateFolder();
        if (commandLine.logOptionsExamined) {
            Log(LogLevel::Warning, "log: options ignored: %s",
                commandLine.logId < 0 ? "the identifier is not a number below 256"
                                      : "neither the file nor the receiver is usable");
        }
        return;
    }
    SetLogId(commandLine.logId);
    // The two destinations are tried independently, so a run can log to the file and to the
    // receiver at once.
    const bool fileOpen = hasFile && LogToFile(commandLine.logFile);
    const bool socketOpen = hasReceiver && LogToUdp(*commandLine.logReceiver);
    // A log asked for but impossible to open must not leave us without any log.
    if (!fileOpen && !socketOpen)
        LogToStateFolder();
    // Failures are reported last, when the destination that did open, or the default log, can take
    // the warnings.
    if (hasFile && !fileOpen)
        Log(LogLevel::Warning, "log: cannot open %s", commandLine.logFile.c_str());
    if (hasReceiver && !socketOpen)
        Log(LogLevel::Warning, "log: no socket for the receiver");
}

}  // namespace orvane
