#include "ui/recording_devices.h"

namespace orvane {

RecordingDevices ReadRecordingDevices(const char* client) {
    RecordingDevices devices;
    std::string error;
    if (auto pulse = PulseConnection::Connect(client, &error)) {
        pulse->EnumerateEndpoints(AudioFlow::Render, devices.speakers, &error);
        pulse->EnumerateEndpoints(AudioFlow::Capture, devices.microphones, &error);
    }
    // Listed, not opened: opening a camera to read its formats would light it up at every
    // start, and wait or fail while another program holds it. Formats are read when a camera
    // is used.
    devices.cameras = ListCameraDevices();
    return devices;
}

}  // namespace orvane
