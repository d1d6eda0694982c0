// The program with its server services turned on, as a user runs it on the test display: an
// OrvaneRecorder.ini beside the executable points them at a server on the loopback interface.
// A recording made with the hot key is reported with its length; a network library that does
// not start is said in a message box, and nothing is sent.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "server/machine_identity.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "tests/app/program_home.h"
#include "tests/app/x11_desktop.h"
#include "tests/server/fake_sysfs.h"
#include "tests/server/test_key_pair.h"
#include "tests/server/usage_server.h"
#include "tests/support/child_process.h"
#include "tests/support/media_file.h"

namespace orvane {
namespace {

constexpr int kTimeoutMs = 20000;

class ServerServicesOn : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
        ASSERT_TRUE(test::WaitFor([] { return !test::FindVisibleWindow("^Orvane Recorder$"); },
                                  kTimeoutMs));
        ASSERT_TRUE(key_.Valid());
        ASSERT_TRUE(server_.Listening());
        // A copy of the program, so that its INI file is the test's, beside it.
        std::filesystem::create_directories(home_.Path() / "bin");
        ASSERT_TRUE(std::filesystem::copy_file(ORVANE_RECORDER, program_));
        std::ofstream(home_.Path() / "bin/OrvaneRecorder.ini")
            << "[server]\nbaseurl=" << server_.BaseUrl()
            << "\npubkey=" << key_.ScrambledPublicKey() << "\n";
        // The machine's identity is the test's: one PCI adapter.
        sysfs_.AddAdapter("orvtest1", 2, "pci", "0a:1b:2c:3d:4e:5f");
        std::filesystem::create_directories(folder_);
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(home_.SettingsFile()));
        ASSERT_TRUE(store.WriteString(settings::kOutputDir, folder_.string()));
        ASSERT_TRUE(store.WriteDword("count_down", 0));
    }
    // Starts the program in a mount namespace where the test's adapter list stands in for
    // the machine's.
    void Start(const std::vector<std::string>& environment = {}) {
        if (!test::HaveOwnMountNamespace())
            GTEST_SKIP() << "no mount namespace for a machine identity of the test's own";
        std::vector<std::string> arguments = test::OwnMountNamespace();
        const std::string unshare = arguments.front();
        arguments.erase(arguments.begin());
        arguments.insert(arguments.end(),
                         {"/bin/sh", "-c", "mount --bind \"$0\" /sys/class/net && exec \"$@\"",
                          sysfs_.Root() + "/class/net", program_.string()});
        // A proxy from the environment would take loopback requests elsewhere.
        std::vector<std::string> env{"no_proxy=*", "NO_PROXY=*"};
        env.insert(env.end(), environment.begin(), environment.end());
        running_ = std::make_unique<test::ChildProcess>();
        ASSERT_TRUE(running_->Start(unshare, arguments, home_.Environment(env)));
    }
    bool Logged(const std::string& text) {
        return test::WaitFor([&] { return home_.Log().find(text) != std::string::npos; },
                             kTimeoutMs);
    }
    bool WindowShown() {
        return test::WaitFor([] { return test::FindVisibleWindow("^Orvane Recorder$").has_value(); },
                             kTimeoutMs);
    }
    // The machine token the program stored.
    std::string StoredToken() {
        std::ifstream ini(home_.Path() / "bin/OrvaneRecorder.ini");
        for (std::string line; std::getline(ini, line);)
            if (line.rfind("uuid=", 0) == 0)
                return line.substr(5);
        return {};
    }

    test::TestKeyPair key_;
    test::UsageServer server_{key_};
    test::FakeSysfs sysfs_;
    test::ProgramHome home_;
    const std::filesystem::path program_ = home_.Path() / "bin/orvane-recorder";
    const std::filesystem::path folder_ = home_.Path() / "recordings";
    std::unique_ptr<test::ChildProcess> running_;
};

