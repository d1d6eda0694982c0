/*
 * Tests the store against real files: typed values, damaged content, a folder that can't be
 * written and the default location. A later program start is imitated by copying the written file
 * and opening the copy with a second store. Reads give an optional, so a missing value or one of
 * another kind is nullopt, while opening and writing report success as a bool.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "settings/settings_table.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// QSettings keeps a file it has read in memory for the whole process; a copy under a new
// name is the only way to see what a later start of the program will parse from disk.
std::string CopyForNextStart(const std::string& path, const std::string& name) {
    const std::string copy = (fs::path(path).parent_path() / name).string();
    // copy_file throws if the target exists, so a name works once per folder.
    fs::copy_file(path, copy);
    return copy;
}

void WriteFile(const std::string& path, const std::string& content) {
    // The unnamed stream is closed at the end of this statement, so the content is in the file
    // before the caller goes on.
    std::ofstream(path, std::ios::binary) << content;
}

TEST(SettingsStore, ValuesReadBackWithTheirTypeNowAndAtTheNextStart) {
    TempDir dir;
    const std::string path = dir.Str() + "/OrvaneRecorder.conf";
    const BinaryValue region{-5, 0, 1919, 1079};
    // Comma, @, quotes and non-ASCII letters are special or need escaping in the INI format
    // QSettings writes, so this text tests the way out and back.
    const std::string folder = "/home/ann/录像, @2021 \"x\"/";
    SettingsStore store;
    ASSERT_TRUE(store.OpenFile(path));
    EXPECT_TRUE(store.WriteDword("count_down_val", 4));
    // The largest 32-bit value must not come back as -1 or cut short.
    EXPECT_TRUE(store.WriteDword("hotkey_1000", 0xFFFFFFFF));
    EXPECT_TRUE(store.WriteBinary("desktop_select_rgn", region));
    EXPECT_TRUE(store.WriteString("output_dir", folder));
    // Written and then deleted: it must read as nullopt, not as the 0 it held.
    EXPECT_TRUE(store.WriteDword("camera_flip", 0));
    EXPECT_TRUE(store.DeleteValue("camera_flip"));

    SettingsStore next;
    ASSERT_TRUE(next.OpenFile(CopyForNextStart(path, "next.conf")));
    EXPECT_FALSE(next.HadUnreadableLines());
    for (const SettingsStore* s : {&store, &next}) {
        SCOPED_TRACE(s == &store ? "this run" : "next start");
        EXPECT_EQ(s->ReadDword("count_down_val"), 4u);
        EXPECT_EQ(s->ReadDword("hotkey_1000"), 0xFFFFFFFFu);
        EXPECT_EQ(s->ReadBinary("desktop_select_rgn"), region);
        EXPECT_EQ(s->ReadString("output_dir"), folder);
        EXPECT_EQ(s->ReadDword("camera_flip"), std::nullopt);
        // A value of another kind is no value at all.
        EXPECT_EQ(s->ReadBinary("count_down_val"), std::nullopt);
        EXPECT_EQ(s->ReadDword("desktop_select_rgn"), std::nullopt);
        EXPECT_EQ(s->ReadString("desktop_select_rgn"), std::nullopt);
        EXPECT_EQ(s->ReadDword("output_dir"), std::nullopt);
        EXPECT_EQ(s->ReadBinary("output_dir"), std::nullopt);
        EXPECT_EQ(s->ReadDword("no_such_value"), std::nullopt);
    }
}

TEST(SettingsStore, UnreadableOrForeignFilesGiveDefaultsAndAreCleanedByTheNextWrite) {
    static const char kJunk[] = "\x01\xff\x00[\x9c=\n\xfe\xfd\n[general";
    struct Case {
        const char* what;
        std::string content;
        bool unreadableLines;
    };
    // The junk is built with its length because it contains a zero byte: read as a C string it
    // would end after two bytes. sizeof less 1 drops only the closing zero. The third file is
    // well-formed, so no line counts as unreadable, yet its values are of no use and the defaults
    // must still appear.
    const Case cases[] = {
        {"random bytes", std::string(kJunk, sizeof kJunk - 1), true},
        {"JSON", "{\"count_down_val\": 4, \"left_tab_sel\": 1}\n", true},
        {"another program's values under our names",
         "[General]\ncount_down_val=four\nleft_tab_sel=-1\ndesktop_select_rgn=0,0,10,10\n"
         "desktop_frames=@ByteArray(abc)\noutput_dir=\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.Str() + "/OrvaneRecorder.conf";
        WriteFile(path, c.content);
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(path));
        EXPECT_EQ(store.HadUnreadableLines(), c.unreadableLines);
        EXPECT_EQ(ReadSetting(store, settings::CountDownVal()), 3u);
        EXPECT_EQ(ReadSetting(store, settings::LeftTabSel()), 0u);
        EXPECT_EQ(settings::ReadDesktopFrames(store), 20u);
        EXPECT_EQ(store.ReadBinary(settings::kDesktopSelectRgn), std::nullopt);

        // A single write must replace the file's content, so the copy opened next has no
        // unreadable lines left.
        ASSERT_TRUE(store.WriteDword("left_tab_sel", 2));
        SettingsStore next;
        ASSERT_TRUE(next.OpenFile(CopyForNextStart(path, "next.conf")));
        EXPECT_FALSE(next.HadUnreadableLines());
        EXPECT_EQ(ReadSetting(next, settings::LeftTabSel()), 2u);
    }
}

TEST(SettingsStore, AFailedWriteIsReportedAndTheValueHoldsForThisRun) {
    TempDir dir;
    const std::string folder = dir.Str() + "/Orvane";
    const std::string path = folder + "/OrvaneRecorder.conf";
    SettingsStore store;
    ASSERT_TRUE(store.OpenFile(path));
    ASSERT_TRUE(store.WriteDword("record_mouse", 1));
    // The folder is gone and a file has its name: nothing can be written there any more.
    fs::remove_all(folder);
    WriteFile(folder, "");
    EXPECT_FALSE(store.WriteDword("record_mouse", 0));
    // The failed write still changes the value in memory: 0 is read, not the 1 saved before.
    EXPECT_EQ(store.ReadDword("record_mouse"), 0u);
}

TEST(SettingsStore, TheUserStoreLivesInTheXdgConfigFolder) {
    SettingsStore store;
    ASSERT_TRUE(store.Open());
    // XDG_CONFIG_HOME must be set for the test run, since a std::string can't be built from a null
    // pointer.
    const std::string expected =
        std::string(std::getenv("XDG_CONFIG_HOME")) + "/Orvane/OrvaneRecorder.conf";
    EXPECT_EQ(store.FileName(), expected);
    ASSERT_TRUE(store.WriteDword("close_to", 0));
    EXPECT_TRUE(fs::exists(expected));

    TempDir dir;
    WriteFile(dir.Str() + "/file", "");
    SettingsStore blocked;
    // The parent of this path is a regular file, so no folder can be made for the store; it stays
    // closed and refuses writes.
    EXPECT_FALSE(blocked.OpenFile(dir.Str() + "/file/OrvaneRecorder.conf"));
    EXPECT_FALSE(blocked.IsOpen());
    EXPECT_FALSE(blocked.WriteDword("close_to", 1));
}

}  // namespace
}  // namespace orvane
