/*
 * Builds log records on the caller's stack and writes them to a file, a UDP socket or both. Log
 * stamps, fills and cleans a record, then Deliver writes it under the mutex that guards the
 * descriptors, the byte count and rotation. The setup calls change that state under the same mutex
 * and publish the descriptors in atomics, through which LogFromSignalHandler works without the
 * lock. A separate atomic flag lets Log return early while no destination is open.
 */
#include "platform/log.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "platform/home_folder.h"

namespace orvane {

namespace {

// Longest record, newline included; longer messages are cut.
constexpr size_t kRecordBytes = 2048;

struct LogState {
    std::mutex mutex;
    // The descriptor number stays the same for the whole run once a file is open: a new
    // file is dup2()ed onto it, so the signal handler never writes to a recycled number.
    int fileFd = -1;
    std::string filePath;
    uint64_t limitBytes = 0;  // 0: no limit
    // Read with fstat when a file is installed and raised after each complete write, so that the
    // limit test needs no system call per record.
    uint64_t fileBytes = 0;
    int udpFd = -1;
    LogReceiver receiver;
};

// Never destroyed: threads that outlive main() may still log.
LogState& State() {
    static LogState* state = new LogState;
    return *state;
}

std::atomic<bool> g_enabled{false};
std::atomic<int> g_id{-1};
std::atomic<const char*> g_program{nullptr};
// What the signal handler may touch: plain numbers, published after the state they name.
std::atomic<int> g_signalFileFd{-1};
std::atomic<int> g_signalUdpFd{-1};
// Not atomic itself: LogToUdp writes it while g_signalUdpFd holds -1, and the release store of the
// new descriptor then publishes it.
LogReceiver g_signalReceiver;
// Local time minus UTC, 7200 for UTC+2. Sampled when a destination is set up, because localtime_r
// is not async-signal-safe.
std::atomic<long> g_utcOffsetSeconds{0};

struct CivilTime {
    long year;
    unsigned month, day, hour, minute, second, millisecond;
};

// Days since 1970-01-01 to a proleptic Gregorian date, without the C library, so that the
// signal handler can stamp its line.
void CivilFromDays(long days, CivilTime* t) {
    // Counts from 0000-03-01 instead, so that a leap day is the last day of its counted year. Day
    // 0 becomes 719468: era 4, day 135080 of the era, year 369 of the era, day 306 of that year,
    // mp 10, which gives 1 January 1970.
    days += 719468;
    // Integer division rounds toward zero, so a negative count is lowered first: -1 gives era -1
    // and dayOfEra 146096, never a negative day.
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0; five months in a row from there have 153 days, which lets one
    // division find the month.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    t->day = dayOfYear - (153 * mp + 2) / 5 + 1;
    t->month = mp < 10 ? mp + 3 : mp - 9;
    t->year = long(yearOfEra) + era * 400 + (t->month <= 2 ? 1 : 0);
}

// Fills a caller's buffer without allocating, as the signal handler requires. What exceeds the
// capacity is dropped, and no terminating zero is written, so Length() marks the end.
class LineBuilder {
  public:
    LineBuilder(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

    void Char(char c) {
        if (length_ < capacity_)
            buffer_[length_++] = c;
    }
    void Text(const char* text) {
        while (*text)
            Char(*text++);
    }
    // Digits are produced lowest first and copied out in reverse. The width pads but never cuts: 7
    // with width 3 gives 007, and 2024 with width 2 stays 2024.
    void Number(unsigned long long value, int width = 0) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0);
        for (int i = n; i < width; ++i)
            Char('0');
        while (n > 0)
            Char(digits[--n]);
    }
    size_t Length() const { return length_; }

  private:
    char* buffer_;
    size_t capacity_;
    size_t length_ = 0;
};

// "2024-05-01 17:00:18.250 orvane-record #7 E 12345 " : local time, program and identifier
// when set, level, thread.
void Prefix(LineBuilder& line, const CivilTime& t, char level) {
    line.Number(static_cast<unsigned long long>(t.year), 4);
    line.Char('-');
    line.Number(t.month, 2);
    line.Char('-');
    line.Number(t.day, 2);
    line.Char(' ');
    line.Number(t.hour, 2);
    line.Char(':');
    line.Number(t.minute, 2);
    line.Char(':');
    line.Number(t.second, 2);
    line.Char('.');
    line.Number(t.millisecond, 3);
    if (const char* program = g_program.load(std::memory_order_relaxed)) {
        line.Char(' ');
        line.Text(program);
    }
    const int id = g_id.load(std::memory_order_relaxed);
    if (id >= 0) {
        line.Text(" #");
        line.Number(unsigned(id));
    }
    line.Char(' ');
    line.Char(level);
    line.Char(' ');
    line.Number(static_cast<unsigned long long>(syscall(SYS_gettid)));
    line.Char(' ');
}

char LevelLetter(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return 'E';
        case LogLevel::Warning:
            return 'W';
        case LogLevel::Info:
            break;
    }
    return 'I';
}

