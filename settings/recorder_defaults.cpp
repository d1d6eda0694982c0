#include "settings/recorder_defaults.h"

#include "settings/output_dir.h"
#include "settings/settings_table.h"

namespace orvane {

namespace {

void ReadDevices(const SettingsStore& store, RecordMode mode, int count,
                 DwordRule (*selection)(RecordMode, int), DwordRule (*volume)(RecordMode, int),
                 std::vector<int>* ticked, std::vector<int>* volumes) {
    for (int i = 0; i < count; ++i) {
        if (ReadSetting(store, selection(mode, i)) != 0)
            ticked->push_back(i);
        volumes->push_back(int(ReadSetting(store, volume(mode, i))));
    }
}

}  // namespace

RecorderDefaults LoadRecorderDefaults(SettingsStore& store, RecordMode mode,
                                      const DeviceCounts& devices) {
    RecorderDefaults defaults;
    defaults.outputDir = PrepareOutputDir(store).value_or(std::string());
    if (const std::optional<DwordRule> video = settings::VideoQuality(mode)) {
        defaults.videoQuality = int(ReadSetting(store, *video));
    }
    defaults.audioQuality = int(ReadSetting(store, settings::AudioQuality(mode)));
    ReadDevices(store, mode, devices.speakers, settings::SpeakerSel, settings::SpeakerVol,
                &defaults.tickedSpeakers, &defaults.speakerVolumes);
    ReadDevices(store, mode, devices.mics, settings::MicSel, settings::MicVol, &defaults.tickedMics,
                &defaults.micVolumes);
    switch (mode) {
        case RecordMode::Desktop:
            defaults.fps = int(settings::ReadDesktopFrames(store));
            defaults.recordMouse = ReadSetting(store, settings::RecordMouse()) != 0;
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
