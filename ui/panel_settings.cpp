/*
 * Fills a recording's streams from the stored settings of one mode and leaves its sound devices to
 * the caller, who can number them with tags that keep speakers and microphones apart.
 */
#include "ui/panel_settings.h"

#include "settings/recorder_defaults.h"

namespace orvane {

namespace {

// Microphone tags start above every speaker position.
constexpr int kMicrophoneTagBase = 0x10000;

}  // namespace

int SoundRowTag(AudioFlow kind, int position) {
    // Speaker 2 gets tag 2 and microphone 2 gets 65538, so the kinds cannot collide while speaker
    // positions stay below 65536.
    return kind == AudioFlow::Render ? position : kMicrophoneTagBase + position;
}

RecordingStreams StoredPanelSettings(SettingsStore& store, RecordMode mode,
                                     const RecordingDevices& devices) {
    // The sound rows come from the panel, which follows the devices as they come and go.
    const RecorderDefaults stored =
        LoadRecorderDefaults(store, mode, {{}, {}, int(devices.cameras.size())});
    RecordingStreams s;
    s.mode = mode;
    s.audioQuality = stored.audioQuality;
    s.separateTracks = stored.separateTracks;
    // A stored quality of zero or less keeps the value RecordingStreams starts with.
    s.videoQuality = stored.videoQuality > 0 ? stored.videoQuality : s.videoQuality;
    if (mode == RecordMode::Desktop) {
        s.fps = stored.fps;
        s.recordMouse = stored.recordMouse;
        s.constantFrameRate = stored.constantFrameRate;
        if (stored.region) {
            // A stored region that does not convert becomes a default RegionRect, but still counts
            // as stored.
            s.region = RegionFromStored(*stored.region).value_or(RegionRect{});
            s.regionStored = true;
        }
    }
    if (mode == RecordMode::Camera) {
        s.camera.cameraIndex = stored.cameraIndex;
        // The index is passed on even when it lies outside the list; only the name needs a camera
        // there.
        if (stored.cameraIndex >= 0 && size_t(stored.cameraIndex) < devices.cameras.size())
            s.camera.cameraName = devices.cameras[size_t(stored.cameraIndex)].name;
        if (const auto& f = stored.cameraFormat; f && (*f)[0] > 0 && (*f)[1] > 0 && (*f)[2] > 0)
            s.camera.format = CameraFormatPreference{(*f)[0], (*f)[1], (*f)[2]};
        s.camera.mirror = stored.cameraMirror;
    }
    return s;
}

}  // namespace orvane
