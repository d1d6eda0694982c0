/*
 * Checks what LoadRecorderDefaults returns for a settings store and a fixed set of devices, first
 * with nothing stored and then with values written under the desktop and camera keys. Every store
 * is opened on a file in a fresh temporary folder before it is used, so the expected values depend
 * only on what the test itself writes. The device rows are reduced to plain integer lists, so one
 * comparison covers their order, number and content.
 */
#include "settings/recorder_defaults.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/settings_table.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_home.h"

namespace orvane {
namespace {

using test::TempDir;
using Ints = std::vector<int>;

// Two speakers, one microphone, two cameras.
const MachineDevices kDevices{{{"s1", "Speaker 1", true}, {"s2", "Speaker 2", false}},
                              {{"m1", "Microphone", true}},
                              2};

// Gives row positions, not device ids: three rows with only the middle one ticked give {1}.
Ints Ticked(const std::vector<SoundDeviceRow>& rows) {
    Ints ticked;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].ticked)
            ticked.push_back(int(i));
    return ticked;
}

// Has one entry per row, ticked or not, so comparing the list also checks how many rows there are.
Ints Volumes(const std::vector<SoundDeviceRow>& rows) {
    Ints volumes;
    for (const SoundDeviceRow& row : rows)
        volumes.push_back(row.volume);
    return volumes;
}

TEST(RecorderDefaults, AnEmptyStoreGivesEachModeItsOwnDefaults) {
    struct Case {
        RecordMode mode;
        int fps;
        bool recordMouse;
        int videoQuality;
        int audioQuality;
        Ints speakers;
        Ints mics;
        int cameraIndex;
    };
    // Values follow the field order of Case. An empty list means that no row is ticked, and -1
    // that no camera is chosen.
    const Case cases[] = {
        {RecordMode::Desktop, 20, true, 55, 50, {0}, {}, -1},
        {RecordMode::Audio, 0, false, 0, 70, {0}, {0}, -1},
        {RecordMode::Camera, 0, false, 30, 50, {}, {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // A new folder and store for each mode keep anything saved during one load from reaching
        // the next.
        TempDir dir;
        SettingsStore store;
        ASSERT_TRUE(store.OpenFile(dir.Str() + "/OrvaneRecorder.conf"));
        const RecorderDefaults d = LoadRecorderDefaults(store, c.mode, kDevices);
        EXPECT_EQ(d.outputDir, test::TestHomePath() + "/Documents/OrvaneRecorder/");
        EXPECT_TRUE(std::filesystem::is_directory(d.outputDir));
        EXPECT_EQ(d.fps, c.fps);
        EXPECT_EQ(d.recordMouse, c.recordMouse);
        EXPECT_EQ(d.constantFrameRate, c.mode == RecordMode::Desktop);
        EXPECT_EQ(d.videoQuality, c.videoQuality);
        EXPECT_EQ(d.audioQuality, c.audioQuality);
        // The speakers' first row is the default output.
        EXPECT_EQ(Ticked(d.speakerRows), c.speakers);
        EXPECT_EQ(Ticked(d.micRows), c.mics);
        // Two speakers give three rows because of the extra default output row; the single
        // microphone gets no such row.
        EXPECT_EQ(Volumes(d.speakerRows), Ints({100, 100, 100}));
        EXPECT_EQ(Volumes(d.micRows), Ints({100}));
        EXPECT_EQ(d.cameraIndex, c.cameraIndex);
        EXPECT_EQ(d.region, std::nullopt);
        EXPECT_TRUE(d.tickedCameras.empty());
    }
}

TEST(RecorderDefaults, StoredChoicesOfTheModeAreUsed) {
    TempDir dir;
    SettingsStore store;
    ASSERT_TRUE(store.OpenFile(dir.Str() + "/OrvaneRecorder.conf"));
    // The desktop values differ from the empty-store defaults, for example 5 frames against 20 and
    // quality 80 against 55, so a key that is not read makes an expectation fail.
    store.WriteDword("desktop_frames", 5);
    store.WriteDword("record_mouse", 0);
    store.WriteDword("constant_frame_rate", 0);
    store.WriteBinary("desktop_select_rgn", {100, 50, 739, 529});
    store.WriteDword("desktop_video_quality", 80);
    // This row is ticked by default, so a stored 0 has to untick it; otherwise the result would be
    // {0, 1} instead of {1}.
    store.WriteDword("desktop_speaker_0_sel", 0);
    store.WriteDword("desktop_speaker_1_sel", 1);
    store.WriteDword("desktop_speaker_1_vol", 35);
    store.WriteDword("desktop_mic_0_sel", 1);
    store.WriteDword("desktop_camera_1_sel", 1);
    store.WriteDword("camera_sel_index", 1);
    store.WriteBinary("camera_format", {1280, 720, 30, 0});
    store.WriteDword("camera_video_quality", 70);
    store.WriteString("output_dir", dir.Str());

    const RecorderDefaults desktop = LoadRecorderDefaults(store, RecordMode::Desktop, kDevices);
    EXPECT_EQ(desktop.outputDir, dir.Str());
    EXPECT_EQ(desktop.fps, 5);
    EXPECT_FALSE(desktop.recordMouse);
    EXPECT_FALSE(desktop.constantFrameRate);
    EXPECT_EQ(desktop.region, BinaryValue({100, 50, 739, 529}));
    EXPECT_EQ(desktop.videoQuality, 80);
    // Stored by an older version without device names: by position.
    EXPECT_EQ(Ticked(desktop.speakerRows), Ints({1}));
    // Only row 1 has a stored volume; the others keep 100.
    EXPECT_EQ(Volumes(desktop.speakerRows), Ints({100, 35, 100}));
    EXPECT_EQ(Ticked(desktop.micRows), Ints({0}));
    EXPECT_EQ(desktop.tickedCameras, Ints({1}));

    // The camera mode reads its own values, not the desktop's.
    const RecorderDefaults camera = LoadRecorderDefaults(store, RecordMode::Camera, kDevices);
    EXPECT_EQ(camera.cameraIndex, 1);
    EXPECT_EQ(camera.cameraFormat, BinaryValue({1280, 720, 30, 0}));
    EXPECT_EQ(camera.videoQuality, 70);
    EXPECT_EQ(Ticked(camera.micRows), Ints({0}));
    // A region is stored, but under a desktop key, so camera mode reports none.
    EXPECT_EQ(camera.region, std::nullopt);

    // Only one camera left: the stored second one is out of range.
    const RecorderDefaults fewer = LoadRecorderDefaults(store, RecordMode::Camera, {{}, {}, 1});
    // With one camera the only valid index is 0, so the stored 1 falls back to it.
    EXPECT_EQ(fewer.cameraIndex, 0);
}

}  // namespace
}  // namespace orvane
