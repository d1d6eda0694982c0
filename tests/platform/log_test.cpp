/*
 * Points the logger at temporary files and a loopback UDP socket, logs, then reads back what
 * arrived. Each test calls StopLogging before it reads, so it compares finished output. The lines
 * go through ReadLines and then Parse, which splits them with one regular expression into a
 * Record. Destination, id and program name belong to the whole process, so the fixture resets them
 * after each test.
 */
#include "platform/log.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using test::TempDir;
using Lines = std::vector<std::string>;

// A file that cannot be opened gives an empty list, just as an empty file does, so check the count
// before indexing. The newline is not part of the returned lines.
Lines ReadLines(const std::string& path) {
    std::ifstream in(path);
    Lines lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "<date> <time>[ <program>][ #id] <level> <thread> <message>"
const std::regex kRecord(
    R"(^(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3})( [\w-]+)?( #\d+)? ([EWI]) (\d+) (.*)$)");

struct Record {
    std::string program;
    std::string id;
    char level = 0;
    std::string message;
    int secondOfDay = 0;
};

// A line of the wrong form fails the test but does not end it; the caller goes on with an empty
// Record. The program and id keep their leading space, as in " #12", and are empty when absent.
// The time 13:05:09 becomes 46800 + 300 + 9 = 47109.
Record Parse(const std::string& line) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, kRecord)) << line;
    if (m.empty())
        return {};
    Record r;
    r.program = m[8].str();
    r.id = m[9].str();
    r.level = m[10].str()[0];
    r.message = m[12].str();
    r.secondOfDay = std::stoi(m[4]) * 3600 + std::stoi(m[5]) * 60 + std::stoi(m[6]);
    return r;
}

class LogTest : public testing::Test {
  protected:
    // Runs even when an ASSERT ended the test early, so no destination or mark reaches the next
    // test. Usually the test has already stopped the logger, so StopLogging must accept a second
    // call.
    void TearDown() override {
        StopLogging();
        SetLogId(-1);
        SetLogProgram(nullptr);
    }
};

TEST_F(LogTest, ManyThreadsGiveOneWholeLinePerRecord) {
    TempDir dir;
    const std::string path = dir.Str() + "/run.log";
    ASSERT_TRUE(LogToFile(path));
    SetLogId(12);
    constexpr int kThreads = 4, kRecords = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i)
                Log(LogLevel::Info, "thread %d record %d", t, i);
        });
    }
    // All writers must have finished before StopLogging, or late records would be dropped and the
    // count of 4 * 400 = 1600 would not hold.
    for (std::thread& t : threads)
        t.join();
    StopLogging();

    const Lines lines = ReadLines(path);
    ASSERT_EQ(lines.size(), size_t(kThreads * kRecords));
    // The record number due next from each thread. Threads may interleave freely, but a lost,
    // repeated or swapped record within one thread breaks its count.
    int next[kThreads] = {};
    for (const std::string& line : lines) {
        const Record r = Parse(line);
        EXPECT_EQ(r.id, " #12");
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(r.message.c_str(), "thread %d record %d", &t, &i), 2) << line;
        // Must end the test on a bad number, because t indexes next on the following line.
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[t]++) << "records of one thread keep their order";
    }
}

TEST_F(LogTest, ARecordStaysOneLineAndLongOnesAreCut) {
    TempDir dir;
    const std::string path = dir.Str() + "/run.log";
    ASSERT_TRUE(LogToFile(path));
    // Newline, carriage return and tab each become one space, so text from outside cannot split a
    // record.
    Log(LogLevel::Error, "file %s not found", "/tmp/a\nb\rc\td.mp4");
    // Of 5000 characters more than 1900 must survive, in a line under 2048 bytes, and nothing but
    // x may appear in the message, so the cut leaves no mark.
    Log(LogLevel::Warning, "%s", std::string(5000, 'x').c_str());
    Log(LogLevel::Info, "%d%%", 100);
    StopLogging();
    const Lines lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 3u);
    const Record first = Parse(lines[0]);
    EXPECT_EQ(first.level, 'E');
    EXPECT_EQ(first.message, "file /tmp/a b c d.mp4 not found");
    EXPECT_EQ(first.id, "");
    EXPECT_EQ(first.program, "");
    const Record second = Parse(lines[1]);
    EXPECT_EQ(second.level, 'W');
    EXPECT_LT(lines[1].size(), 2048u);
    EXPECT_GT(second.message.size(), 1900u);
    EXPECT_EQ(second.message.find_first_not_of('x'), std::string::npos);
    EXPECT_EQ(Parse(lines[2]).message, "100%");
}

TEST_F(LogTest, TheReceiverGetsTheFilesRecordsOneDatagramEach) {
    const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    // The port was left at 0, so bind chose a free one; this reads it back for the sender.
    getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);

    LogReceiver target;
    ASSERT_TRUE(ResolveLogReceiver("127.0.0.1", ntohs(address.sin_port), &target));
    EXPECT_FALSE(ResolveLogReceiver("", 514, &target));
    TempDir dir;
    const std::string path = dir.Str() + "/run.log";
    ASSERT_TRUE(LogToUdp(target));
    // The second destination joins the first rather than replacing it; both must get the same
    // three records.
    ASSERT_TRUE(LogToFile(path));
    SetLogId(4);
    for (int i = 0; i < 3; ++i)
        Log(LogLevel::Info, "record %d", i);
    StopLogging();

    Lines datagrams;
    for (int i = 0; i < 3; ++i) {
        pollfd p{receiver, POLLIN, 0};
        // The wait is bounded, so a missing datagram fails the test instead of blocking recv
        // forever.
        ASSERT_EQ(poll(&p, 1, 5000), 1);
        char buffer[4096];
        const ssize_t n = recv(receiver, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        // Each datagram carries its own newline, taken off here so that it compares equal to a
        // line from ReadLines.
        ASSERT_EQ(buffer[n - 1], '\n');
        datagrams.emplace_back(buffer, size_t(n - 1));
    }
    close(receiver);
    EXPECT_EQ(datagrams, ReadLines(path));
    EXPECT_EQ(Parse(datagrams[2]).message, "record 2");
}

