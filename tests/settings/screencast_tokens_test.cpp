/*
 * Checks that remembered token texts survive being turned into lines, stored in the settings and
 * read again. Encoding writes one name, a tab, a token and a newline per entry, and decoding takes
 * such text back into a map, dropping whatever does not fit that form. The last test sends the map
 * through a settings file and reads it in a second store.
 */
#include "settings/screencast_tokens.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/settings_store.h"
#include "settings/settings_table.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

TEST(ScreenCastTokens, EncodeLeavesOutWhatALineCannotHold) {
    // Only two of the six entries can be written: the others have an empty side, or a tab or
    // newline that would be taken for a separator. The expected text is ordered by name, so DP-1
    // comes before HEADLESS-1.
    const ScreenCastTokens tokens = {{"HEADLESS-1", "aaaa-1"}, {"DP-1", "bbbb-2"},
                                     {"", "no-name"},          {"eDP-1", ""},
                                     {"two\tparts", "cccc"},   {"line", "dd\ndd"}};
    EXPECT_EQ(EncodeScreenCastTokens(tokens), "DP-1\tbbbb-2\nHEADLESS-1\taaaa-1\n");
    EXPECT_EQ(DecodeScreenCastTokens(EncodeScreenCastTokens(tokens)),
              (ScreenCastTokens{{"HEADLESS-1", "aaaa-1"}, {"DP-1", "bbbb-2"}}));
}

TEST(ScreenCastTokens, DecodeSkipsBadLinesAndNeverFails) {
    struct Case {
        const char* name;
        std::string text;
        ScreenCastTokens expected;
    };
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"no tab", "HEADLESS-1 aaaa\n", {}},
        {"no token", "HEADLESS-1\t\n", {}},
        {"no name", "\taaaa\n", {}},
        {"a token with a tab", "HEADLESS-1\taa\tbb\n", {}},
        {"good lines around bad ones",
         "DP-1\tx\ngarbage\n\nDP-2\ty",
         {{"DP-1", "x"}, {"DP-2", "y"}}},
        {"a name twice: the later", "DP-1\tx\nDP-1\ty\n", {{"DP-1", "y"}}},
        {"a carriage return", "DP-1\tx\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeScreenCastTokens(c.text), c.expected);
    }
}

TEST(ScreenCastTokens, AtMostAFewAreKept) {
    ScreenCastTokens many;
    std::string text;
    // The limit is checked on both sides: the second text never went through the encoder, so
    // decoding has to cap its 40 lines itself.
    for (int i = 0; i < 40; ++i) {
        many["OUT-" + std::to_string(100 + i)] = "token" + std::to_string(i);
        text += "OUT-" + std::to_string(100 + i) + "\ttoken\n";
    }
    EXPECT_EQ(DecodeScreenCastTokens(EncodeScreenCastTokens(many)).size(), kMostScreenCastTokens);
    EXPECT_EQ(DecodeScreenCastTokens(text).size(), kMostScreenCastTokens);
}

TEST(ScreenCastTokens, KeptInTheSettingsForTheNextStart) {
    test::TempDir dir;
    const std::string path = dir.Str() + "/OrvaneRecorder.conf";
    const ScreenCastTokens tokens = {{"HEADLESS-1", "c9b99940-ea33"}, {"HEADLESS-2", "77a0-11"}};
    {
        // The block ends this store before its file is copied for the next one.
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(path));
        EXPECT_TRUE(ReadScreenCastTokens(store).empty());
        EXPECT_TRUE(WriteScreenCastTokens(store, tokens));
    }
    const std::string copy = dir.Str() + "/next.conf";
    std::filesystem::copy_file(path, copy);
    SettingsStore next;
    ASSERT_TRUE(next.OpenFile(copy));
    EXPECT_EQ(ReadScreenCastTokens(next), tokens);
    // A value someone else wrote badly gives what can be read of it.
    ASSERT_TRUE(next.WriteString(settings::kScreenCastTokens, "HEADLESS-1\n\tx\nDP-3\tok\n"));
    EXPECT_EQ(ReadScreenCastTokens(next), (ScreenCastTokens{{"DP-3", "ok"}}));
}

}  // namespace
}  // namespace orvane
