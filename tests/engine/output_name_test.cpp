/*
 * Checks how a recording's file name is built from a folder, a time and a mode, and how a taken
 * name is avoided. The first test compares strings only; the second puts real files in a temporary
 * folder, because the free name depends on what already exists there.
 */
#include "engine/writing/output_name.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

std::tm Feb1At170018() {
    std::tm t{};
    // A tm counts years from 1900 and months from 0.
    t.tm_year = 2021 - 1900;
    t.tm_mon = 1;  // February
    t.tm_mday = 1;
    t.tm_hour = 17;
    t.tm_min = 0;
    t.tm_sec = 18;
    return t;
}

TEST(OutputName, FolderSeparatorAndExtensionFollowTheFolderAndMode) {
    const std::tm t = Feb1At170018();
    struct Case {
        const char* folder;
        RecordMode mode;
        const char* name;
    };
    // An empty folder adds no separator, or the name would land in the root folder; a trailing
    // slash is not doubled.
    const Case cases[] = {
        {"", RecordMode::Desktop, "20210201_170018.mp4"},
        {"/home/ann/Rec", RecordMode::Desktop, "/home/ann/Rec/20210201_170018.mp4"},
        {"/home/ann/Rec/", RecordMode::Camera, "/home/ann/Rec/20210201_170018.mp4"},
        {"rec", RecordMode::Audio, "rec/20210201_170018.m4a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildOutputName(c.folder, t, c.mode), c.name) << "folder '" << c.folder << "'";
    }
}

// Stopping and starting again within one second must not overwrite the recording just made.
TEST(OutputName, ASecondRecordingInTheSameSecondGetsItsOwnName) {
    const test::TempDir dir;
    const std::tm t = Feb1At170018();
    const std::string folder = dir.Str();
    EXPECT_EQ(FreeOutputName(folder, t, RecordMode::Desktop), folder + "/20210201_170018.mp4");
    // The temporary stream closes at the end of this statement, so the file exists before the next
    // name is asked for.
    std::ofstream(folder + "/20210201_170018.mp4") << "first";
    EXPECT_EQ(FreeOutputName(folder, t, RecordMode::Desktop), folder + "/20210201_170018_2.mp4");
    // Sound alone has its own extension, so the same second is still free for it.
    EXPECT_EQ(FreeOutputName(folder, t, RecordMode::Audio), folder + "/20210201_170018.m4a");
    std::ofstream(folder + "/20210201_170018_2.mp4") << "second";
    // Camera shares the .mp4 extension with Desktop, so both earlier files count and the number
    // moves on to 3.
    EXPECT_EQ(FreeOutputName(folder, t, RecordMode::Camera), folder + "/20210201_170018_3.mp4");
}

}  // namespace
}  // namespace orvane
