#include "cli/recording_plan.h"

#include <strings.h>

namespace orvane {

namespace {

// The devices of one kind: the named ones when names were given, else the stored ticks.
bool ChooseDevices(AudioFlow kind, const std::vector<std::string>& names,
                   const std::vector<int>& ticked, const std::vector<int>& volumes,
                   const std::vector<AudioEndpoint>& endpoints,
                   std::vector<AudioDeviceRequest>& out, std::string* error) {
    const char* what = kind == AudioFlow::Render ? "speaker" : "microphone";
    auto add = [&](size_t index) {
        for (const AudioDeviceRequest& r : out)
            if (r.kind == kind && r.id == endpoints[index].id)
                return;  // named twice
        const int volume = index < volumes.size() ? volumes[index] : 100;
        out.push_back({kind, endpoints[index].id, volume, int(out.size())});
    };
    if (names.empty()) {
        for (int i : ticked)
            if (i >= 0 && size_t(i) < endpoints.size())
                add(size_t(i));
        return true;
    }
    for (const std::string& name : names) {
        if (name == "none")
            continue;
        if (name == "default") {
            if (endpoints.empty()) {
                if (error)
                    *error = std::string("there is no ") + what + " to record";
                return false;
            }
            add(0);  // the default device is listed first
            continue;
        }
        size_t found = endpoints.size();
        for (size_t i = 0; i < endpoints.size() && found == endpoints.size(); ++i) {
            if (endpoints[i].id == name || strcasecmp(endpoints[i].name.c_str(), name.c_str()) == 0)
                found = i;
        }
        if (found == endpoints.size()) {
            if (error)
                *error = std::string("no ") + what + " named '" + name + "' (see --list-devices)";
            return false;
        }
        add(found);
    }
    return true;
}

// The camera --camera names, else the stored selection (the first camera when it is out of
// the list). Nothing, without an error, when the machine has no camera and none was named.
bool ChooseCamera(const std::string& name, int storedIndex,
                  const std::vector<CameraDeviceInfo>& cameras,
                  std::optional<CameraDeviceInfo>& chosen, std::string* error) {
    if (name.empty()) {
        if (!cameras.empty()) {
            const bool inList = storedIndex >= 0 && size_t(storedIndex) < cameras.size();
            chosen = cameras[inList ? size_t(storedIndex) : 0];
        }
        return true;
    }
    // The id first: it names one camera even where several share a name.
    for (const CameraDeviceInfo& camera : cameras) {
        if (camera.node == name) {
            chosen = camera;
            return true;
        }
    }
    for (const CameraDeviceInfo& camera : cameras) {
        if (strcasecmp(camera.name.c_str(), name.c_str()) == 0) {
            chosen = camera;
            return true;
        }
    }
    if (error)
        *error = "no camera named '" + name + "' (see --list-devices)";
    return false;
}

}  // namespace

bool MakeRecordingPlan(const RecorderOptions& o, const RecorderDefaults& stored,
                       const std::vector<AudioEndpoint>& speakers,
                       const std::vector<AudioEndpoint>& mics,
                       const std::vector<CameraDeviceInfo>& cameras, RecordingPlan& plan,
                       std::string* error) {
    plan = RecordingPlan{};
    plan.mode = o.mode;
    plan.seconds = o.seconds;
    plan.outputDir = o.outputDir.empty() ? stored.outputDir : o.outputDir;
    if (plan.outputDir.empty()) {
        if (error)
            *error = "no output folder: the default one cannot be made (give --output)";
        return false;
    }
    plan.fps = o.fpsGiven || stored.fps <= 0 ? o.fps : stored.fps;
    plan.recordMouse =
        o.cursorGiven || o.mode != RecordMode::Desktop ? o.recordMouse : stored.recordMouse;
    if (o.region) {
        plan.region = *o.region;
    } else if (stored.region && o.mode == RecordMode::Desktop) {
        // A stored region whose edges cannot be made exclusive is no region.
        if (const std::optional<RegionRect> region = RegionFromStored(*stored.region)) {
            plan.region = *region;
            plan.regionStored = true;
        }
    }
    plan.videoQuality =
        o.videoQualityGiven || stored.videoQuality <= 0 ? o.videoQuality : stored.videoQuality;
    plan.audioQuality =
        o.audioQualityGiven || stored.audioQuality <= 0 ? o.audioQuality : stored.audioQuality;
    if (!ChooseDevices(AudioFlow::Render, o.speakers, stored.tickedSpeakers, stored.speakerVolumes,
                       speakers, plan.sound, error) ||
        !ChooseDevices(AudioFlow::Capture, o.mics, stored.tickedMics, stored.micVolumes, mics,
                       plan.sound, error)) {
        return false;
    }
    if (plan.mode == RecordMode::Camera) {
        if (!ChooseCamera(o.camera, stored.cameraIndex, cameras, plan.cameraDevice, error))
            return false;
        // Without a camera the recording's own open says so.
        if (plan.cameraDevice) {
            plan.camera.cameraName = plan.cameraDevice->name;
            plan.camera.cameraNode = plan.cameraDevice->node;
        }
        if (!o.cameraFormat.empty()) {
            plan.camera.format = ParseCameraFormat(o.cameraFormat);
            plan.cameraFormatGiven = true;
        } else if (stored.cameraFormat) {
            const BinaryValue& f = *stored.cameraFormat;
            if (f[0] > 0 && f[1] > 0 && f[2] > 0)
                plan.camera.format = CameraFormatPreference{f[0], f[1], f[2]};
        }
        plan.camera.qp = QpFromSlider(plan.videoQuality);
        plan.camera.mirror = stored.cameraMirror;
    }
    if (plan.mode == RecordMode::Audio && plan.sound.empty()) {
        if (error)
            *error =
                "sound recording needs at least one speaker or microphone (see --list-devices)";
        return false;
    }
    return true;
}

}  // namespace orvane