TEST_F(ServerServicesOn, ARecordingsLengthIsReportedToTheServer) {
    Start();
    ASSERT_TRUE(WindowShown()) << home_.Log();
    // The start-up report and the version query come first.
    std::vector<test::UsageServer::Request> requests = server_.WaitForRequests(2, kTimeoutMs);
    ASSERT_EQ(requests.size(), 2u) << home_.Log();
    ASSERT_TRUE(Logged("server: update check:"));

    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(Logged("record: recording into")) << home_.Log();
    test::WaitFor([] { return false; }, 2600);
    test::RunCommand("xdotool key F7");
    ASSERT_TRUE(Logged("record: finished")) << home_.Log();

    requests = server_.WaitForRequests(3, kTimeoutMs);
    ASSERT_EQ(requests.size(), 3u) << home_.Log();
    const test::UsageServer::Request& report = requests[2];
    EXPECT_EQ(report.path, "/client/reportlog");
    ASSERT_TRUE(report.message.has_value());
    EXPECT_TRUE(report.message->checksumOk);
    const std::string token = StoredToken();
    EXPECT_EQ(token.size(), 16u);
    EXPECT_TRUE(MachineIdentity(sysfs_.Root()).TokenMatchesMachine(token))
        << "made from the test's adapter";
    EXPECT_EQ(report.message->Param("uuid"), token);
    EXPECT_EQ(report.message->Param("softid"), "1001");
    EXPECT_EQ(report.message->Param("type"), "6");
    // The recording's whole seconds as the window counted them: those of the file, or one
    // more (the window counts from the key, the file from its first picture).
    const int detail = std::atoi(report.message->Param("detail").c_str());
    const std::vector<std::string> files = test::RecordingsIn(folder_.string());
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(test::WaitFor([&] { return test::IsFinishedRecording(files[0]); }, kTimeoutMs));
    const test::MediaSummary file = test::ReadMediaFile(files[0]);
    ASSERT_TRUE(file.opened) << file.error;
    double seconds = 0;
    for (const test::StreamSummary& s : file.streams)
        seconds = std::max(seconds, s.endSeconds);
    EXPECT_GE(detail, 2) << "the seconds recorded, not the start-up report's 0";
    EXPECT_GE(detail, int(seconds)) << seconds << " s recorded";
    EXPECT_LE(detail, int(seconds) + 1) << seconds << " s recorded";
    EXPECT_TRUE(Logged("record: stopped after " + std::to_string(detail) + " s"));

    running_->Signal(SIGTERM);
    EXPECT_EQ(running_->Wait(kTimeoutMs), 0) << running_->Stderr();
    EXPECT_EQ(server_.Requests().size(), 3u) << "one report per recording";
}

TEST_F(ServerServicesOn, ANetworkThatDoesNotStartIsSaidAndNothingIsSent) {
    // Under AddressSanitizer the preloaded library comes before its runtime; that is fine
    // for a library that only answers one call.
    const char* asan = std::getenv("ASAN_OPTIONS");
    Start({std::string("LD_PRELOAD=") + ORVANE_REFUSE_NETWORK,
           "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"});
    // The message box comes before the main window, which waits for its answer.
    std::string box;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            box = test::FindVisibleWindow("^Quorlin").value_or("");
            return !box.empty();
        },
        kTimeoutMs))
        << home_.Log() << running_->Stderr();
    EXPECT_FALSE(test::FindVisibleWindow("^Orvane Recorder$").has_value());
    EXPECT_TRUE(Logged("server: server services off: the network library could not be "
                       "initialised"));
    // The press alone: the box is gone before a release could reach it.
    test::RunCommand("xdotool keydown --window " + box + " Return");
    ASSERT_TRUE(WindowShown()) << "the program goes on without its server";
    EXPECT_FALSE(test::FindVisibleWindow("^Quorlin").has_value());
    running_->Signal(SIGTERM);
    EXPECT_EQ(running_->Wait(kTimeoutMs), 0) << running_->Stderr();
    EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
}  // namespace orvane
