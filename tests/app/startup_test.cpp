/*
 * Starts the recorder and a crash probe as child processes and judges them from outside, by exit
 * code and log records. The first test reads the records twice, from the log file and from a
 * loopback UDP socket whose port goes on the command line, so the receiver must exist before the
 * program starts. The other tests read only log files, after the child has ended. Each test keeps
 * its files in temporary folders of its own.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using test::TempDir;
using Lines = std::vector<std::string>;

constexpr int kTimeoutMs = 60000;

Lines ReadLines(const std::string& path) {
    std::ifstream in(path);
    Lines lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool Contains(const Lines& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// The message part of a record: what follows "<date> <time> [#id] <level> <thread> ".
std::string Message(const std::string& line) {
    // Reading by words makes the optional id easy to skip: in "D T #7 I 12 exit: code 0" the third
    // word starts with '#', so the level is read over it, 12 is the thread and " exit: code 0"
    // remains. Dropping one leading space gives the message; a line that ends early gives an empty
    // string.
    std::istringstream fields(line);
    std::string date, time, field, thread;
    fields >> date >> time >> field;
    if (!field.empty() && field[0] == '#')
        fields >> field;
    fields >> thread;
    std::string rest;
    std::getline(fields, rest);
    return rest.empty() ? rest : rest.substr(1);
}

class UdpReceiver {
  public:
    UdpReceiver() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still zero here, so the kernel picks a free one and getsockname reads it
        // back.
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~UdpReceiver() { close(fd_); }
    int Port() const { return port_; }

    // Collects datagrams until one contains `text` or `timeoutMs` passes without one.
    bool ReceiveUntil(const std::string& text, int timeoutMs) {
        // Earlier datagrams are searched first, so a text that has already arrived succeeds
        // without polling. The timeout starts anew after each datagram; it does not limit the
        // whole call.
        while (!Contains(datagrams_, text)) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) != 1)
                return false;
            char buffer[4096];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0)
                datagrams_.emplace_back(buffer, size_t(n));
        }
        return true;
    }
    const Lines& Datagrams() const { return datagrams_; }

  private:
    int fd_ = -1;
    int port_ = 0;
    Lines datagrams_;
};

TEST(Startup, AutostartRunsHiddenLogsToFileAndReceiverAndEndsCleanlyOnSigterm) {
    TempDir dir;
    const std::string logFile = dir.Str() + "/run.log";
    UdpReceiver receiver;
    test::ChildProcess program;
    // The file name is passed with a space on either side, yet the log is read back below from the
    // path without them.
    ASSERT_TRUE(program.Start(ORVANE_RECORDER,
                              {"-AUTOSTART", "-logid=7", "-logfile= " + logFile + " ",
                               "-lognet=127.0.0.1:" + std::to_string(receiver.Port())},
                              {"QT_QPA_PLATFORM=offscreen", "ORVANE_LANG=en"}));
    // The start record comes once the program handles SIGTERM (the language line before it
    // comes earlier).
    ASSERT_TRUE(receiver.ReceiveUntil("start: Orvane Recorder", kTimeoutMs));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(kTimeoutMs), 0);
    // The last records may still wait in the socket after the program has ended; this reads them
    // before the comparison below.
    ASSERT_TRUE(receiver.ReceiveUntil("exit: code 0", kTimeoutMs));

    const Lines lines = ReadLines(logFile);
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    EXPECT_EQ(Message(lines[0]), "start: texts in English");
    EXPECT_EQ(Message(lines[1]).rfind("start: Orvane Recorder", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("started with the system"), std::string::npos) << lines[1];
    EXPECT_EQ(Message(lines[2]), "exit: asked to end by a signal");
    EXPECT_EQ(Message(lines[3]), "exit: code 0");
    for (const std::string& line : lines)
        EXPECT_NE(line.find(" #7 I "), std::string::npos) << line;
    // The receiver got the same records, one per datagram.
    Lines datagrams;
    // A datagram carries one final character that getline strips from the file's lines. Empty
    // datagrams are never stored, so size() - 1 cannot wrap.
    for (const std::string& d : receiver.Datagrams())
        datagrams.push_back(d.substr(0, d.size() - 1));
    EXPECT_EQ(datagrams, lines);
}

TEST(Startup, UnusableSettingsEndTheStartWith255AndBadLogOptionsUseTheDefaultLog) {
    TempDir dir;
    const std::string notAFolder = dir.Str() + "/config";
    // A regular file stands where the configuration folder should be, so nothing can be created
    // beneath it.
    std::ofstream(notAFolder) << "x";
    const std::string stateHome = dir.Str() + "/state";
    test::ChildProcess program;
    ASSERT_TRUE(program.Start(ORVANE_RECORDER, {"-logid=300", "-logfile=" + dir.Str() + "/x.log"},
                              {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + notAFolder,
                               "XDG_STATE_HOME=" + stateHome}));
    // An exit status keeps only the low eight bits, so the -1 in the log arrives here as 255.
    EXPECT_EQ(program.Wait(kTimeoutMs), 255);
    // The bad identifier discards the valid file name given with it too.
    EXPECT_FALSE(std::filesystem::exists(dir.Str() + "/x.log"));
    const Lines lines = ReadLines(stateHome + "/OrvaneRecorder/OrvaneRecorder.log");
    EXPECT_TRUE(Contains(lines, " W ")) << "no warning about the log options";
    EXPECT_TRUE(Contains(lines, "log: options ignored: the identifier"));
    EXPECT_TRUE(Contains(lines, "start: the settings cannot be opened"));
    EXPECT_TRUE(Contains(lines, "exit: code -1"));
}

TEST(Startup, ACrashIsLoggedAndEndsWithCode99) {
    struct Case {
        const char* how;
        const char* logged;
    };
    // Signal 11 is SIGSEGV; 6 is SIGABRT, which an uncaught exception raises through
    // std::terminate and abort.
    const Case cases[] = {
        {"segv", "fatal signal 11"}, {"throw", "fatal signal 6"}, {"overflow", "fatal signal 11"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TempDir dir;
        const std::string logFile = dir.Str() + "/crash.log";
        test::ChildProcess probe;
        ASSERT_TRUE(probe.Start(ORVANE_FATAL_SIGNAL_PROBE, {logFile, c.how}));
        EXPECT_EQ(probe.Wait(kTimeoutMs), 99);
        const Lines lines = ReadLines(logFile);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(Message(lines[0]), c.logged);
    }
}

}  // namespace
}  // namespace orvane
