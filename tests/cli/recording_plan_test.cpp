/*
 * Checks how command-line options, the settings stored by the main window and the lists of
 * connected devices become one recording plan. Options come from ParseRecorderOptions or a
 * default-built RecorderOptions, stored settings from Stored, and MakeRecordingPlan combines them
 * with the device lists and fills in the plan. The rule throughout is that a typed option beats a
 * stored setting, and a stored setting beats an option's default. A refusal returns false with the
 * reason in the error string, so the plan is read only after the call returned true.
 * ScreenChoiceText then words the choice of screen from the finished plan.
 */
#include "cli/recording_plan.h"

#include "cli/plan_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

// An endpoint is its id, its description and whether it is the default one. `default` on the
// command line takes the entry flagged true, so it means speaker1 here and mic1 in the list below.
const std::vector<AudioEndpoint> kSpeakers{{"speaker1", "Speaker 1", true},
                                           {"speaker2", "Speaker 2", false}};
const std::vector<AudioEndpoint> kMics{{"mic1", "Microphone 1", true}, {"mic2", "Headset", false}};

// Settings as the window might have stored them for one mode. The desktop values differ from the
// options' defaults, so a test can tell which source won: frame rate 5 against 20, cursor off
// against on, video quality 30 against 55.
RecorderDefaults Stored(RecordMode mode) {
    RecorderDefaults d;
    d.outputDir = "/rec/";
    // 0 stands for no stored rate: a sound plan then falls back to the option's default of 20.
    d.fps = mode == RecordMode::Desktop ? 5 : 0;
    d.recordMouse = false;
    d.videoQuality = mode == RecordMode::Audio ? 0 : 30;
    d.audioQuality = 70;
    // A row holds the device, whether it is connected, whether it is ticked, and its volume. Only
    // speaker2 is ticked, at volume 40, so it is the stored speaker in the tests below.
    d.speakerRows = {{{kDefaultOutputId, "Speaker 1", false}, true, false, 100},
                     {kSpeakers[0], true, false, 100},
                     {kSpeakers[1], true, true, 40}};
    // mic1 is ticked for sound mode alone, so without --mic a desktop plan has no microphone and a
    // sound plan has mic1.
    d.micRows = {{kMics[0], true, mode == RecordMode::Audio, 80}, {kMics[1], true, false, 100}};
    return d;
}

// Flattens the plan's devices to strings that compare in one step, kind and order included: the
// ticked speaker2 becomes "S:speaker2".
std::vector<std::string> Ids(const RecordingPlan& p) {
    std::vector<std::string> ids;
    // The parentheses keep the choice of prefix together: + binds tighter than ?:, so without them
    // a speaker would yield "S:" with no id.
    for (const AudioDeviceRequest& r : p.sound)
        ids.push_back((r.kind == AudioFlow::Render ? "S:" : "M:") + r.id);
    return ids;
}