TEST_F(LogTest, TheDefaultLogLivesInTheStateFolderAndRotatesAtItsLimit) {
    TempDir dir;
    const char* saved = std::getenv("XDG_STATE_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_STATE_HOME", (dir.Str() + "/state").c_str(), 1);
    const std::string path = StateLogPath();
    EXPECT_EQ(path, dir.Str() + "/state/OrvaneRecorder/OrvaneRecorder.log");
    constexpr uint64_t kLimit = 4096;
    // Kept and asserted only after the variable is restored, since a failing ASSERT would return
    // with the changed environment in place.
    const bool started = LogToStateFolder(kLimit);
    if (saved) {
        setenv("XDG_STATE_HOME", savedValue.c_str(), 1);
    } else {
        unsetenv("XDG_STATE_HOME");
    }
    ASSERT_TRUE(started);
    // The messages alone take 200 * 71 = 14200 bytes, more than two files of 4096 can hold, so the
    // oldest records must go.
    constexpr int kRecords = 200;
    for (int i = 0; i < kRecords; ++i)
        Log(LogLevel::Info, "record %03d %s", i, std::string(60, 'r').c_str());
    StopLogging();

    struct stat folder {};
    ASSERT_EQ(stat(std::filesystem::path(path).parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_LE(std::filesystem::file_size(path), kLimit);
    EXPECT_LE(std::filesystem::file_size(path + ".1"), kLimit);
    // The newest records, without a gap between the two files.
    Lines lines = ReadLines(path + ".1");
    const Lines current = ReadLines(path);
    // The rotated file holds the older records, so the current file's lines go after it.
    lines.insert(lines.end(), current.begin(), current.end());
    ASSERT_FALSE(lines.empty());
    // How many records survive depends on the line length, so counting starts at the oldest one
    // left. In "record 137 rrr" the digits start at offset 7, giving 137. The count must then run
    // without a gap to 199, leaving expected at 200.
    int expected = std::stoi(Parse(lines[0]).message.substr(7, 3));
    for (const std::string& line : lines) {
        EXPECT_EQ(std::stoi(Parse(line).message.substr(7, 3)), expected++) << line;
    }
    EXPECT_EQ(expected, kRecords);
}

TEST_F(LogTest, WithoutADestinationNothingIsWritten) {
    TempDir dir;
    const std::string path = dir.Str() + "/run.log";
    ASSERT_TRUE(LogToFile(path));
    EXPECT_TRUE(LogEnabled());
    Log(LogLevel::Info, "kept");
    StopLogging();
    EXPECT_FALSE(LogEnabled());
    Log(LogLevel::Error, "dropped");
    LogFromSignalHandler("dropped too");
    const Lines lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Parse(lines[0]).message, "kept");
    // A missing parent folder is not created; the call reports failure.
    EXPECT_FALSE(LogToFile(dir.Str() + "/missing/run.log"));
}

TEST_F(LogTest, TheSignalHandlersLineHasTheSameFormAndClock) {
    TempDir dir;
    const std::string path = dir.Str() + "/run.log";
    ASSERT_TRUE(LogToFile(path));
    SetLogId(3);
    LogFromSignalHandler("fatal signal 11");
    Log(LogLevel::Info, "after");
    StopLogging();
    const Lines lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 2u);
    const Record crash = Parse(lines[0]);
    const Record after = Parse(lines[1]);
    EXPECT_EQ(crash.message, "fatal signal 11");
    EXPECT_EQ(crash.level, 'E');
    EXPECT_EQ(crash.id, " #3");
    EXPECT_EQ(lines[0].substr(0, 10), lines[1].substr(0, 10)) << "same local date";
    // The two records are written one after the other, so a second may tick over between them, but
    // a line in another time zone would be hours off.
    EXPECT_LE(std::abs(after.secondOfDay - crash.secondOfDay), 2) << "same local time";
}

// Two programs share the default log; the one that names itself marks every record, the
// signal handler's too.
TEST_F(LogTest, AProgramNameMarksEveryRecord) {
    TempDir dir;
    const std::string path = dir.Str() + "/run.log";
    ASSERT_TRUE(LogToFile(path));
    SetLogProgram("orvane-record");
    SetLogId(5);
    Log(LogLevel::Warning, "one");
    LogFromSignalHandler("two");
    SetLogProgram(nullptr);
    Log(LogLevel::Info, "three");
    StopLogging();
    const Lines lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 3u);
    // In the order logged. Clearing the program name leaves the id in place, and the signal
    // handler's line is an error although its caller gives no level.
    const struct {
        const char* program;
        char level;
        const char* message;
    } expected[] = {
        {" orvane-record", 'W', "one"}, {" orvane-record", 'E', "two"}, {"", 'I', "three"}};
    for (size_t i = 0; i < lines.size(); ++i) {
        const Record r = Parse(lines[i]);
        EXPECT_EQ(r.program, expected[i].program) << lines[i];
        EXPECT_EQ(r.id, " #5") << lines[i];
        EXPECT_EQ(r.level, expected[i].level) << lines[i];
        EXPECT_EQ(r.message, expected[i].message) << lines[i];
    }
}

}  // namespace
}  // namespace orvane
