// What a recording in a given mode uses when nobody says otherwise: the settings the
// windowed program's panels would show, read without a window (for orvane-record).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/record_mode.h"
#include "settings/settings_store.h"
#include "settings/sound_rows.h"

namespace orvane {

// The machine's sound devices (the default one of each kind first) and how many cameras it
// has; stored camera choices beyond these are not read.
struct MachineDevices {
    std::vector<AudioEndpoint> speakers;
    std::vector<AudioEndpoint> mics;
    int cameras = 0;
};

struct RecorderDefaults {
    // The recordings folder; empty when it cannot be prepared (see PrepareOutputDir).
    std::string outputDir;
    // Desktop mode: frames per second and whether the cursor is drawn; 0 and false in
    // the other modes.
    int fps = 0;
    bool recordMouse = false;
    // Desktop mode: a picture every period rather than only where the screen changed.
    bool constantFrameRate = false;
    // Desktop mode: the stored capture rectangle (left, top, right, bottom, inclusive);
    // absent means the whole screen.
    std::optional<BinaryValue> region;
    // 1 to 100; the video quality is 0 in audio mode.
    int videoQuality = 0;
    int audioQuality = 0;
    // Every mode: a sound track per device beside the mix (separate_sound_tracks).
    bool separateTracks = false;
    // The panel's sound rows as the window would show them for these devices: ticks and
    // volumes follow the devices; a ticked device that is gone is there, not connected.
    std::vector<SoundDeviceRow> speakerRows;
    std::vector<SoundDeviceRow> micRows;
    // Desktop mode: cameras ticked to float over the screen.
    std::vector<int> tickedCameras;
    // Camera mode: the selected camera (-1 without cameras) and its stored format (width,
    // height, frames per second, 0).
    int cameraIndex = -1;
    std::optional<BinaryValue> cameraFormat;
    // Camera mode: whether the picture is mirrored (camera_flip).
    bool cameraMirror = true;
};

// Reads everything from `store`; only the default recordings folder is written back (it
// is created when the stored one is gone).
RecorderDefaults LoadRecorderDefaults(SettingsStore& store, RecordMode mode,
                                      const MachineDevices& devices);

}  // namespace orvane
