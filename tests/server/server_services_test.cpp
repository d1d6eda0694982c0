/*
 * Runs ServerServices against a loopback server, with a fake adapter tree, an in-memory ini and a
 * temporary directory around it. The first tests check when nothing may be sent, and what the
 * startup report, the version query and the recording-length report contain. The update tests feed
 * it version replies and then look at the outcome, the updater file, the requests made and the
 * line a stub shell script leaves when started. The last test drives the file replacement alone,
 * with renames that fail on demand. The key pair belongs to a whole suite and must exist before a
 * fixture is constructed, because the fixture's server is built from it.
 */
#include "server/server_services.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "server/checksum.h"
#include "server/update_step.h"
#include "tests/server/fake_sysfs.h"
#include "tests/server/memory_ini.h"
#include "tests/server/test_key_pair.h"
#include "tests/server/usage_server.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::FakeSysfs;
using test::MemoryIni;
using test::TempDir;
using test::TestKeyPair;
using test::UsageServer;

constexpr int kWorkerTimeoutMs = 30000;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Every test gets its own directory, adapters, ini and server, while key_ is made once per suite.
// UpdateStepTest derives from this class and uses the same static key_, which works because suites
// run one after another and each makes and deletes its own pair.
class ServerServicesTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A proxy from the environment would take loopback requests elsewhere.
        setenv("no_proxy", "*", 1);
        // Programs differ in which spelling they read, so both are set; the last argument replaces
        // a value that is already there.
        setenv("NO_PROXY", "*", 1);
        key_ = new TestKeyPair();
    }
    static void TearDownTestSuite() {
        delete key_;
        key_ = nullptr;
    }

    // A failed ASSERT here makes the test body be skipped, so no test runs with an unusable key or
    // a server that is not listening.
    void SetUp() override {
        ASSERT_TRUE(key_->Valid());
        ASSERT_TRUE(server_.Listening());
        sysfs_.AddAdapter("orvtest1", 2, "pci", "0a:1b:2c:3d:4e:5f");
        // Values put in with Set do not count as Writes(), so the tests can expect that list to
        // hold just what the services stored themselves.
        ini_.Set("server", "baseurl", server_.BaseUrl());
        ini_.Set("server", "pubkey", key_->ScrambledPublicKey());
    }

    ServerServices::Options Options() const { return {exeDir_.Str(), sysfs_.Root(), nullptr}; }

    static TestKeyPair* key_;
    TempDir exeDir_;
    FakeSysfs sysfs_;
    MemoryIni ini_;
    UsageServer server_{*key_};
};

TestKeyPair* ServerServicesTest::key_ = nullptr;

// Three separate reasons to stay quiet: no base URL, no network, and no adapter to identify the
// machine by. Each services object lives in its own scope and is destroyed before the ini is
// examined, and ReportRecordingLength has to be harmless in all three states.
TEST_F(ServerServicesTest, NothingHappensWithoutABaseUrlOrNetwork) {
    MemoryIni off;
    // The key is present, so the missing base URL alone has to turn the services off.
    off.Set("server", "pubkey", key_->ScrambledPublicKey());
    {
        ServerServices services(off, Options());
        EXPECT_EQ(services.GetState(), ServerServices::State::kDisabled);
        services.ReportRecordingLength(65);
    }
    EXPECT_TRUE(off.Writes().empty()) << "no token is made while the services are off";

    ServerServices::Options failing = Options();
    failing.networkAvailable = [] { return false; };
    {
        ServerServices services(ini_, failing);
        EXPECT_TRUE(services.NetworkInitFailed());
        services.ReportRecordingLength(65);
    }
    EXPECT_TRUE(ini_.Writes().empty());

    FakeSysfs anonymous;
    {
        ServerServices::Options options = Options();
        options.sysRoot = anonymous.Root();
        ServerServices services(ini_, options);
        EXPECT_EQ(services.GetState(), ServerServices::State::kNoIdentity);
        services.ReportRecordingLength(65);
    }
    // One look at the end serves the cases above, since they share server_; a stray request gets a
    // short while to arrive before the list must still be empty.
    EXPECT_TRUE(server_.WaitForRequests(1, 300).empty());
}

