// The command line of orvane-record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/sources/display.h"
#include "engine/record_mode.h"

namespace orvane {

// --speaker's name for the default output: whatever the desktop plays through its default
// speaker, followed when the desktop switches it.
inline constexpr char kDefaultOutputName[] = "default-output";

struct RecorderOptions {
    RecordMode mode = RecordMode::Desktop;
    double seconds = 0;                // 0: until stopped
    std::string outputDir;             // empty: the default folder
    std::optional<RegionRect> region;  // right and bottom exclusive
    bool wholeScreen = false;          // --whole-screen: no region, whatever was stored
    std::string screen;                // --screen: a monitor's name or place, "primary" or "all"
    int fps = 20;
    bool recordMouse = true;
    // --constant-frame-rate / --variable-frame-rate; empty: the stored choice.
    std::optional<bool> constantFrameRate;
    int videoQuality = 55;
    int audioQuality = 50;
    // --separate-tracks / --mixed-track-only: a sound track per device beside the mix, or the
    // mix alone; nothing when neither was given (the stored choice applies).
    std::optional<bool> separateTracks;
    // --speaker / --mic: device names or descriptions, "default" or "none" (and for speakers
    // kDefaultOutputName); empty when not given (the stored choice applies).
    std::vector<std::string> speakers;
    std::vector<std::string> mics;
    // --camera, --camera-format: empty when not given.
    std::string camera;
    std::string cameraFormat;
    // --recover: a recording or a folder of them to make standard files of.
    std::string recover;
    bool listDevices = false;
    bool help = false;
    // Which of the options above the user gave (they override stored defaults).
    bool fpsGiven = false, videoQualityGiven = false, audioQualityGiven = false;
    bool cursorGiven = false, modeGiven = false;
};

// Parses argv[1..]. On a bad option or value returns nullopt with `error` set to a one-line
// message.
std::optional<RecorderOptions> ParseRecorderOptions(const std::vector<std::string>& args,
                                                    std::string* error);

// The --help text.
const char* RecorderUsage();

}  // namespace orvane
