/*
 * Checks what the settings readers return when a value is absent, out of range or of the wrong
 * type, and how the output folder is chosen and remembered. The cases pair a stored value or a
 * rule with the expected reading and run against a conf file in a temporary folder. The tests of
 * the output folder also remove and create paths under the test home, so they clear the default
 * folder before they look at the result.
 */
#include "settings/settings_table.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSettings>
#include <QVariant>

#include <filesystem>
#include <fstream>
#include <functional>

#include "settings/output_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_home.h"

namespace orvane {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Handed to ReadSelectRegion as the fallback. The tests expect it back unchanged when no region is
// stored or the stored value is not usable as four numbers.
const BinaryValue kWholeScreen{0, 0, 1919, 1079};

// Joins the four numbers with commas so that a region can be compared as text, like the other
// readings in the case table.
std::string Text(const BinaryValue& v) {
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
           std::to_string(v[3]);
}

// The closing slash is part of the expected value: results are compared with it as exact strings.
std::string DefaultOutputDir() {
    return test::TestHomePath() + "/Documents/OrvaneRecorder/";
}

TEST(SettingsTable, StoredValuesOutsideTheirRulesReadAsTheRulesSay) {
    using Reader = std::function<std::string(const SettingsStore&)>;
    // The rule is captured by value because the reader is called later, when the rule object
    // passed in here is gone.
    auto rule = [](DwordRule r) -> Reader {
        return [r](const SettingsStore& s) { return std::to_string(ReadSetting(s, r)); };
    };
    const Reader frames = [](const SettingsStore& s) {
        return std::to_string(settings::ReadDesktopFrames(s));
    };
    const Reader region = [](const SettingsStore& s) {
        return Text(settings::ReadSelectRegion(s, kWholeScreen));
    };
    const Reader screen = [](const SettingsStore& s) { return settings::ReadDesktopScreen(s); };
    struct Case {
        const char* name;
        QVariant stored;  // written by another program, as it would lie on disk
        Reader read;
        std::string expected;
    };
    // Values out of range do not all end the same way: a count_down_val of 9 is lowered to 5, but
    // 0 reads as 3, which is the default, and a video quality of 150 also goes to its default, 55,
    // while a volume of 250 becomes 100. The 16 bytes of the good region are four little-endian
    // signed numbers: 3f 01 00 00 is 63 + 256 = 319, and four ff bytes are -1. A region of 12
    // bytes, or one stored as a number, gives the whole screen.
    const Case cases[] = {
        {"count_down_val", 0u, rule(settings::CountDownVal()), "3"},
        {"count_down_val", 9u, rule(settings::CountDownVal()), "5"},
        {"count_down_val", 4u, rule(settings::CountDownVal()), "4"},
        {"desktop_frames", 25u, frames, "20"},
        {"desktop_frames", 5u, frames, "5"},
        {"left_tab_sel", 3u, rule(settings::LeftTabSel()), "0"},
        {"left_tab_sel", 2u, rule(settings::LeftTabSel()), "2"},
        {"desktop_select_rgn", QByteArray(12, '\x01'), region, Text(kWholeScreen)},
        {"desktop_select_rgn", 5u, region, Text(kWholeScreen)},
        {"desktop_select_rgn", QByteArray("\x0a\0\0\0\x14\0\0\0\x3f\x01\0\0\xff\xff\xff\xff", 16),
         region, "10,20,319,-1"},
        {"desktop_video_quality", 150u, rule(*settings::VideoQuality(RecordMode::Desktop)), "55"},
        {"desktop_video_quality", 0u, rule(*settings::VideoQuality(RecordMode::Desktop)), "55"},
        {"camera_speaker_0_vol", 250u, rule(settings::SpeakerVol(RecordMode::Camera, 0)), "100"},
        {"audio_mic_1_vol", 40u, rule(settings::MicVol(RecordMode::Audio, 1)), "40"},
        {"record_mouse", 2u, rule(settings::RecordMouse()), "1"},
        {"record_mouse", QString("0"), rule(settings::RecordMouse()), "0"},
        {"record_mouse", QString("off"), rule(settings::RecordMouse()), "1"},
        {"camera_sel_index", 5u, rule(settings::CameraSelIndex(2)), "0"},
        {"camera_sel_index", 1u, rule(settings::CameraSelIndex(2)), "1"},
        {"desktop_screen", QString("DP-1"), screen, "DP-1"},
        {"desktop_screen", QString("all"), screen, "all"},
        {"desktop_screen", QString(65, 'x'), screen, ""},
        {"desktop_screen", QString("DP-1\nall"), screen, ""},
        {"desktop_screen", QByteArray("\x01\x02", 2), screen, ""},
        {"hotkey_1001", 0x41FF00FFu,
         [](const SettingsStore& s) { return std::to_string(settings::ReadHotKey(s, 1001)); },
         std::to_string(0x41000007u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.stored.toString().toStdString());
        TempDir dir;
        // Two paths are needed because QSettings shares its values in memory between objects of
        // one process that use the same file. Reading the first path again could be answered
        // without looking at the disk.
        const std::string written = dir.Str() + "/written.conf";
        const std::string path = dir.Str() + "/OrvaneRecorder.conf";
        {
            // QSettings writes pending changes at the latest in its destructor, so this block has
            // to end before the file is copied.
            QSettings other(QString::fromStdString(written), QSettings::NativeFormat);
            other.setValue(QString::fromUtf8(c.name), c.stored);
        }
        // A file this process has never opened: read from disk as at a new start.
        fs::copy_file(written, path);
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(path));
        EXPECT_EQ(c.read(store), c.expected);
    }
}

TEST(SettingsTable, DeletingTheFileGivesEveryDefaultAtTheNextStart) {
    struct Case {
        DwordRule rule;
        const char* name;
        uint32_t defaultValue;
    };
    // The name and default are spelled out here rather than taken from the rule, so a change to
    // either in the settings table makes this test fail.
    const Case cases[] = {
        {settings::LeftTabSel(), "left_tab_sel", 0},
        {settings::FloatWndAutoHide(), "floatwnd_auto_hide", 0},
        {settings::RecordMouse(), "record_mouse", 1},
        {settings::StartBeginRecord(), "start_begin_record", 0},
        {settings::CountDown(), "count_down", 1},
        {settings::CountDownVal(), "count_down_val", 3},
        {settings::RecordHideWnd(), "record_hide_wnd", 0},
        {settings::CloseTo(), "close_to", 1},
        {settings::HideDeskAreaWnd(), "hide_desk_area_wnd", 0},
        {settings::SeparateSoundTracks(), "separate_sound_tracks", 0},
        {*settings::VideoQuality(RecordMode::Desktop), "desktop_video_quality", 55},
        {settings::AudioQuality(RecordMode::Desktop), "desktop_audio_quality", 50},
        {settings::AudioQuality(RecordMode::Audio), "audio_audio_quality", 70},
        {*settings::VideoQuality(RecordMode::Camera), "camera_video_quality", 30},
        {settings::AudioQuality(RecordMode::Camera), "camera_audio_quality", 50},
        {settings::SpeakerSel(RecordMode::Desktop, 0), "desktop_speaker_0_sel", 1},
        {settings::SpeakerSel(RecordMode::Desktop, 1), "desktop_speaker_1_sel", 0},
        {settings::MicSel(RecordMode::Desktop, 0), "desktop_mic_0_sel", 0},
        {settings::SpeakerSel(RecordMode::Audio, 0), "audio_speaker_0_sel", 1},
        {settings::MicSel(RecordMode::Audio, 0), "audio_mic_0_sel", 1},
        {settings::MicSel(RecordMode::Audio, 1), "audio_mic_1_sel", 0},
        {settings::SpeakerSel(RecordMode::Camera, 0), "camera_speaker_0_sel", 0},
        {settings::MicSel(RecordMode::Camera, 0), "camera_mic_0_sel", 1},
        {settings::SpeakerVol(RecordMode::Desktop, 2), "desktop_speaker_2_vol", 100},
        {settings::MicVol(RecordMode::Camera, 0), "camera_mic_0_vol", 100},
        {settings::DesktopCameraSel(0), "desktop_camera_0_sel", 0},
        {settings::CameraSelIndex(3), "camera_sel_index", 0},
        {settings::CameraWndStyle(1), "camera_wnd_style_1", 1},
        {settings::CameraWndBorder(0), "camera_wnd_border_0", 1},
        {settings::CameraWndBorder(-1), "camera_wnd_border", 1},
        {settings::CameraFlip(2), "camera_flip_2", 1},
        {settings::CameraFlip(-1), "camera_flip", 1},
    };
    TempDir dir;
    const std::string path = dir.Str() + "/OrvaneRecorder.conf";
    SettingsStore store;
    ASSERT_TRUE(store.OpenFile(path));
    for (const Case& c : cases) {
        // The value below is written under the name in the case but read through the rule, so the
        // two must agree before the rest means anything.
        ASSERT_EQ(c.rule.name, c.name);
        // Picks a valid value that differs from the default: the minimum, or one above it when the
        // default is the minimum itself. For left_tab_sel, with default 0 and minimum 0, that is
        // 1.
        const uint32_t other = c.defaultValue == c.rule.min ? c.rule.min + 1 : c.rule.min;
        ASSERT_TRUE(store.WriteDword(c.name, other));
        // Proves that the other value was really stored. Without this, a failed write would look
        // like a return to the default further down.
        ASSERT_EQ(ReadSetting(store, c.rule), other) << c.name;
    }
    // These settings are read by functions of their own instead of a DwordRule, so they are given
    // values other than their defaults separately.
    store.WriteDword(settings::kDesktopFrames, 50);
    store.WriteBinary(settings::kDesktopSelectRgn, {1, 2, 3, 4});
    store.WriteDword(settings::HotKeyName(1002), 0x41000001);
    store.Close();

    // The first store is closed by now, and the next one opens the same path with no file there.
    fs::remove(path);
    SettingsStore next;
    ASSERT_TRUE(next.OpenFile(path));
    for (const Case& c : cases)
        EXPECT_EQ(ReadSetting(next, c.rule), c.defaultValue) << c.name;
    EXPECT_EQ(settings::ReadDesktopFrames(next), 20u);
    EXPECT_EQ(settings::ReadSelectRegion(next, kWholeScreen), kWholeScreen);
    // Indexed by the distance from kFirstHotKeyId, so the order follows the ids. A further hot key
    // id needs a further entry here, or the loop reads past the end.
    const uint32_t hotKeys[] = {0x76000000, 0x77000000, 0x75000000, 0x78000000};  // F7 F8 F6 F9
    for (uint32_t id = settings::kFirstHotKeyId; id <= settings::kLastHotKeyId; ++id) {
        EXPECT_EQ(settings::ReadHotKey(next, id), hotKeys[id - settings::kFirstHotKeyId]) << id;
    }
    // A camera window position has no default: when nothing is stored, the caller gets no value at
    // all.
    EXPECT_EQ(next.ReadBinary(settings::CameraWndPosName(0)), std::nullopt);
}

TEST(SettingsTable, OutputDirIsKeptWhileItExistsAndOtherwiseMadeInDocuments) {
    TempDir dir;
    const std::string kept = dir.Str() + "/Recordings";
    const std::string deleted = dir.Str() + "/Deleted";
    const std::string file = dir.Str() + "/file.mp4";
    fs::create_directory(kept);
    std::ofstream(file) << "x";
    struct Case {
        const char* what;
        // No value means that the setting is never written, which is a different case from writing
        // an empty text.
        std::optional<std::string> stored;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, DefaultOutputDir()},
        {"an existing folder", kept, kept},
        {"a folder deleted since", deleted, DefaultOutputDir()},
        {"a file", file, DefaultOutputDir()},
        {"an empty text", std::string(), DefaultOutputDir()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed in every round, so that finding the folder afterwards shows that
        // PrepareOutputDir made it in this round and not an earlier one.
        fs::remove_all(DefaultOutputDir());
        // The folder exists while its path is being stored and is removed just before
        // PrepareOutputDir runs, as when a user deletes it between two starts.
        fs::create_directory(deleted);
        TempDir storeDir;
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(storeDir.Str() + "/OrvaneRecorder.conf"));
        if (c.stored) {
            ASSERT_TRUE(store.WriteString(settings::kOutputDir, *c.stored));
        }
        fs::remove_all(deleted);

        EXPECT_EQ(PrepareOutputDir(store), c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected));
        // The chosen folder is also what the settings hold afterwards, so a fallback replaces the
        // unusable path that was stored.
        EXPECT_EQ(store.ReadString(settings::kOutputDir), c.expected);
    }
}

TEST(SettingsTable, OutputDirFailsWhenTheDefaultFolderCannotBeMade) {
    // Documents is a file, so nothing can be made inside it.
    fs::remove_all(DefaultOutputDir());
    // A regular file takes the place of the parent folder, which makes creating the default folder
    // fail whatever rights the user running the test has.
    const std::string documents = test::TestHomePath() + "/Documents";
    fs::remove_all(documents);
    std::ofstream(documents) << "x";
    TempDir storeDir;
    SettingsStore store;
    ASSERT_TRUE(store.OpenFile(storeDir.Str() + "/OrvaneRecorder.conf"));
    EXPECT_EQ(PrepareOutputDir(store), std::nullopt);
    // A failure must not leave a path in the settings that was never made.
    EXPECT_EQ(store.ReadString(settings::kOutputDir), std::nullopt);
    // Takes the file away again, since it would keep any later test from making the default
    // folder.
    fs::remove(documents);
}

}  // namespace
}  // namespace orvane
