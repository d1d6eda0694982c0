/*
 * Checks the settings file as the next program run would find it: values are read or written
 * through IniFile, then the file is copied and the copy is opened separately. Each test works in
 * its own temporary folder, so no state passes between them.
 */
#include "app/ini_file.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "tests/support/test_home.h"

namespace orvane {
namespace {

using test::TempDir;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(IniFile, SoftValuesBelowOneAreReplacedAndWrittenBack) {
    struct Case {
        const char* content;
        int id, version, operid;
        // What a later reader of the file finds.
        const char* storedId;
        const char* storedVersion;
    };
    // A number below one, missing or not numeric gives the default, 1001 for id and 100 for
    // version, and the file then holds that default. "12rc" reads as 12, which is valid, so its
    // text stays as it was; operid may be negative and is 0 when absent.
    const Case cases[] = {
        {"", 1001, 100, 0, "1001", "100"},
        {"[soft]\nid=7\nversion=215\noperid=3\n", 7, 215, 3, "7", "215"},
        {"[soft]\nid=0\nversion=abc\n", 1001, 100, 0, "1001", "100"},
        {"[soft]\nid=-4\nversion=12rc\noperid=-2\n", 1001, 12, -2, "1001", "12rc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        TempDir dir;
        const std::string path = dir.Str() + "/OrvaneRecorder.ini";
        // The unnamed stream closes at the end of this statement, so the content is on disk before
        // Open reads it.
        std::ofstream(path) << c.content;
        IniFile ini;
        ASSERT_TRUE(ini.Open(path));
        const IniFile::SoftValues soft = ini.ReadSoft();
        EXPECT_EQ(soft.id, c.id);
        EXPECT_EQ(soft.version, c.version);
        EXPECT_EQ(soft.operid, c.operid);

        // QSettings objects on one path share their state within a process. A copy under another
        // name shows what really reached the disk while ini is still open.
        const std::string copy = dir.Str() + "/copy.ini";
        std::filesystem::copy_file(path, copy);
        QSettings later(QString::fromStdString(copy), QSettings::IniFormat);
        EXPECT_EQ(later.value("soft/id").toString().toStdString(), c.storedId);
        EXPECT_EQ(later.value("soft/version").toString().toStdString(), c.storedVersion);
        // operid is never written.
        EXPECT_EQ(later.contains("soft/operid"),
                  std::string(c.content).find("operid") != std::string::npos);
    }
}

TEST(IniFile, TokenAndOtherTextsRoundTrip) {
    TempDir dir;
    IniFile ini;
    // The folder "sub" does not exist yet, and Open must still succeed.
    ASSERT_TRUE(ini.Open(dir.Str() + "/sub/OrvaneRecorder.ini"));
    EXPECT_EQ(ini.ReadUuid(), "");
    EXPECT_EQ(ini.Read("server", "url", "none"), "none");
    ASSERT_TRUE(ini.WriteUuid("A1B2C3D4E5F6G7H8I9J"));
    // The comma matters: the INI format of QSettings splits an unquoted value at commas into a
    // list.
    ASSERT_TRUE(ini.Write("server", "url", "http://example.org/a,b"));
    EXPECT_EQ(ini.ReadUuid(), "A1B2C3D4E5F6G7H8I9J");
    const std::string text = ReadAll(ini.Path());
    EXPECT_NE(text.find("[config]\nuuid=A1B2C3D4E5F6G7H8I9J"), std::string::npos) << text;

    IniFile next;
    std::filesystem::copy_file(ini.Path(), dir.Str() + "/next.ini");
    ASSERT_TRUE(next.Open(dir.Str() + "/next.ini"));
    EXPECT_EQ(next.ReadUuid(), "A1B2C3D4E5F6G7H8I9J");
    EXPECT_EQ(next.Read("server", "url", ""), "http://example.org/a,b");
}

TEST(IniFile, LivesBesideTheProgramUnlessThatFolderIsNotWritable) {
    TempDir dir;
    EXPECT_EQ(IniFile::ChoosePath(dir.Str()), dir.Str() + "/OrvaneRecorder.ini");
    // A folder that does not exist counts as not writable, so the path falls back to the
    // configuration folder under the test home.
    EXPECT_EQ(IniFile::ChoosePath(dir.Str() + "/missing"),
              test::TestHomePath() + "/config/Orvane/OrvaneRecorder.ini");
}

}  // namespace
}  // namespace orvane
