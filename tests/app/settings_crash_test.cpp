#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "settings/settings_store.h"
#include "tests/app/settings_burst.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

ino_t Inode(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// What the store relies on: QSettings never writes the file in place but replaces it with
// a new one, and leaves nothing else behind.
TEST(SettingsCrash, EveryWriteReplacesTheWholeFile) {
    TempDir dir;
    const std::string path = dir.Str() + "/OrvaneRecorder.conf";
    SettingsStore store;
    ASSERT_TRUE(store.OpenFile(path));
    ASSERT_TRUE(store.WriteDword("left_tab_sel", 1));
    const ino_t first = Inode(path);
    ASSERT_TRUE(store.WriteDword("left_tab_sel", 2));
    EXPECT_NE(Inode(path), first);
    EXPECT_EQ(Entries(dir.Str()), std::set<std::string>({"OrvaneRecorder.conf"}));
}

TEST(SettingsCrash, AKillDuringABurstOfWritesLeavesAFileTheNextStartReads) {
    TempDir dir;
    const std::string path = dir.Str() + "/OrvaneRecorder.conf";
    constexpr int kKills = 12;
    // A sync holds the lock file; one found after a kill shows the kill hit a write.
    int killsDuringAWrite = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        test::ChildProcess writer;
        // The next writer also has to get past the lock file the killed one left behind.
        ASSERT_TRUE(writer.Start(ORVANE_BURST_WRITER, {path}));
        ASSERT_TRUE(writer.WaitForOutput("ready", 60000));
        std::this_thread::sleep_for(std::chrono::milliseconds(kill * 7 % 30));
        writer.Signal(SIGKILL);
        ASSERT_EQ(writer.Wait(10000), 128 + SIGKILL);
        if (fs::exists(path + ".lock"))
            ++killsDuringAWrite;

        // A copy this process has never read, so it is parsed from disk like at a start.
        const std::string copy = dir.Str() + "/check.conf";
        fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(copy));
        EXPECT_FALSE(store.HadUnreadableLines());
        for (int key = 0; key < test::kBurstKeys; ++key) {
            const std::optional<uint32_t> dword = store.ReadDword(test::BurstName(key, "dword"));
            ASSERT_TRUE(dword) << key;
            EXPECT_EQ(*dword % 1000, uint32_t(key));
            const uint32_t round = *dword / 1000;
            // The other two values of the key are from this round or the one before.
            const std::optional<BinaryValue> binary =
                store.ReadBinary(test::BurstName(key, "binary"));
            ASSERT_TRUE(binary) << key;
            EXPECT_TRUE(*binary == test::BurstBinary(key, round) ||
                        (round > 0 && *binary == test::BurstBinary(key, round - 1)))
                << key;
            const std::optional<std::string> text = store.ReadString(test::BurstName(key, "text"));
            ASSERT_TRUE(text) << key;
            EXPECT_TRUE(*text == test::BurstText(key, round) ||
                        (round > 0 && *text == test::BurstText(key, round - 1)))
                << key;
        }
        fs::remove(copy);
        // The next start finds the file and no temporary file of a write the kill cut short.
        // A lock file may stay: one whose owner cannot be read from it (killed while taking
        // the lock) counts as stale only once it is old.
        {
            SettingsStore next;
            ASSERT_TRUE(next.OpenFile(path));
        }
        std::set<std::string> entries = Entries(dir.Str());
        entries.erase("OrvaneRecorder.conf.lock");
        EXPECT_EQ(entries, std::set<std::string>({"OrvaneRecorder.conf"}));
    }
    EXPECT_GT(killsDuringAWrite, 0);
    SettingsStore next;
    ASSERT_TRUE(next.OpenFile(path));
    EXPECT_TRUE(next.WriteDword("left_tab_sel", 1));
}

}  // namespace
}  // namespace orvane
