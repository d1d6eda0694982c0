// What a mode panel records with, read from the stored settings: the ticked devices with
// their volumes, the qualities, and the desktop's or the camera's own choices. The panels
// answer with this until their rows show and change these values themselves.
#pragma once

#include "camera/recording_streams.h"
#include "engine/record_mode.h"
#include "ui/recording_devices.h"

namespace orvane {

class SettingsStore;

// The tag a sound device carries in a recording (AudioDeviceRequest::row), by which its
// volume is found again while recording: its kind and its place in the panel's list.
int SoundRowTag(AudioFlow kind, int position);

RecordingStreams StoredPanelSettings(SettingsStore& store, RecordMode mode,
                                     const RecordingDevices& devices);

}  // namespace orvane