TEST(RecordingPlan, StoredChoicesApplyUnlessAnOptionOverridesThem) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        RecordMode mode;
        std::vector<std::string> devices;
        int fps;
    };
    // An option replaces the stored choice for its own kind of device and leaves the other kind
    // alone, so the row with two --mic options keeps S:speaker2. In that row `headset` finds mic2
    // by description and `mic2` finds it by id, yet it is listed once. `--speaker none` leaves no
    // device at all because the desktop settings tick no microphone.
    const Case cases[] = {
        {"stored choices", {}, RecordMode::Desktop, {"S:speaker2"}, 5},
        {"--fps wins", {"--fps", "30"}, RecordMode::Desktop, {"S:speaker2"}, 30},
        {"default devices by name",
         {"--speaker", "default", "--mic", "default"},
         RecordMode::Desktop,
         {"S:speaker1", "M:mic1"},
         5},
        {"none turns a kind off", {"--speaker", "none"}, RecordMode::Desktop, {}, 5},
        {"the default output, followed",
         {"--speaker", "default-output"},
         RecordMode::Desktop,
         {"S:@DEFAULT_SINK@"},
         5},
        {"by description, any case, twice counts once",
         {"--mic", "headset", "--mic", "mic2"},
         RecordMode::Desktop,
         {"S:speaker2", "M:mic2"},
         5},
        {"sound mode, no frame rate stored: the option's default",
         {"--mode", "audio"},
         RecordMode::Audio,
         {"S:speaker2", "M:mic1"},
         20},
    };
    for (const Case& c : cases) {
        std::string error;
        auto options = ParseRecorderOptions(c.args, &error);
        ASSERT_TRUE(options) << error;
        RecordingPlan plan;
        ASSERT_TRUE(MakeRecordingPlan(*options, Stored(c.mode), kSpeakers, kMics, {}, plan, &error))
            << c.name << ": " << error;
        EXPECT_EQ(Ids(plan), c.devices) << c.name;
        EXPECT_EQ(plan.fps, c.fps) << c.name;
        EXPECT_EQ(plan.outputDir, "/rec/") << c.name;
    }
    // The stored kind of frame rate, unless an option names one.
    struct RateCase {
        bool stored;
        std::vector<std::string> args;
        bool constant;
    };
    // Both flags are tried against a stored value that says the opposite, so a plan that ignored
    // the flag would fail.
    const RateCase rates[] = {{true, {}, true},
                              {false, {}, false},
                              {true, {"--variable-frame-rate"}, false},
                              {false, {"--constant-frame-rate"}, true}};
    for (const RateCase& c : rates) {
        std::string error;
        auto options = ParseRecorderOptions(c.args, &error);
        ASSERT_TRUE(options) << error;
        RecorderDefaults stored = Stored(RecordMode::Desktop);
        stored.constantFrameRate = c.stored;
        RecordingPlan plan;
        ASSERT_TRUE(MakeRecordingPlan(*options, stored, kSpeakers, kMics, {}, plan, &error));
        EXPECT_EQ(plan.constantFrameRate, c.constant) << c.stored << " " << c.args.size();
    }
}

TEST(RecordingPlan, TakesStoredVolumesQualitiesAndRegion) {
    RecorderDefaults stored = Stored(RecordMode::Desktop);
    // Left, top, right and bottom, the last two inclusive: 649 + 1 = 650 and 499 + 1 = 500, which
    // makes the size in the text below 650 - 10 = 640 by 500 - 20 = 480.
    stored.region = BinaryValue{10, 20, 649, 499};
    // Nothing is marked as given here, so the stored qualities and cursor setting must come
    // through.
    RecorderOptions options;
    RecordingPlan plan;
    std::string error;
    ASSERT_TRUE(MakeRecordingPlan(options, stored, kSpeakers, kMics, {}, plan, &error)) << error;
    // Has to stop the test on failure, since sound[0] does not exist in an empty list.
    ASSERT_EQ(plan.sound.size(), 1u);
    EXPECT_EQ(plan.sound[0].volume, 40);
    EXPECT_EQ(plan.videoQuality, 30);
    EXPECT_EQ(plan.audioQuality, 70);
    EXPECT_FALSE(plan.recordMouse);
    EXPECT_FALSE(plan.constantFrameRate) << "as stored";
    EXPECT_EQ(plan.region.right, 650) << "stored edges are inclusive";
    EXPECT_EQ(plan.region.bottom, 500);
    EXPECT_TRUE(plan.regionStored);
    EXPECT_EQ(ScreenChoiceText(plan, 1920, 1080),
              "the region 10,20,640,480 of the 1920x1080 screen (stored by the main window; "
              "--whole-screen records it all)");

    // --whole-screen and --region win over the stored region, and say so.
    struct Case {
        std::vector<std::string> args;
        const char* text;
    };
    // The stored region is still set for both rows, and the plan is the one filled above with
    // regionStored true, so the call has to reset that flag and not merely leave it alone.
    const Case cases[] = {
        {{"--whole-screen"}, "the whole of the 1920x1080 screen (--whole-screen)"},
        {{"--region", "0,0,320,240"}, "the region 0,0,320,240 of the 1920x1080 screen (--region)"},
    };
    for (const Case& c : cases) {
        const std::optional<RecorderOptions> given = ParseRecorderOptions(c.args, &error);
        ASSERT_TRUE(given) << error;
        ASSERT_TRUE(MakeRecordingPlan(*given, stored, kSpeakers, kMics, {}, plan, &error)) << error;
        EXPECT_FALSE(plan.regionStored);
        EXPECT_EQ(ScreenChoiceText(plan, 1920, 1080), c.text);
    }

    // A settings file may hold any number: edges that cannot be made exclusive are no region.
    for (const BinaryValue& edge :
         {BinaryValue{0, 0, INT32_MAX, 99}, BinaryValue{0, 0, 99, INT32_MAX}}) {
        // INT32_MAX + 1 does not fit a 32-bit int. One such edge drops the whole region even when
        // the other is usable: 0,0,99,INT32_MAX must leave right at 0, not at 100.
        stored.region = edge;
        ASSERT_TRUE(MakeRecordingPlan(options, stored, kSpeakers, kMics, {}, plan, &error))
            << error;
        EXPECT_FALSE(plan.regionStored);
        // On the first pass the plan still holds 0,0,320,240 from the --region case, so 0 also
        // shows that the old region was cleared.
        EXPECT_EQ(plan.region.right, 0) << "the whole screen";
        // A screen size of 0 by 0 makes the text leave the size out.
        EXPECT_EQ(ScreenChoiceText(plan, 0, 0), "the whole of the screen the desktop shares (default)");
    }
}

