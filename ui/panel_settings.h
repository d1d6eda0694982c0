// What a recording in a mode takes from the stored settings rather than from its panel's
// rows: the desktop's frame rate, cursor and region, the camera's choice, format and mirror.
#pragma once

#include "camera/recording_streams.h"
#include "engine/record_mode.h"
#include "ui/recording_devices.h"

namespace orvane {

class SettingsStore;

// The tag a sound device carries in a recording (AudioDeviceRequest::row), by which its
// volume is found again while recording: its kind and its place in the panel's list.
int SoundRowTag(AudioFlow kind, int position);

// No sound devices: those come from the panel's ticked rows.
RecordingStreams StoredPanelSettings(SettingsStore& store, RecordMode mode,
                                     const RecordingDevices& devices);

}  // namespace orvane
