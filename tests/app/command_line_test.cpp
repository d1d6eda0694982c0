/*
 * Checks how ParseCommandLine turns program arguments into the autostart flag, the log options and
 * the help flag. The table test passes in a resolver that records its calls, so host and port
 * splitting is checked without any name lookup. The last test leaves the resolver out and checks
 * the address that the default one produces.
 */
#include "app/command_line.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace orvane {
namespace {

using Strings = std::vector<std::string>;

TEST(CommandLine, OptionsMatchByPrefixAndLogOptionsFollowTheirRules) {
    struct Case {
        const char* what;
        Strings arguments;
        bool autoStart;
        // True once an identifier comes together with a file or a receiver, even if the identifier
        // then proves invalid.
        bool examined;
        // Stays -1 when no identifier was accepted.
        int logId;
        Strings resolved;  // "host|port" handed to the resolver
        bool receiver;
        std::string logFile;
    };
    // Limits are tested from both sides: identifier 255 is taken, while 256 leaves -1 and drops
    // the file and receiver with it. Port 65534 reaches the resolver, but 65535 and 0 never do. A
    // bad receiver doesn't undo the identifier. The host ends at the last colon, so "fe80::1:514"
    // gives "fe80::1" and 514, and brackets around a host are removed. For repeated options only
    // the last value counts: identifier 300 followed by 9 gives 9, and only "new|2" is resolved.
    const Case cases[] = {
        {"nothing", {}, false, false, -1, {}, false, ""},
        {"autostart", {"-autostart"}, true, false, -1, {}, false, ""},
        {"capitals and trailing characters", {"-AutoStartNOW"}, true, false, -1, {}, false, ""},
        {"another prefix", {"--autostart", "autostart"}, false, false, -1, {}, false, ""},
        {"identifier alone", {"-logid=5"}, false, false, -1, {}, false, ""},
        {"file and receiver without identifier",
         {"-logfile=/tmp/a.log", "-lognet=logs:514"},
         false,
         false,
         -1,
         {},
         false,
         ""},
        {"identifier and file",
         {"-logid=5", "-logfile=/tmp/a.log"},
         false,
         true,
         5,
         {},
         false,
         "/tmp/a.log"},
        {"blanks and tabs, any case",
         {"-LOGID= \t42 \t", "-LogFile= \t/tmp/b c.log \t"},
         false,
         true,
         42,
         {},
         false,
         "/tmp/b c.log"},
        {"largest identifier", {"-logid=255", "-logfile=f"}, false, true, 255, {}, false, "f"},
        {"identifier 256", {"-logid=256", "-logfile=f"}, false, true, -1, {}, false, ""},
        {"identifier 300 with a receiver",
         {"-logid=300", "-lognet=logs:514"},
         false,
         true,
         -1,
         {},
         false,
         ""},
        {"identifier with letters", {"-logid=5x", "-logfile=f"}, false, true, -1, {}, false, ""},
        {"empty identifier", {"-logid=", "-logfile=f"}, false, true, -1, {}, false, ""},
        {"port 65535", {"-logid=1", "-lognet=logs:65535"}, false, true, 1, {}, false, ""},
        {"port 65534",
         {"-logid=1", "-lognet=logs:65534"},
         false,
         true,
         1,
         {"logs|65534"},
         true,
         ""},
        {"port 0", {"-logid=1", "-lognet=logs:0"}, false, true, 1, {}, false, ""},
        {"port with letters", {"-logid=1", "-lognet=logs:51a"}, false, true, 1, {}, false, ""},
        {"no port", {"-logid=1", "-lognet=logs"}, false, true, 1, {}, false, ""},
        {"no host", {"-logid=1", "-lognet= :514"}, false, true, 1, {}, false, ""},
        {"blanks around host, colon and port",
         {"-logid=1", "-LOGNET= \tlogs.lan \t: \t 514 \t"},
         false,
         true,
         1,
         {"logs.lan|514"},
         true,
         ""},
        {"last colon splits",
         {"-logid=1", "-lognet=fe80::1:514"},
         false,
         true,
         1,
         {"fe80::1|514"},
         true,
         ""},
        {"bracketed address",
         {"-logid=1", "-lognet=[::1]:514"},
         false,
         true,
         1,
         {"::1|514"},
         true,
         ""},
        {"receiver that does not resolve, file still taken",
         {"-logid=1", "-lognet=nowhere:514", "-logfile=/tmp/x.log"},
         false,
         true,
         1,
         {"nowhere|514"},
         false,
         "/tmp/x.log"},
        {"empty file", {"-logid=1", "-logfile= \t"}, false, true, 1, {}, false, ""},
        {"later options replace earlier ones",
         {"-logid=300", "-logfile=/a", "-lognet=old:1", "-logid=9", "-logfile=/b", "-lognet=new:2"},
         false,
         true,
         9,
         {"new|2"},
         true,
         "/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Strings resolved;
        // Leaves the receiver it is given untouched; its return value alone decides whether the
        // parsed line has one. Only the host "nowhere" fails.
        const HostResolver resolver = [&resolved](const std::string& host, uint16_t port,
                                                  LogReceiver*) {
            resolved.push_back(host + "|" + std::to_string(port));
            return host != "nowhere";
        };
        // The parser takes the first element as the program's path, so the options under test
        // start at the second.
        Strings arguments{"/usr/bin/orvane-recorder"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CommandLine line = ParseCommandLine(arguments, resolver);
        EXPECT_EQ(line.autoStart, c.autoStart);
        EXPECT_EQ(line.logOptionsExamined, c.examined);
        EXPECT_EQ(line.logId, c.logId);
        // Compares the whole list, so an unexpected or repeated lookup fails as well as a missing
        // one.
        EXPECT_EQ(resolved, c.resolved);
        EXPECT_EQ(line.logReceiver.has_value(), c.receiver);
        EXPECT_EQ(line.logFile, c.logFile);
    }
}

// Unlike the prefix options above, help needs the whole word in its exact case: "--helpful" and
// "-H" don't count. The position among the options doesn't matter, as long as it comes after the
// program's path.
TEST(CommandLine, HelpIsAskedForOnlyByItsOwnWords) {
    const struct {
        Strings arguments;
        bool help;
    } cases[] = {
        {{"/usr/bin/orvane-recorder", "--help"}, true},
        {{"/usr/bin/orvane-recorder", "-autostart", "-h"}, true},
        {{"/usr/bin/orvane-recorder", "--helpful"}, false},
        {{"/usr/bin/orvane-recorder", "-H"}, false},
        {{"--help"}, false},  // the program's own path
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(ParseCommandLine(c.arguments).help, c.help);
    }
}

TEST(CommandLine, ReceiversAreResolvedByTheSystemResolver) {
    const CommandLine line =
        ParseCommandLine({"orvane-recorder", "-logid=3", "-lognet=127.0.0.1:5140"});
    ASSERT_TRUE(line.logReceiver);
    // Must stop the test on a mismatch, since the cast below is valid only for an IPv4 address.
    ASSERT_EQ(line.logReceiver->address.ss_family, AF_INET);
    const auto* address = reinterpret_cast<const sockaddr_in*>(&line.logReceiver->address);
    // Port and address are stored in network byte order, so they are converted before comparing.
    EXPECT_EQ(ntohs(address->sin_port), 5140);
    EXPECT_EQ(ntohl(address->sin_addr.s_addr), INADDR_LOOPBACK);

    // A name may resolve to IPv4 or IPv6 depending on the system, so only the presence of a
    // receiver is checked.
    const CommandLine named =
        ParseCommandLine({"orvane-recorder", "-logid=3", "-lognet=localhost:5140"});
    EXPECT_TRUE(named.logReceiver);
}

}  // namespace
}  // namespace orvane
