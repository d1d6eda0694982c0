/*
 * Builds the rule or stored name of each setting and reads settings through them. The rule
 * functions touch no store: they pair a name with a range and a default, and ReadSetting applies
 * that rule to what the store holds. Per-mode names and defaults come from one small table, so the
 * three panels share the same functions. Values that a range cannot describe, such as frame rates,
 * hot keys and the monitor name, have readers of their own, which also fall back to a default.
 */
#include "settings/settings_table.h"

#include <algorithm>

namespace orvane {

// Only a value above the range can be clamped; one below it reads as the default. With
// CountDownVal (1 to 5, default 3, clamped), a stored 9 reads as 5 and a stored 0 as 3.
uint32_t ReadSetting(const SettingsStore& store, const DwordRule& rule) {
    const std::optional<uint32_t> value = store.ReadDword(rule.name);
    if (!value)
        return rule.defaultValue;
    if (rule.clampHigh && *value > rule.max)
        return rule.max;
    return *value >= rule.min && *value <= rule.max ? *value : rule.defaultValue;
}

namespace settings {

namespace {

// How the three mode panels differ in what they store.
struct ModeTraits {
    const char* prefix;
    uint32_t videoQuality;  // default; 0: the mode has no video
    uint32_t audioQuality;
    bool firstSpeakerTicked;
    bool firstMicTicked;
};

// Indexed by the numeric value of RecordMode, so the rows must stand in the enum's order and a new
// mode needs a row here.
constexpr ModeTraits kModes[] = {
    {"desktop_", 55, 50, true, false},
    {"audio_", 0, 70, true, true},
    {"camera_", 30, 50, false, true},
};

const ModeTraits& Traits(RecordMode mode) {
    return kModes[static_cast<int>(mode)];
}

// Without clamping, a stored 2 or more reads as the default and not as 1.
DwordRule Flag(std::string name, uint32_t defaultValue) {
    return {std::move(name), 0, 1, defaultValue, false};
}

// A negative index gives the bare name: "camera_flip" for -1, but "camera_flip_0" for 0.
std::string Numbered(const char* name, int index) {
    return index < 0 ? std::string(name) : std::string(name) + "_" + std::to_string(index);
}

// Joins the parts into one key: "camera_", "mic", 1 and "vol" give "camera_mic_1_vol". Stored
// files depend on this spelling, so changing it would orphan their values.
std::string DeviceName(RecordMode mode, const char* kind, int index, const char* what) {
    return std::string(Traits(mode).prefix) + kind + "_" + std::to_string(index) + "_" + what;
}

DwordRule Volume(std::string name) {
    return {std::move(name), 0, 100, 100, true};
}

}  // namespace

DwordRule LeftTabSel() {
    return {"left_tab_sel", 0, 2, 0};
}
DwordRule FloatWndAutoHide() {
    return {"floatwnd_auto_hide", 0, 0xFFFFFFFF, 0};
}
DwordRule RecordMouse() {
    return Flag("record_mouse", 1);
}
DwordRule StartBeginRecord() {
    return Flag("start_begin_record", 0);
}
DwordRule CountDown() {
    return Flag("count_down", 1);
}
DwordRule CountDownVal() {
    return {"count_down_val", 1, 5, 3, true};
}
DwordRule RecordHideWnd() {
    return Flag("record_hide_wnd", 0);
}
DwordRule SeparateSoundTracks() {
    return Flag("separate_sound_tracks", 0);
}
// The limit is 1048576 MB; a larger value is not clamped but reads as 200.
DwordRule DiskFreeMarginMb() {
    return {"disk_free_margin_mb", 0, 1u << 20, 200};
}
DwordRule CloseTo() {
    return Flag("close_to", 1);
}
DwordRule HideDeskAreaWnd() {
    return Flag("hide_desk_area_wnd", 0);
}
DwordRule ConstantFrameRate() {
    return Flag("constant_frame_rate", 1);
}

// A default of 0 in the mode table marks a mode without video, so callers must check for an empty
// result before using the rule.
std::optional<DwordRule> VideoQuality(RecordMode mode) {
    const ModeTraits& traits = Traits(mode);
    if (traits.videoQuality == 0)
        return std::nullopt;
    return DwordRule{std::string(traits.prefix) + "video_quality", 1, 100, traits.videoQuality};
}

DwordRule AudioQuality(RecordMode mode) {
    const ModeTraits& traits = Traits(mode);
    return {std::string(traits.prefix) + "audio_quality", 1, 100, traits.audioQuality};
}

// Only the row at index 0 can be ticked by default; every later row starts unticked.
DwordRule SpeakerSel(RecordMode mode, int index) {
    const bool ticked = index == 0 && Traits(mode).firstSpeakerTicked;
    return Flag(DeviceName(mode, "speaker", index, "sel"), ticked ? 1 : 0);
}

DwordRule SpeakerVol(RecordMode mode, int index) {
    return Volume(DeviceName(mode, "speaker", index, "vol"));
}

DwordRule MicSel(RecordMode mode, int index) {
    const bool ticked = index == 0 && Traits(mode).firstMicTicked;
    return Flag(DeviceName(mode, "mic", index, "sel"), ticked ? 1 : 0);
}

DwordRule MicVol(RecordMode mode, int index) {
    return Volume(DeviceName(mode, "mic", index, "vol"));
}

std::string SpeakerDevice(RecordMode mode, int index) {
    return DeviceName(mode, "speaker", index, "dev");
}

std::string SpeakerDescription(RecordMode mode, int index) {
    return DeviceName(mode, "speaker", index, "desc");
}

std::string MicDevice(RecordMode mode, int index) {
    return DeviceName(mode, "mic", index, "dev");
}

std::string MicDescription(RecordMode mode, int index) {
    return DeviceName(mode, "mic", index, "desc");
}

DwordRule DesktopCameraSel(int index) {
    return Flag("desktop_camera_" + std::to_string(index) + "_sel", 0);
}

// The range follows the cameras counted now: with two, a stored 1 is kept and a stored 2 reads as
// 0.
DwordRule CameraSelIndex(int cameraCount) {
    // With no camera nothing is below the count; the default 0 is all there is.
    const uint32_t last = cameraCount > 0 ? uint32_t(cameraCount - 1) : 0;
    return {"camera_sel_index", 0, last, 0};
}

DwordRule CameraWndStyle(int index) {
    return {Numbered("camera_wnd_style", index), 0, 0xFFFFFFFF, 1};
}
DwordRule CameraWndBorder(int index) {
    return Flag(Numbered("camera_wnd_border", index), 1);
}
DwordRule CameraFlip(int index) {
    return Flag(Numbered("camera_flip", index), 1);
}
std::string CameraWndPosName(int index) {
    return Numbered("camera_wnd_pos", index);
}
std::string CameraFormatName(int index) {
    return Numbered("camera_format", index);
}

uint32_t ReadDesktopFrames(const SettingsStore& store) {
    const std::optional<uint32_t> value = store.ReadDword(kDesktopFrames);
    // Membership decides, not a range: 25 lies between two listed rates but still reads as 20.
    if (value && std::find(std::begin(kFrameRates), std::end(kFrameRates), *value) !=
                     std::end(kFrameRates)) {
        return *value;
    }
    return kDefaultFrameRate;
}

std::string HotKeyName(uint32_t id) {
    return "hotkey_" + std::to_string(id);
}

uint32_t HotKeyDefault(uint32_t id) {
    switch (id) {
        case 1000:
            return 0x76000000;  // F7
        case 1001:
            return 0x77000000;  // F8
        case 1002:
            return 0x75000000;  // F6
        case 1003:
            return 0x78000000;  // F9
        default:
            return 0;
    }
}

// A stored 0 counts as a value and stays 0 instead of bringing the default back. The mask turns
// 0x76000102 into 0x76000002.
uint32_t ReadHotKey(const SettingsStore& store, uint32_t id) {
    const std::optional<uint32_t> value = store.ReadDword(HotKeyName(id));
    return value ? (*value & 0xFF000007u) : HotKeyDefault(id);
}

BinaryValue ReadSelectRegion(const SettingsStore& store, const BinaryValue& wholeScreen) {
    return store.ReadBinary(kDesktopSelectRgn).value_or(wholeScreen);
}

std::string ReadDesktopScreen(const SettingsStore& store) {
    // RandR output names are short ("DP-1", "HDMI-A-0", "eDP-1-1"): anything much longer is
    // not one.
    constexpr size_t kLongestName = 64;
    const std::optional<std::string> stored = store.ReadString(kDesktopScreen);
    if (!stored || stored->size() > kLongestName)
        return {};
    // The cast matters where char is signed: bytes of non-ASCII UTF-8 text would be negative there
    // and pass for control characters.
    const bool control = std::any_of(stored->begin(), stored->end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    return control ? std::string() : *stored;
}

}  // namespace settings
}  // namespace orvane
