/*
 * Checks how a recorder command line, given as a list of words, is turned into options or refused.
 * ParseRecorderOptions returns an empty result for a line it refuses and puts the reason into the
 * string it was passed, so the tests assert the result before they read its fields. A field keeps
 * its default when its option is absent, and for several fields a second flag tells that default
 * from a value the user typed.
 */
#include "cli/recorder_options.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(RecorderOptions, DefaultsRecordTheWholeDesktopAtTwentyFramesWithTheCursor) {
    std::string error;
    auto o = ParseRecorderOptions({}, &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->mode, RecordMode::Desktop);
    EXPECT_EQ(o->seconds, 0);
    EXPECT_FALSE(o->region);
    EXPECT_EQ(o->fps, 20);
    EXPECT_TRUE(o->recordMouse);
    EXPECT_EQ(o->videoQuality, 55);
    EXPECT_TRUE(o->outputDir.empty());
    // The 20 and 55 above are fallbacks, not choices: when the plan is made, a stored frame rate
    // of 5 still beats this 20.
    EXPECT_FALSE(o->fpsGiven || o->videoQualityGiven || o->cursorGiven);
}

TEST(RecorderOptions, ReadsEachOptionInBothSpellings) {
    std::string error;
    auto o = ParseRecorderOptions({"--mode=camera", "--seconds", "2.5", "--output=/tmp/x",
                                   "--region", "10,20,300,200", "--fps=30", "--no-cursor",
                                   "--video-quality", "80", "--audio-quality=10", "--list-devices"},
                                  &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->mode, RecordMode::Camera);
    EXPECT_DOUBLE_EQ(o->seconds, 2.5);
    EXPECT_EQ(o->outputDir, "/tmp/x");
    ASSERT_TRUE(o->region);
    EXPECT_EQ(o->region->left, 10);
    EXPECT_EQ(o->region->top, 20);
    // The option's last two numbers are a width and a height: 10 + 300 = 310, and below 20 + 200 =
    // 220.
    EXPECT_EQ(o->region->right, 310) << "right edge is exclusive";
    EXPECT_EQ(o->region->bottom, 220);
    EXPECT_EQ(o->fps, 30);
    EXPECT_FALSE(o->recordMouse);
    EXPECT_EQ(o->videoQuality, 80);
    EXPECT_EQ(o->audioQuality, 10);
    EXPECT_TRUE(o->listDevices);
    EXPECT_TRUE(o->fpsGiven && o->videoQualityGiven && o->audioQualityGiven && o->cursorGiven &&
                o->modeGiven);
}

TEST(RecorderOptions, RejectsValuesOutOfRangeOrMalformed) {
    // The track flags come in both orders, so that a later flag cannot quietly win over an earlier
    // one. A region of width 0 is refused just like one with five numbers.
    const std::vector<std::vector<std::string>> bad = {
        {"--fps", "61"},
        {"--fps"},
        {"--seconds", "0"},
        {"--seconds", "inf"},
        {"--region", "1,2,0,4"},
        {"--region", "1,2,3,4,5"},
        {"--region", "-1,2,3,4"},
        {"--whole-screen", "--region", "0,0,320,240"},
        {"--screen", "0", "--whole-screen"},
        {"--screen"},
        {"--mode", "screen"},
        {"--audio-quality", "0"},
        {"--output", ""},
        {"--separate-tracks", "--mixed-track-only"},
        {"--mixed-track-only", "--separate-tracks"},
        {"--constant-frame-rate", "--variable-frame-rate"},
        {"-x"},
    };
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(ParseRecorderOptions(args, &error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

// The sound-track choice is given, either way, or left to what the window stored.
TEST(RecorderOptions, TheSoundTrackChoiceIsEitherFlagOrNone) {
    struct Case {
        std::vector<std::string> args;
        // No value means that neither flag was typed, which must stay apart from false, the result
        // of --mixed-track-only.
        std::optional<bool> separate;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{"--separate-tracks"}, true},
        {{"--mixed-track-only"}, false},
        {{"--separate-tracks", "--separate-tracks"}, true},
    };
    for (const Case& c : cases) {
        std::string error;
        auto o = ParseRecorderOptions(c.args, &error);
        ASSERT_TRUE(o) << error;
        EXPECT_EQ(o->separateTracks, c.separate) << ::testing::PrintToString(c.args);
    }
    EXPECT_NE(std::string(RecorderUsage()).find("--separate-tracks"), std::string::npos);
    EXPECT_NE(std::string(RecorderUsage()).find("--mixed-track-only"), std::string::npos);
}

}  // namespace
}  // namespace orvane