void RememberUtcOffset() {
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local))
        g_utcOffsetSeconds.store(local.tm_gmtoff);
}

// write may take only part of the data or be interrupted, so the loop goes on from what was taken.
// On false, part of the record may already be written.
bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= size_t(written);
    }
    return true;
}

void UpdateEnabled(const LogState& state) {
    g_enabled.store(state.fileFd >= 0 || state.udpFd >= 0, std::memory_order_release);
}

// Takes over `fd` as the log file; the caller holds the lock.
void InstallFile(LogState& state, int fd, std::string path, uint64_t limitBytes) {
    struct stat info {};
    // The file is appended to and may hold older records; starting from its present size makes the
    // limit cover them too.
    state.fileBytes = fstat(fd, &info) == 0 ? uint64_t(info.st_size) : 0;
    if (state.fileFd < 0) {
        state.fileFd = fd;
    } else if (dup2(fd, state.fileFd) >= 0) {
        close(fd);
    } else {
        close(state.fileFd);
        state.fileFd = fd;
    }
    state.filePath = std::move(path);
    state.limitBytes = limitBytes;
    g_signalFileFd.store(state.fileFd, std::memory_order_release);
    RememberUtcOffset();
    UpdateEnabled(state);
}

int OpenLogFile(const std::string& path, int extraFlags) {
    // With O_APPEND each write goes to the present end, so programs sharing a file do not
    // overwrite each other, and writing restarts at offset 0 after a truncation. The mode counts
    // only when the file is created.
    return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | extraFlags, 0600);
}

// The file is full: keep it as "<name>.1" and start a new one under the old name.
void Rotate(LogState& state) {
    const std::string previous = state.filePath + ".1";
    // The open descriptor follows the renamed file, so records would keep going to the ".1" file
    // until dup2 puts the new file behind the same number.
    if (rename(state.filePath.c_str(), previous.c_str()) == 0) {
        const int fd = OpenLogFile(state.filePath, O_TRUNC | O_NOFOLLOW);
        if (fd >= 0) {
            if (dup2(fd, state.fileFd) < 0) {
                // Still writing to the renamed file; the limit is kept by truncating it.
                if (ftruncate(state.fileFd, 0) != 0)
                    return;
            }
            close(fd);
            state.fileBytes = 0;
            return;
        }
    }
    // Nowhere to move the old records: the limit wins over them.
    if (ftruncate(state.fileFd, 0) == 0)
        state.fileBytes = 0;
}

void Deliver(const char* record, size_t length) {
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Tested again under the lock, since StopLogging may have run after Log's flag test.
    if (state.fileFd >= 0) {
        // An empty file is not rotated, so a record longer than the limit is still written. With a
        // limit of 1048576 and 1048500 bytes in the file, a 76-byte record still fits and a
        // 100-byte one rotates first.
        if (state.limitBytes > 0 && state.fileBytes > 0 &&
            state.fileBytes + length > state.limitBytes) {
            Rotate(state);
        }
        if (WriteAll(state.fileFd, record, length))
            state.fileBytes += length;
    }
    if (state.udpFd >= 0) {
        // Never blocks: a receiver that cannot keep up loses records, a recording does not
        // wait for it.
        sendto(state.udpFd, record, length, MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&state.receiver.address), state.receiver.length);
    }
}

}  // namespace

bool ResolveLogReceiver(const std::string& host, uint16_t port, LogReceiver* receiver) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* results = nullptr;
    const std::string service = std::to_string(port);
    if (host.empty() || getaddrinfo(host.c_str(), service.c_str(), &hints, &results) != 0) {
        return false;
    }
    bool found = false;
    // Only the first result is used. On failure *receiver keeps its old value.
    if (results && results->ai_addrlen <= sizeof receiver->address) {
        *receiver = LogReceiver{};
        std::memcpy(&receiver->address, results->ai_addr, results->ai_addrlen);
        receiver->length = results->ai_addrlen;
        found = true;
    }
    freeaddrinfo(results);
    return found;
}

bool LogToFile(const std::string& path) {
    if (path.empty())
        return false;
    // Opened before the lock is taken: a failure leaves the current log in place, and a slow open
    // does not hold up other threads' records.
    const int fd = OpenLogFile(path, 0);
    if (fd < 0)
        return false;
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    InstallFile(state, fd, path, 0);
    return true;
}

std::string StateLogPath() {
    std::string base;
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    // Relative values are to be ignored, as for every XDG base folder.
    if (stateHome && stateHome[0] == '/') {
        base = stateHome;
    } else {
        const std::string home = UserHomeFolder();
        base = (home.empty() ? std::string("/tmp") : home) + "/.local/state";
    }
    return base + "/OrvaneRecorder/OrvaneRecorder.log";
}