TEST_F(ServerServicesTest, StartupReportAndVersionQueryThenRecordingLength) {
    // The ini holds no version, so the services fall back to 100. A reply offering 100 is
    // therefore not newer, and no update follows.
    server_.SetVersionReply("{\"status\":\"SUCCESS\",\"version\":100,\"files\":[]}");
    ServerServices services(ini_, Options());
    ASSERT_EQ(services.GetState(), ServerServices::State::kRunning);
    // Waiting here fixes the order of the requests: the two made at startup come before the
    // recording length reported below. It also means the token has been stored when it is read.
    ASSERT_TRUE(services.WaitStartupFinished(kWorkerTimeoutMs));
    // An unsigned reply would end as kNotSigned, as the update cases below show, so this outcome
    // also tells that the signature was accepted.
    EXPECT_EQ(services.StartupOutcome(), UpdateOutcome::kNoNewerVersion)
        << "the signed version reply was opened";

    const std::string token = ini_.Read("config", "uuid", "");
    EXPECT_EQ(token.size(), 16u);
    // The order matters too: the two product defaults are stored before the token.
    EXPECT_EQ(ini_.Writes(), (std::vector<std::string>{"soft/id", "soft/version", "config/uuid"}));
    EXPECT_EQ(services.UpdaterPath(), exeDir_.Str() + "/Velumup");

    services.ReportRecordingLength(65);
    const auto requests = server_.WaitForRequests(3, kWorkerTimeoutMs);
    // Fatal, because the loop below indexes three requests.
    ASSERT_EQ(requests.size(), 3u);
    struct Expected {
        const char* path;
        uint32_t flags;
        std::string query;
    };
    // Flags 1 means scrambled text without a checksum; 7 is scrambled with the key-protected
    // checksum, which takes precedence over the bare one. The two reports differ only in detail, 0
    // at startup and then the 65 passed in.
    const Expected expected[] = {
        {"/client/reportlog", 1, "uuid=" + token + "&softid=1001&version=100&type=6&detail=0"},
        {"/client/queryversion", 7, "softid=1001&version=100&type=1"},
        {"/client/reportlog", 1, "uuid=" + token + "&softid=1001&version=100&type=6&detail=65"},
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].path, expected[i].path);
        ASSERT_TRUE(requests[i].message) << i;
        EXPECT_EQ(requests[i].message->flags, expected[i].flags) << i;
        EXPECT_TRUE(requests[i].message->checksumOk) << i;
        // The expected text is escaped so that it matches literally, then a nonce of at least six
        // digits is added. regex_match must cover the whole text, so the nonce has to come last
        // and no further parameter may follow it.
        const std::regex shape(std::regex_replace(expected[i].query, std::regex("[.?*+]"), "\\$&") +
                               "&nonce=[0-9]{6,}");
        EXPECT_TRUE(std::regex_match(requests[i].message->text, shape))
            << requests[i].message->text;
    }
}

// The update step, end to end: a signed version reply from the loopback server, downloads from
// it, a stub updater that records its start.
struct UpdateCase {
    const char* name;
    // One above the version 100 that the services report, so by default an update is due. The
    // defaults together describe a successful update, and a row in the table names only what
    // differs from it.
    int version = 101;
    const char* entryName = "Velumup.exe";
    const char* baseSuffix = "/dl";  // appended to the server's address for "baseurl"
    const char* url = "/Velumup.exe";
    // Where the recorder should fetch the download (the server has it there when `served`).
    const char* requestedAt = "/dl/Velumup.exe";
    bool served = true;
    // These values index the array in Reply, so both must keep the same order.
    enum Crc { kNewCrc, kOldCrc, kWrongCrc, kZeroCrc } crc = kNewCrc;
    enum Sha { kNoSha, kNewSha, kWrongSha } sha = kNoSha;
    uint32_t replyFlags = 7;
    bool updaterPresent = true;
    // Expected:
    UpdateOutcome outcome = UpdateOutcome::kReplacedAndStarted;
    const char* updaterAfter = "new";  // whose updater is in place: "old", "new" or "" (none)
    const char* started = "new";       // which updater was started, "" for none
    // True once a download was requested, even if the server had no such file.
    bool downloaded = true;
};

