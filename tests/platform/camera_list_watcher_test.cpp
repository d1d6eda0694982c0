// The camera list watcher on folders of the test's own with real inotify: which changes of a
// device folder and of the unplug file's folder are told, and that a burst is told once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/camera_list_watcher.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& file, const std::string& text = {}) {
    std::ofstream(file) << text;
}

// Runs the event loop for `ms`.
void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class CameraListWatch : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "camera_list_watcher_test";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            app_ = new QCoreApplication(argc, argv);
    }

    inline static QCoreApplication* app_ = nullptr;
};

// What is done in the folders once the watcher runs, and how often it tells of it: once for
// every change of the camera list, never for what cannot change it.
TEST_F(CameraListWatch, TellsOnceOfVideoNodesAndTheUnplugFileAndNothingElse) {
    using Action = std::function<void(const fs::path& dev, const fs::path& unplug)>;
    const struct Case {
        const char* name;
        bool unplugBesideNodes;  // the unplug file in the device folder itself
        Action action;
        int told;
    } cases[] = {
        {"a node appears", false, [](auto& dev, auto&) { Touch(dev / "video3"); }, 1},
        {"a node goes", false, [](auto& dev, auto&) { fs::remove(dev / "video0"); }, 1},
        {"udev changes a node's rights", false,
         [](auto& dev, auto&) { chmod((dev / "video0").c_str(), 0660); }, 1},
        {"a node is renamed", false,
         [](auto& dev, auto&) { fs::rename(dev / "video0", dev / "video7"); }, 1},
        {"nine nodes at once", false,
         [](auto& dev, auto&) {
             for (int i = 1; i <= 9; ++i)
                 Touch(dev / ("video" + std::to_string(i)));
         },
         1},
        {"other device nodes", false,
         [](auto& dev, auto&) {
             for (const char* other : {"vbi0", "media0", "video", "videoX", "tty5"})
                 Touch(dev / other);
             fs::remove(dev / "media1");
         },
         0},
        {"the unplug file is written", false,
         [](auto&, auto& unplug) { Touch(unplug, "synthetic:0\n"); }, 1},
        {"the unplug file is emptied", false, [](auto&, auto& unplug) { Touch(unplug); }, 1},
        {"the unplug file is removed", false,
         [](auto&, auto& unplug) { fs::remove(unplug); }, 1},
        {"the unplug file is replaced by a rename", false,
         [](auto&, auto& unplug) {
             Touch(unplug.parent_path() / "next", "synthetic:1\n");
             fs::rename(unplug.parent_path() / "next", unplug);
         },
         1},
        {"another file beside the unplug file", false,
         [](auto&, auto& unplug) { Touch(unplug.parent_path() / "other", "x"); }, 0},
        {"the unplug file beside the nodes", true,
         [](auto&, auto& unplug) { Touch(unplug, "synthetic:0\n"); }, 1},
        {"a node beside the unplug file", true,
         [](auto& dev, auto&) { Touch(dev / "video5"); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        const fs::path dev = dir.Path() / "dev";
        const fs::path unplug = c.unplugBesideNodes ? dev / "unplugged" : dir.Path() / "sw" / "unplugged";
        fs::create_directories(dev);
        fs::create_directories(unplug.parent_path());
        Touch(dev / "video0");
        Touch(dev / "media1");
        Touch(unplug);
        int told = 0;
        CameraListWatcher watcher([&] { ++told; });
        std::string error;
        ASSERT_TRUE(watcher.Start(dev.string(), unplug.string(), &error)) << error;
        c.action(dev, unplug);
        // Long past the settling time: a second report of the same burst would be here too.
        Pump(4 * CameraListWatcher::kSettleMs + 200);
        EXPECT_EQ(told, c.told);
    }
}

// A change after the first report is told again: the watcher goes on after telling.
TEST_F(CameraListWatch, TellsEveryBurstAndWatchesWithoutAnUnplugFile) {
    const test::TempDir dir;
    int told = 0;
    CameraListWatcher watcher([&] { ++told; });
    ASSERT_TRUE(watcher.Start(dir.Str(), ""));
    Touch(dir.Path() / "video0");
    Pump(2 * CameraListWatcher::kSettleMs + 200);
    EXPECT_EQ(told, 1);
    fs::remove(dir.Path() / "video0");
    Pump(2 * CameraListWatcher::kSettleMs + 200);
    EXPECT_EQ(told, 2);
}

TEST_F(CameraListWatch, AMissingDeviceFolderCannotBeWatched) {
    const test::TempDir dir;
    CameraListWatcher watcher([] {});
    std::string error;
    EXPECT_FALSE(watcher.Start((dir.Path() / "none").string(), "", &error));
    EXPECT_NE(error.find("none"), std::string::npos) << error;
}

}  // namespace
}  // namespace orvane
