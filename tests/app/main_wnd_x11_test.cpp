// The program on the test display, driven as a user would with the pointer: its main
// window's size and place, dragging by the caption, and what closing it does.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>

#include "settings/settings_store.h"
#include "tests/app/x11_desktop.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

constexpr int kTimeoutMs = 20000;
constexpr char kTitle[] = "Orvane Recorder";

class ProgramOnDisplay : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
        // Nothing of an earlier test may still be on the screen.
        ASSERT_TRUE(test::WaitFor([] { return !test::FindVisibleWindow(kTitle); }, kTimeoutMs));
    }
    void StoreDword(const char* name, uint32_t value) {
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile((home_.Path() / "config/Orvane/OrvaneRecorder.conf").string()));
        ASSERT_TRUE(store.WriteDword(name, value));
    }
    void Start(const std::vector<std::string>& arguments = {}) {
        program_ = std::make_unique<test::ChildProcess>();
        ASSERT_TRUE(program_->Start(
            ORVANE_RECORDER, arguments,
            {"QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + (home_.Path() / "config").string(),
             "XDG_STATE_HOME=" + (home_.Path() / "state").string(), "HOME=" + home_.Path().string(),
             "LSAN_OPTIONS=suppressions=" ORVANE_LSAN_SUPPRESSIONS}));
    }
    // Waits for the main window and returns its id and geometry.
    std::string WaitForWindow() {
        std::string id;
        EXPECT_TRUE(test::WaitFor(
            [&] {
                auto found = test::FindVisibleWindow(kTitle);
                if (found)
                    id = *found;
                return found.has_value();
            },
            kTimeoutMs));
        return id;
    }
    QRect Geometry(const std::string& id) { return test::WindowGeometry(id).value_or(QRect()); }

    test::TempDir home_;
    std::unique_ptr<test::ChildProcess> program_;
};

TEST_F(ProgramOnDisplay, TheMainWindowIsCentredAndMovesOnlyWhenDraggedByItsCaption) {
    Start();
    const std::string id = WaitForWindow();
    ASSERT_FALSE(id.empty());
    const QRect screen(0, 0, 1920, 1080);
    QRect start;
    // The window is moved to the centre right after it is mapped.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            start = Geometry(id);
            return start.center() == screen.center() || start.size() != QSize(960, 593);
        },
        kTimeoutMs));
    EXPECT_EQ(start.size(), QSize(960, 593));
    EXPECT_EQ(start.topLeft(), QPoint((1920 - 960) / 2, (1080 - 593) / 2));

    // A drag on the minimise button, released away from it: no move and no minimise.
    test::DragPointer(start.topLeft() + QPoint(960 - 60, 25), start.topLeft() + QPoint(700, 300));
    EXPECT_EQ(Geometry(id), start);
    EXPECT_TRUE(test::FindVisibleWindow(kTitle).has_value());

    // Below the caption strip nothing drags either.
    test::DragPointer(start.topLeft() + QPoint(400, 60), start.topLeft() + QPoint(500, 160));
    EXPECT_EQ(Geometry(id), start);

    // The title text in the caption drags the window along.
    test::DragPointer(start.topLeft() + QPoint(400, 25), start.topLeft() + QPoint(300, 125));
    EXPECT_TRUE(test::WaitFor(
        [&] { return Geometry(id).topLeft() == start.topLeft() + QPoint(-100, 100); }, kTimeoutMs))
        << "now at " << Geometry(id).x() << "," << Geometry(id).y();

    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->Wait(kTimeoutMs), 0);
}

TEST_F(ProgramOnDisplay, CloseHidesAndKeepsRunningOrEndsWithZeroAsTheSettingSays) {
    const struct {
        uint32_t closeTo;
        bool keepsRunning;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closeTo);
        StoreDword("close_to", c.closeTo);
        Start();
        const std::string id = WaitForWindow();
        ASSERT_FALSE(id.empty());
        QRect where;
        ASSERT_TRUE(test::WaitFor(
            [&] {
                where = Geometry(id);
                return where.center() == QRect(0, 0, 1920, 1080).center();
            },
            kTimeoutMs));
        const QPoint close = where.topLeft() + QPoint(960 - 20, 25);
        test::ClickAt(close);
        EXPECT_TRUE(test::WaitFor([] { return !test::FindVisibleWindow(kTitle); }, kTimeoutMs));
        if (c.keepsRunning) {
            EXPECT_FALSE(program_->Wait(1000).has_value());
            program_->Signal(SIGTERM);
        }
        EXPECT_EQ(program_->Wait(kTimeoutMs), 0);
    }
}

TEST_F(ProgramOnDisplay, StartedWithTheSystemItShowsNoWindow) {
    Start({"-autostart"});
    const auto log = home_.Path() / "state/OrvaneRecorder/OrvaneRecorder.log";
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return std::filesystem::exists(log) &&
                   test::RunCommand("grep -c 'started with the system' '" + log.string() + "'")
                           .find('1') == 0;
        },
        kTimeoutMs));
    test::WaitFor([] { return false; }, 500);
    EXPECT_FALSE(test::FindVisibleWindow(kTitle).has_value());
    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->Wait(kTimeoutMs), 0);
}

}  // namespace
}  // namespace orvane