class UpdateStepTest : public ServerServicesTest {
  protected:
    // The updater is started detached (a double fork): its parent is gone at once. With this
    // process the subreaper of its descendants, a started updater becomes its child instead
    // of init's, so that the test can count what was started rather than guess how long a
    // wrongly started one might take to show.
    static void SetUpTestSuite() {
        // This function hides the one in the base class, so the key pair has to be made by an
        // explicit call.
        ServerServicesTest::SetUpTestSuite();
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    static void TearDownTestSuite() {
        // The setting belongs to the process, not to the suite, and would otherwise stay on for
        // suites that run later.
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        ServerServicesTest::TearDownTestSuite();
    }
    // Waits for every process started since the last call to end; how many there were.
    static int ReapStarted() {
        // waitpid(-1) takes any child, so the count is right only while the test has no other
        // child processes. It blocks without a time limit, which relies on the stub ending by
        // itself. An interrupted wait is retried.
        int count = 0;
        int status = 0;
        for (;;) {
            const pid_t pid = waitpid(-1, &status, 0);
            if (pid > 0)
                ++count;
            else if (errno != EINTR)
                return count;  // ECHILD: none left
        }
    }
    // A script that appends its name and arguments to the marker file. The name makes the old and
    // new updaters differ in content, and so in checksum, and appending means a second start would
    // show as a second line.
    std::string Stub(const char* who) const {
        return "#!/bin/sh\necho \"" + std::string(who) + " $*\" >> '" + Marker().string() + "'\n";
    }
    fs::path Marker() const { return exeDir_.Path() / "started"; }
    fs::path Updater() const { return exeDir_.Path() / "Velumup"; }

    std::string Reply(const UpdateCase& c) const {
        // Must be the same bytes the test hands to SetFile, or the checksums in the reply would
        // not fit the download.
        const std::string fresh = Stub("new");
        char crc[16];
        const uint32_t values[] = {Crc32(fresh), Crc32(Stub("old")), 0xDEADBEEF, 0};
        // Printed without leading zeros, so the zero case becomes "0"; eight digits and the
        // closing NUL fit well within the buffer.
        std::snprintf(crc, sizeof crc, "%X", values[c.crc]);
        std::string entry = std::string("{\"name\":\"") + c.entryName + "\",\"url\":\"" + c.url +
                            "\",\"crc32\":\"" + crc + "\"";
        // Without a SHA-256 the field is left out altogether, rather than sent empty. The wrong
        // one is a genuine digest, but of "x".
        if (c.sha != UpdateCase::kNoSha) {
            entry +=
                ",\"sha256\":\"" + Sha256Hex(c.sha == UpdateCase::kNewSha ? fresh : "x") + "\"";
        }
        return "{\"status\":\"SUCCESS\",\"version\":" + std::to_string(c.version) +
               ",\"baseurl\":\"" + server_.BaseUrl() + c.baseSuffix + "\",\"files\":[" + entry +
               "}]}";
    }

    static std::string Sha256Hex(const std::string& bytes) {
        unsigned char digest[32];
        unsigned int size = 0;
        EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
        std::string hex;
        char two[3];
        for (unsigned char b : digest) {
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        return hex;
    }

    // Waits for the stub updater's whole line; "" when none came. The shell creates the file
    // before it writes to it, so the file existing is not yet the line being there.
    std::string StartedLine(bool expectOne) const {
        // Polls for up to ten seconds until the text ends in a newline, so a half-written line is
        // not taken for the whole. When no start is expected it reads once and returns whatever is
        // there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string line = ReadFile(Marker());
        while (expectOne && (line.empty() || line.back() != '\n') &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            line = ReadFile(Marker());
        }
        return line;
    }
};

TEST_F(UpdateStepTest, RefreshesTheUpdaterOnlyFromAVerifiedDownload) {
    using C = UpdateCase;
    using O = UpdateOutcome;
    // Two rows pin down how addresses join. "/dl/" with "/Velumup.exe" gives "/dl/Velumup.exe",
    // with one slash. "/dl/" with "x/Velumup.exe" gives "/dlx/Velumup.exe": the base loses its
    // slash and none is put back. A newer version without a matching entry still starts the old
    // updater, while a failed check or download starts nothing.
    const UpdateCase cases[] = {
        {.name = "same version",
         .version = 100,
         .outcome = O::kNoNewerVersion,
         .updaterAfter = "old",
         .started = "",
         .downloaded = false},
        {.name = "newer, no updater entry",
         .entryName = "Other.dll",
         .outcome = O::kStartedNoEntry,
         .updaterAfter = "old",
         .started = "old",
         .downloaded = false},
        {.name = "names compare exactly",
         .entryName = "VELUMUP.EXE",
         .outcome = O::kStartedNoEntry,
         .updaterAfter = "old",
         .started = "old",
         .downloaded = false},
        {.name = "CRC-32 match"},
        {.name = "lower-case updater name", .entryName = "velumup.exe"},
        {.name = "CRC-32 mismatch",
         .crc = C::kWrongCrc,
         .outcome = O::kChecksumMismatch,
         .updaterAfter = "old",
         .started = ""},
        {.name = "SHA-256 match with crc32 0", .crc = C::kZeroCrc, .sha = C::kNewSha},
        {.name = "SHA-256 mismatch",
         .sha = C::kWrongSha,
         .outcome = O::kChecksumMismatch,
         .updaterAfter = "old",
         .started = ""},
        {.name = "crc32 0 without SHA-256",
         .crc = C::kZeroCrc,
         .outcome = O::kUnverifiable,
         .updaterAfter = "old",
         .started = "",
         .downloaded = false},
        {.name = "updater already current",
         .crc = C::kOldCrc,
         .outcome = O::kUpToDate,
         .updaterAfter = "old",
         .started = "",
         .downloaded = false},
        {.name = "baseurl slash and url slash join once", .baseSuffix = "/dl/"},
        {.name = "url without slash appends to the shortened base",
         .baseSuffix = "/dl/",
         .url = "x/Velumup.exe",
         .requestedAt = "/dlx/Velumup.exe"},
        {.name = "no updater yet", .updaterPresent = false},
        {.name = "reply not signed",
         .replyFlags = 3,
         .outcome = O::kNotSigned,
         .updaterAfter = "old",
         .started = "",
         .downloaded = false},
        {.name = "download missing",
         .served = false,
         .outcome = O::kDownloadFailed,
         .updaterAfter = "old",
         .started = ""},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows run in one fixture and share its directory, so what the previous row left is
        // removed first.
        fs::remove(Marker());
        fs::remove(Updater());
        if (c.updaterPresent) {
            std::ofstream(Updater()) << Stub("old");
            // The stub has to be executable, or it could not be started where a row expects the
            // old one to run.
            fs::permissions(Updater(), fs::perms(0755));
        }
        // The requests examined at the end of the row must be this row's alone.
        server_.Reset();
        server_.SetVersionReply(Reply(c), c.replyFlags);
        if (c.served)
            server_.SetFile(c.requestedAt, Stub("new"));
        {
            // A new object for each row, since the update step runs at startup. The ini is carried
            // over, so later rows find the product values and token stored by the first.
            ServerServices services(ini_, Options());
            ASSERT_TRUE(services.WaitStartupFinished(kWorkerTimeoutMs));
            // Comparing names rather than enum values makes a failure readable.
            EXPECT_EQ(UpdateOutcomeName(services.StartupOutcome()), UpdateOutcomeName(c.outcome));
        }
        const std::string after = fs::exists(Updater()) ? ReadFile(Updater()) : "";
        EXPECT_EQ(after, *c.updaterAfter ? Stub(c.updaterAfter) : "");
        // Neither working file may remain, whether the row replaced the updater or gave up.
        EXPECT_FALSE(fs::exists(exeDir_.Path() / "Velumup_willdel"));
        EXPECT_FALSE(fs::exists(exeDir_.Path() / "Velumup_backup"));
        // Every updater that was started has ended and written its line by now.
        EXPECT_EQ(ReapStarted(), *c.started ? 1 : 0);
        const std::string started = StartedLine(*c.started != 0);
        // The comparison is exact, so it also checks the single argument passed to the updater and
        // that it ran just once.
        EXPECT_EQ(started, *c.started ? c.started + std::string(" OrvaneRecorder.ini\n") : "");
        bool downloaded = false;
        for (const auto& request : server_.Requests()) {
            // Paths under /client/ are the report and the version query; anything else counts as a
            // download and must be at the expected address.
            if (request.path.rfind("/client/", 0) == 0)
                continue;
            downloaded = true;
            EXPECT_EQ(request.path, c.requestedAt);
        }
        EXPECT_EQ(downloaded, c.downloaded);
    }
}

// rename(2), but the calls whose bit is set in g_failingRenames (bit 0: the first call) fail
// as on a failing disk.
int g_renameCalls = 0;
unsigned g_failingRenames = 0;
int FailingRename(const char* from, const char* to) {
    // The counter moves on with every call, failing or not. With 0b110 the first rename goes
    // through and the second and third fail.
    if (g_failingRenames & (1u << g_renameCalls++)) {
        errno = EIO;
        return -1;
    }
    return std::rename(from, to);
}

// With a target present the renames are: target to backup, fresh to target, and, if that fails,
// backup to target. Without one, the first call already moves the fresh file in, so 0b001 means a
// different failure in the two situations. After a success the old file is still at the backup, so
// removing it is left to the caller.
TEST(ReplaceKeepingBackup, TheOldUpdaterIsNeverLost) {
    using R = ReplaceResult;
    struct Case {
        const char* name;
        bool targetPresent;
        unsigned failingRenames;
        R result;
        const char* targetAfter;  // "" when no file is there
        const char* backupAfter;
    };
    const Case cases[] = {
        {"replaced", true, 0b000, R::kReplaced, "new", "old"},
        {"installed where there was none", false, 0b000, R::kReplaced, "new", ""},
        {"none there and the new one cannot be moved in", false, 0b001, R::kRestored, "", ""},
        {"the old one cannot be moved aside", true, 0b001, R::kRestored, "old", ""},
        {"the new one cannot be moved in: the old one goes back", true, 0b010, R::kRestored, "old",
         ""},
        {"neither in nor back: the old one stays at the backup", true, 0b110, R::kLeftAtBackup, "",
         "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path fresh = dir.Path() / "fresh", target = dir.Path() / "target",
                       backup = dir.Path() / "backup";
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before anything is renamed.
        std::ofstream(fresh) << "new";
        if (c.targetPresent)
            std::ofstream(target) << "old";
        // The bits count from the first rename of a row, so the counter has to start again at 0.
        g_renameCalls = 0;
        g_failingRenames = c.failingRenames;
        EXPECT_EQ(ReplaceKeepingBackup(fresh, target, backup, FailingRename), c.result);
        EXPECT_EQ(fs::exists(target) ? ReadFile(target) : "", c.targetAfter);
        EXPECT_EQ(fs::exists(backup) ? ReadFile(backup) : "", c.backupAfter);
    }
}

}  // namespace
}  // namespace orvane