bool LogToStateFolder(uint64_t limitBytes) {
    const std::string path = StateLogPath();
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // The error is not tested here because mkdir fails anyway when the parent is missing. Only the
    // last folder gets mode 0700, and one that already exists keeps its mode.
    std::filesystem::create_directories(folder.parent_path(), error);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = OpenLogFile(path, O_NOFOLLOW);
    if (fd < 0)
        return false;
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    InstallFile(state, fd, path, limitBytes);
    return true;
}

bool LogToUdp(const LogReceiver& receiver) {
    const int fd = socket(receiver.address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // A signal handler that starts during the exchange sees -1 and skips UDP, instead of pairing a
    // closed socket or a half-copied address with its record.
    g_signalUdpFd.store(-1, std::memory_order_release);
    if (state.udpFd >= 0)
        close(state.udpFd);
    state.udpFd = fd;
    state.receiver = receiver;
    g_signalReceiver = receiver;
    g_signalUdpFd.store(fd, std::memory_order_release);
    RememberUtcOffset();
    UpdateEnabled(state);
    return true;
}

void SetLogId(int id) {
    g_id.store(id < 0 ? -1 : id, std::memory_order_relaxed);
}

void SetLogProgram(const char* name) {
    g_program.store(name && *name ? name : nullptr, std::memory_order_relaxed);
}

void StopLogging() {
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Withdrawn before the descriptors are closed, so a handler starting later does not use their
    // numbers.
    g_signalFileFd.store(-1, std::memory_order_release);
    g_signalUdpFd.store(-1, std::memory_order_release);
    if (state.fileFd >= 0)
        close(state.fileFd);
    if (state.udpFd >= 0)
        close(state.udpFd);
    state.fileFd = -1;
    state.udpFd = -1;
    state.filePath.clear();
    state.limitBytes = 0;
    state.fileBytes = 0;
    UpdateEnabled(state);
}

bool LogEnabled() {
    return g_enabled.load(std::memory_order_acquire);
}

void Log(LogLevel level, const char* format, ...) {
    if (!LogEnabled())
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const CivilTime t{local.tm_year + 1900L,
                      unsigned(local.tm_mon + 1),
                      unsigned(local.tm_mday),
                      unsigned(local.tm_hour),
                      unsigned(local.tm_min),
                      unsigned(local.tm_sec),
                      unsigned(now.tv_nsec / 1'000'000)};
    char record[kRecordBytes];
    LineBuilder line(record, sizeof record);
    Prefix(line, t, LevelLetter(level));
    const size_t start = line.Length();
    // Room for the message, its terminating zero and then the newline in its place.
    const size_t room = sizeof record - start - 1;
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(record + start, room, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, not what it stored. After a 40-byte prefix, room is
    // 2007 and at most 2006 message bytes count, so the newline lands at index 2046 at the latest.
    // A formatting error leaves an empty message.
    size_t end = start + (wanted < 0 ? 0 : std::min(size_t(wanted), room - 1));
    // Bytes from 0x80 up are left alone, so UTF-8 text survives.
    for (size_t i = start; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(record[i]);
        if (c < 0x20 || c == 0x7f)
            record[i] = ' ';
    }
    record[end++] = '\n';
    Deliver(record, end);
}

void LogFromSignalHandler(const char* text) {
    const int fileFd = g_signalFileFd.load(std::memory_order_acquire);
    const int udpFd = g_signalUdpFd.load(std::memory_order_acquire);
    if (fileFd < 0 && udpFd < 0)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long local = long(now.tv_sec) + g_utcOffsetSeconds.load(std::memory_order_relaxed);
    // Rounds down for times before 1970 as well: -1 gives day -1 and second 86399, which is
    // 23:59:59.
    const long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const long secondOfDay = local - days * 86400;
    CivilTime t{};
    CivilFromDays(days, &t);
    t.hour = unsigned(secondOfDay / 3600);
    t.minute = unsigned(secondOfDay / 60 % 60);
    t.second = unsigned(secondOfDay % 60);
    t.millisecond = unsigned(now.tv_nsec / 1'000'000);
    char record[512];
    // One byte is held back so that the newline fits even when the text is cut.
    LineBuilder line(record, sizeof record - 1);
    Prefix(line, t, 'E');
    line.Text(text);
    size_t length = line.Length();
    record[length++] = '\n';
    // Neither counted in fileBytes nor rotated, since both need the lock that the interrupted
    // thread may hold.
    if (fileFd >= 0)
        WriteAll(fileFd, record, length);
    if (udpFd >= 0) {
        sendto(udpFd, record, length, MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&g_signalReceiver.address),
               g_signalReceiver.length);
    }
}

}  // namespace orvane
