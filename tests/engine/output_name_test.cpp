#include "engine/output_name.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(OutputName, FolderSeparatorAndExtensionFollowTheFolderAndMode) {
    std::tm t{};
    t.tm_year = 2021 - 1900;
    t.tm_mon = 1;  // February
    t.tm_mday = 1;
    t.tm_hour = 17;
    t.tm_min = 0;
    t.tm_sec = 18;
    struct Case {
        const char* folder;
        RecordMode mode;
        const char* name;
    };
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

}  // namespace
}  // namespace orvane
