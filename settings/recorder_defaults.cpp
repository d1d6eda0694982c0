#include "settings/recorder_defaults.h"

#include "settings/output_dir.h"
#include "settings/settings_table.h"

namespace orvane {

namespace {

std::vector<SoundDeviceRow> SoundRows(const SettingsStore& store, RecordMode mode, AudioFlow kind,
                                      const std::vector<AudioEndpoint>& present) {
    SoundRowList rows(store, mode, kind);
    rows.Update(present);
    return rows.Rows();
}

}  // namespace

RecorderDefaults LoadRecorderDefaults(SettingsStore& store, RecordMode mode,
                                      const MachineDevices& devices) {
    RecorderDefaults defaults;
    defaults.outputDir = PrepareOutputDir(store).value_or(std::string());
    if (const std::optional<DwordRule> video = settings::VideoQuality(mode)) {
        defaults.videoQuality = int(ReadSetting(store, *video));
    }
    defaults.audioQuality = int(ReadSetting(store, settings::AudioQuality(mode)));
    defaults.separateTracks = ReadSetting(store, settings::SeparateSoundTracks()) != 0;
    defaults.speakerRows = SoundRows(store, mode, AudioFlow::Render, devices.speakers);
    defaults.micRows = SoundRows(store, mode, AudioFlow::Capture, devices.mics);
    switch (mode) {
        case RecordMode::Desktop:
            defaults.fps = int(settings::ReadDesktopFrames(store));
            defaults.recordMouse = ReadSetting(store, settings::RecordMouse()) != 0;
            defaults.constantFrameRate = ReadSetting(store, settings::ConstantFrameRate()) != 0;
            defaults.region = store.ReadBinary(settings::kDesktopSelectRgn);
            for (int i = 0; i < devices.cameras; ++i) {
                if (ReadSetting(store, settings::DesktopCameraSel(i)) != 0) {
                    defaults.tickedCameras.push_back(i);
                }
            }
            break;
        case RecordMode::Audio:
            break;
        case RecordMode::Camera:
            if (devices.cameras > 0) {
                defaults.cameraIndex =
                    int(ReadSetting(store, settings::CameraSelIndex(devices.cameras)));
                defaults.cameraFormat = store.ReadBinary(settings::CameraFormatName(-1));
                defaults.cameraMirror = ReadSetting(store, settings::CameraFlip(-1)) != 0;
            }
            break;
    }
    return defaults;
}

}  // namespace orvane
