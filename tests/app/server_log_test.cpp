// The server services' lines in the program's log file: they arrive, and the machine token
// never does, not even when the server's reply quotes it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/server_log_sink.h"
#include "platform/log.h"
#include "server/server_log.h"
#include "server/server_services.h"
#include "tests/server/fake_sysfs.h"
#include "tests/server/memory_ini.h"
#include "tests/server/test_key_pair.h"
#include "tests/server/usage_server.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

constexpr int kWorkerTimeoutMs = 30000;

std::string ToLower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class ServerLogInTheProductLog : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A proxy from the environment would take loopback requests elsewhere.
        setenv("no_proxy", "*", 1);
        setenv("NO_PROXY", "*", 1);
    }
    void SetUp() override {
        ASSERT_TRUE(LogToFile(logPath_));
        SetServerLogSink(&LogServerLine);
    }
    void TearDown() override {
        SetServerLogSink(nullptr);
        StopLogging();
    }
    // Everything logged so far; the log is closed first, so every record is in the file.
    std::string LogText() {
        StopLogging();
        std::ifstream file(logPath_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    test::TempDir dir_;
    const std::string logPath_ = dir_.Str() + "/OrvaneRecorder.log";
};

TEST_F(ServerLogInTheProductLog, LinesArriveWithTheRegisteredSecretMaskedInAnyCase) {
    const std::string secret = "A1B2C3D4E5F60718";
    AddServerLogSecret(secret);
    const struct {
        std::string line;
        std::string logged;
    } cases[] = {
        {"update check: no newer version", "server: update check: no newer version"},
        {"reply " + secret + " and again " + secret, "server: reply **** and again ****"},
        {"reply " + ToLower(secret) + "%", "server: reply ****%"},
        {secret, "server: ****"},
    };
    for (const auto& c : cases)
        ServerLog(c.line);
    RemoveServerLogSecret(secret);
    ServerLog("after the services ended: " + secret);

    const std::string log = LogText();
    for (const auto& c : cases)
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.logged << "\nin:\n" << log;
    // Once its owner is gone the text is no secret of ours any more: that line is the only
    // place it shows.
    const size_t shown = log.find(secret);
    const std::string before = "after the services ended: ";
    ASSERT_NE(shown, std::string::npos);
    ASSERT_GE(shown, before.size());
    EXPECT_EQ(log.substr(shown - before.size(), before.size()), before);
    EXPECT_EQ(log.find(secret, shown + 1), std::string::npos);
    EXPECT_EQ(log.find(ToLower(secret)), std::string::npos);
}

TEST_F(ServerLogInTheProductLog, AReplyQuotingTheMachineTokenIsLoggedWithoutIt) {
    test::TestKeyPair key;
    ASSERT_TRUE(key.Valid());
    test::UsageServer server(key);
    ASSERT_TRUE(server.Listening());
    test::TempDir exeDir;
    test::FakeSysfs sysfs;
    sysfs.AddAdapter("orvtest1", 2, "pci", "0a:1b:2c:3d:4e:5f");
    test::MemoryIni ini;
    ini.Set("server", "baseurl", server.BaseUrl());
    ini.Set("server", "pubkey", key.ScrambledPublicKey());
    const ServerServices::Options options{exeDir.Str(), sysfs.Root(), nullptr};

    // The first start makes the token and stores it; the second uses the stored one, and
    // this time the server answers with a body that quotes it in both cases.
    std::string token;
    {
        ServerServices services(ini, options);
        ASSERT_EQ(services.GetState(), ServerServices::State::kRunning);
        ASSERT_TRUE(services.WaitStartupFinished(kWorkerTimeoutMs));
        token = services.Settings().token;
    }
    ASSERT_EQ(token.size(), 16u);
    server.SetRawVersionReply("uuid=" + token + ";" + ToLower(token));
    {
        ServerServices services(ini, options);
        ASSERT_EQ(services.Settings().token, token);
        ASSERT_TRUE(services.WaitStartupFinished(kWorkerTimeoutMs));
    }

    const std::string log = LogText();
    EXPECT_NE(log.find("server: 服务器返回的Base64数据:: uuid=****;****"), std::string::npos)
        << log;
    EXPECT_NE(log.find("server: update check: "), std::string::npos) << log;
    EXPECT_EQ(log.find(token), std::string::npos) << log;
    EXPECT_EQ(log.find(ToLower(token)), std::string::npos) << log;
}

}  // namespace
}  // namespace orvane
