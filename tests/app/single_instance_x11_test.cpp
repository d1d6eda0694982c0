// Starting the program while it runs, on the test display: the second start brings the first
// window forward and ends with 0, a second start with -autostart leaves it as it is, the
// first keeps its hot keys, and a socket a killed run left behind does not stop a new start.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "settings/settings_store.h"
#include "tests/app/program_home.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

constexpr int kTimeoutMs = 20000;
constexpr char kWindow[] = "^Orvane Recorder$";

class SecondStart : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
        ASSERT_TRUE(test::WaitFor([] { return !test::FindVisibleWindow(kWindow); }, kTimeoutMs));
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(home_.SettingsFile()));
        // Close hides the window, so that there is something to bring forward.
        ASSERT_TRUE(store.WriteDword("close_to", 0));
    }
    std::unique_ptr<test::ChildProcess> Start(const std::vector<std::string>& arguments = {}) {
        auto program = std::make_unique<test::ChildProcess>();
        EXPECT_TRUE(program->Start(ORVANE_RECORDER, arguments, home_.Environment()));
        return program;
    }
    std::string Log() const { return home_.Log(); }
    bool LogHas(const std::string& text, size_t count = 1) const {
        const std::string log = Log();
        size_t found = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++found;
        return found >= count;
    }
    std::string WaitForWindow() {
        std::string id;
        EXPECT_TRUE(test::WaitFor(
            [&] {
                id = test::FindVisibleWindow(kWindow).value_or("");
                return !id.empty();
            },
            kTimeoutMs));
        return id;
    }
    bool WaitUntilHidden() {
        return test::WaitFor([] { return !test::FindVisibleWindow(kWindow); }, kTimeoutMs);
    }
    // Closes the window with its close button: with "hide" it only goes out of sight.
    void CloseToHide(const std::string& id) {
        const QRect where = test::WindowGeometry(id).value_or(QRect());
        test::ClickAt(where.topLeft() + QPoint(where.width() - 20, 25));
        ASSERT_TRUE(WaitUntilHidden());
    }

    test::ProgramHome home_;
};

TEST_F(SecondStart, BringsTheFirstWindowForwardAndEndsWhileTheFirstKeepsItsHotKeys) {
    auto first = Start();
    std::string id = WaitForWindow();
    ASSERT_FALSE(id.empty());
    CloseToHide(id);

    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool shows;
        const char* firstLogs;
    } cases[] = {
        {"-autostart leaves the hidden window hidden",
         {"-autostart"},
         false,
         "started again with -autostart: nothing to do"},
        {"a plain start shows it", {}, true, "started again: window shown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto second = Start(c.arguments);
        EXPECT_EQ(second->Wait(kTimeoutMs), 0) << second->Stderr();
        // The first one has acted on the request once it logs it.
        ASSERT_TRUE(test::WaitFor([&] { return LogHas(c.firstLogs); }, kTimeoutMs)) << Log();
        EXPECT_EQ(test::FindVisibleWindow(kWindow).has_value(), c.shows);
    }
    // One window: the second starts built none.
    EXPECT_TRUE(LogHas("start: already running", 2)) << Log();
    EXPECT_FALSE(LogHas("start: Orvane Recorder", 2)) << Log();

    // The show/hide hot key still reaches the first one.
    test::RunCommand("xdotool key F9");
    EXPECT_TRUE(WaitUntilHidden());
    test::RunCommand("xdotool key F9");
    EXPECT_FALSE(WaitForWindow().empty());

    EXPECT_TRUE(first->Wait(0) == std::nullopt) << "the first one ended";
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(kTimeoutMs), 0);
}

// A run that was killed cannot remove its socket; the next start must not take that file for
// a running program (nobody would answer) but start as the first.
TEST_F(SecondStart, ASocketLeftByAKilledRunDoesNotStopTheNextStart) {
    auto killed = Start();
    ASSERT_FALSE(WaitForWindow().empty());
    const auto socket = home_.Path() / "runtime/orvane-recorder.socket";
    ASSERT_TRUE(std::filesystem::exists(socket));
    killed->Signal(SIGKILL);
    killed->Wait();
    ASSERT_TRUE(WaitUntilHidden());
    ASSERT_TRUE(std::filesystem::exists(socket));

    auto next = Start();
    ASSERT_FALSE(WaitForWindow().empty()) << next->Stderr();
    // And it answers the start after it.
    auto third = Start();
    EXPECT_EQ(third->Wait(kTimeoutMs), 0) << third->Stderr();
    EXPECT_TRUE(LogHas("started again: window shown")) << Log();
    next->Signal(SIGTERM);
    EXPECT_EQ(next->Wait(kTimeoutMs), 0);
    EXPECT_FALSE(std::filesystem::exists(socket)) << "a clean end removes its socket";
}

}  // namespace
}  // namespace orvane