// The stored choice gives the devices their own tracks unless a flag says otherwise, and every
// device carries the description the window shows, which names its track.
TEST(RecordingPlan, SeparateTracksFollowTheStoredChoiceAndTheDevicesKeepTheirNames) {
    struct Case {
        bool stored;
        std::vector<std::string> args;
        bool separate;
    };
    // Without a flag the stored value must come back unchanged; the last two rows set a flag
    // against the opposite stored value.
    const Case cases[] = {
        {false, {}, false},
        {true, {}, true},
        {false, {"--separate-tracks"}, true},
        {true, {"--mixed-track-only"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + (c.stored ? " stored on" : " stored off"));
        // The sound settings tick both speaker2 and mic1, so the plan has two devices that could
        // get tracks of their own.
        RecorderDefaults stored = Stored(RecordMode::Audio);
        stored.separateTracks = c.stored;
        std::string error;
        auto options = ParseRecorderOptions(c.args, &error);
        ASSERT_TRUE(options) << error;
        RecordingPlan plan;
        ASSERT_TRUE(MakeRecordingPlan(*options, stored, kSpeakers, kMics, {}, plan, &error))
            << error;
        EXPECT_EQ(plan.separateTracks, c.separate);
    }
    std::string error;
    auto options =
        ParseRecorderOptions({"--speaker", "default-output", "--mic", "mic2"}, &error);
    ASSERT_TRUE(options) << error;
    RecordingPlan plan;
    ASSERT_TRUE(MakeRecordingPlan(*options, Stored(RecordMode::Desktop), kSpeakers, kMics, {}, plan,
                                  &error))
        << error;
    ASSERT_EQ(plan.sound.size(), 2u);
    // No entry of kSpeakers has the id @DEFAULT_SINK@, so a lookup by id there finds no name. The
    // expected one stands in the first stored speaker row, kept under kDefaultOutputId.
    EXPECT_EQ(plan.sound[0].name, "Speaker 1") << "the window's row of the default output";
    EXPECT_EQ(plan.sound[1].name, "Headset");
}

TEST(RecordingPlan, RefusesUnknownDevicesAndSoundModeWithoutDevices) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // Having no devices is an error in sound mode, although the first test accepts a desktop plan
    // without any. Both kinds must be turned off to get there, because the sound settings tick a
    // speaker and a microphone.
    const Case cases[] = {
        {{"--speaker", "nonexistent"}, "no speaker named 'nonexistent'"},
        {{"--mode", "audio", "--speaker", "none", "--mic", "none"},
         "at least one speaker or microphone"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto options = ParseRecorderOptions(c.args, &error);
        ASSERT_TRUE(options) << error;
        RecordingPlan plan;
        EXPECT_FALSE(
            MakeRecordingPlan(*options, Stored(options->mode), kSpeakers, kMics, {}, plan, &error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
    std::string error;
    auto options = ParseRecorderOptions({"--mic", "default"}, &error);
    RecordingPlan plan;
    // `default` needs an entry to resolve to, and the microphone list passed here is empty.
    EXPECT_FALSE(
        MakeRecordingPlan(*options, Stored(RecordMode::Desktop), kSpeakers, {}, {}, plan, &error));
    EXPECT_NE(error.find("no microphone"), std::string::npos) << error;

    // A microphone ticked in the window and unplugged since: no recording without it, unless
    // the command line chooses otherwise.
    RecorderDefaults stored = Stored(RecordMode::Desktop);
    // Not connected but ticked: the stored row outlives the device, which kMics does not list. The
    // error below names it by description, not by id.
    stored.micRows.push_back({{"usb-mic", "USB Mic", false}, false, true, 100});
    options = ParseRecorderOptions({}, &error);
    EXPECT_FALSE(MakeRecordingPlan(*options, stored, kSpeakers, kMics, {}, plan, &error));
    EXPECT_NE(error.find("'USB Mic' ticked in the window is not connected"), std::string::npos)
        << error;
    // --mic replaces the stored microphones as a whole, so the missing one no longer blocks the
    // plan.
    options = ParseRecorderOptions({"--mic", "mic1"}, &error);
    EXPECT_TRUE(MakeRecordingPlan(*options, stored, kSpeakers, kMics, {}, plan, &error)) << error;
}

// Two cameras of one name and a third: --camera takes the id --list-devices shows or a name
// in any case; without it the stored selection applies.
TEST(RecordingPlan, ChoosesTheCameraByIdOrNameElseTheStoredOne) {
    // Name, then node. The node serves as the id, and it alone tells the two Side Cams apart.
    const std::vector<CameraDeviceInfo> cameras{{"Desk Cam", "/dev/video0", std::nullopt},
                                                {"Side Cam", "synthetic:0", std::nullopt},
                                                {"Side Cam", "synthetic:1", std::nullopt}};
    struct Case {
        std::vector<std::string> args;
        // Position in the camera list, so 1 means synthetic:0. In the accepted --camera rows it
        // points at a different camera from the expected one, so a plan that used the stored
        // camera by mistake would fail.
        int storedIndex;
        const char* node;  // null: refused
        // For a refused row, text the error must contain; for an accepted one, just a note added
        // to the failure message.
        const char* mentions;
    };
    // A name must match as a whole but in any case: `side cam` finds the first Side Cam, while
    // `Desk` does not find Desk Cam. A camera that matches nothing is refused, not replaced by the
    // stored one.
    const Case cases[] = {
        {{}, 1, "synthetic:0", ""},
        {{}, 7, "/dev/video0", "a stored selection past the list means the first"},
        {{"--camera", "synthetic:1"}, 0, "synthetic:1", ""},
        {{"--camera", "/dev/video0"}, 2, "/dev/video0", ""},
        {{"--camera", "side cam"}, 0, "synthetic:0", ""},
        {{"--camera", "synthetic:2"}, 0, nullptr, "no camera named 'synthetic:2'"},
        {{"--camera", "Front Cam"}, 0, nullptr, "no camera named 'Front Cam'"},
        {{"--camera", "Desk"}, 0, nullptr, "no camera named 'Desk'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--mode", "camera"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string error;
        auto options = ParseRecorderOptions(args, &error);
        ASSERT_TRUE(options) << error;
        RecorderDefaults stored = Stored(RecordMode::Camera);
        stored.cameraIndex = c.storedIndex;
        RecordingPlan plan;
        const bool made =
            MakeRecordingPlan(*options, stored, kSpeakers, kMics, cameras, plan, &error);
        // args starts with --mode camera, so args[2] is --camera and args[3] its value. Without
        // --camera there are two entries, and the stored index labels the case instead.
        const std::string label =
            args.size() > 2 ? args[3] : "stored " + std::to_string(c.storedIndex);
        if (!c.node) {
            EXPECT_FALSE(made) << label;
            EXPECT_NE(error.find(c.mentions), std::string::npos) << label << ": " << error;
            continue;
        }
        ASSERT_TRUE(made) << label << ": " << error;
        ASSERT_TRUE(plan.cameraDevice) << label;
        EXPECT_EQ(plan.cameraDevice->node, c.node) << label << " " << c.mentions;
        EXPECT_EQ(plan.camera.cameraName, plan.cameraDevice->name) << label;
        // The id goes to the recording too: the name alone opens the first of two.
        EXPECT_EQ(plan.camera.cameraNode, c.node) << label;
    }
    // No camera at all and none named: the recording's open reports it.
    auto options = ParseRecorderOptions({"--mode", "camera"}, nullptr);
    RecordingPlan plan;
    // An empty camera list is no refusal as long as no --camera asks for one; the plan is made and
    // its device stays unset.
    ASSERT_TRUE(MakeRecordingPlan(*options, Stored(RecordMode::Camera), kSpeakers, kMics, {}, plan,
                                  nullptr));
    EXPECT_FALSE(plan.cameraDevice);
}

// The camera's mode comes from --camera-format, else from the stored one when that is whole;
// only --camera-format's is marked as given (a stored mode the camera lacks is not an error).
// The mirror is the stored one, and the camera's name is the chosen camera's.
TEST(RecordingPlan, TheCameraPartComesFromTheOptionAndTheStoredSettings) {
    const std::vector<CameraDeviceInfo> cameras{{"Desk Cam", "synthetic:0", std::nullopt},
                                                {"Side Cam", "synthetic:1", std::nullopt}};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Width, height, rate and a fourth number that does not appear in the expected format.
        std::optional<BinaryValue> storedFormat;
        bool storedMirror;
        // Empty when the plan asks for no particular mode. In the rows the inner braces build the
        // preference and the outer ones the optional around it.
        std::optional<CameraFormatPreference> format;
        bool given;
    };
    // A 0 for the width or the rate voids the stored mode as a whole: 640,480,0 gives no format at
    // all, not 640x480 with the rate left open.
    const Case cases[] = {
        {"stored mode", {}, BinaryValue{640, 480, 30, 0}, true, {{640, 480, 30}}, false},
        {"option over the stored mode",
         {"--camera-format", "1280x720@60"},
         BinaryValue{640, 480, 30, 0},
         false,
         {{1280, 720, 60}},
         true},
        {"option without a stored mode",
         {"--camera-format", "320x240@15"},
         std::nullopt,
         true,
         {{320, 240, 15}},
         true},
        {"nothing stored", {}, std::nullopt, false, std::nullopt, false},
        {"stored mode without a width", {}, BinaryValue{0, 480, 30, 0}, true, std::nullopt, false},
        {"stored mode without a rate", {}, BinaryValue{640, 480, 0, 0}, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // The six rows run with both stored cameras, twelve plans in all, so a plan that took the
        // first camera regardless would fail at index 1.
        for (int storedIndex : {0, 1}) {
            const std::string label =
                std::string(c.name) + ", stored camera " + std::to_string(storedIndex);
            std::vector<std::string> args{"--mode", "camera"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            auto options = ParseRecorderOptions(args, nullptr);
            ASSERT_TRUE(options) << label;
            RecorderDefaults stored = Stored(RecordMode::Camera);
            stored.cameraIndex = storedIndex;
            stored.cameraFormat = c.storedFormat;
            stored.cameraMirror = c.storedMirror;
            RecordingPlan plan;
            ASSERT_TRUE(
                MakeRecordingPlan(*options, stored, kSpeakers, kMics, cameras, plan, nullptr))
                << label;
            ASSERT_TRUE(plan.cameraDevice) << label;
            EXPECT_EQ(plan.cameraDevice->node, cameras[size_t(storedIndex)].node) << label;
            EXPECT_EQ(plan.camera.cameraName, cameras[size_t(storedIndex)].name) << label;
            EXPECT_EQ(plan.camera.format, c.format) << label;
            EXPECT_EQ(plan.cameraFormatGiven, c.given) << label;
            EXPECT_EQ(plan.camera.mirror, c.storedMirror) << label;
        }
    }
}

}  // namespace
}  // namespace orvane
