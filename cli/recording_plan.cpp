/*
 * Builds the plan of a recording from three sources: the options, the stored choices and the lists
 * of devices present. For each setting an option the user gave comes first, then the stored value,
 * then the option's default. ChooseDevices runs once for speakers and once for microphones, both
 * adding to the same list, and ChooseCamera runs in camera mode only. The first problem ends the
 * work with false and a message, leaving the plan partly filled, so it is to be used only after
 * true.
 */
#include "cli/recording_plan.h"

#include <strings.h>

#include <algorithm>

namespace orvane {

namespace {

// The devices of one kind: the named ones when names were given, else the stored ticks, which
// follow their devices; a ticked device that is not connected stops the recording (a voice-over
// silently missing is worse than none).
bool ChooseDevices(AudioFlow kind, const std::vector<std::string>& names,
                   const std::vector<SoundDeviceRow>& rows,
                   const std::vector<AudioEndpoint>& endpoints,
                   std::vector<AudioDeviceRequest>& out, std::string* error) {
    const char* what = kind == AudioFlow::Render ? "speaker" : "microphone";
    auto fail = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    // The description the window shows for a device, which names its own sound track.
    auto nameOf = [&](const std::string& id) {
        // The row's name wins over the endpoint's, and an id found in neither list gets an empty
        // name.
        for (const SoundDeviceRow& row : rows)
            if (row.device.id == id && !row.device.name.empty())
                return row.device.name;
        for (const AudioEndpoint& e : endpoints)
            if (e.id == id)
                return e.name;
        return std::string();
    };
    auto add = [&](const std::string& id, int volume) {
        // `out` already holds the speakers when the microphones are chosen, so the kind is
        // compared as well as the id. For a device named twice the first entry stays.
        for (const AudioDeviceRequest& r : out)
            if (r.kind == kind && r.id == id)
                return;  // named twice
        // The fourth value is the entry's place in the common list and runs on across both calls:
        // after two speakers the first microphone gets 2.
        out.push_back({kind, id, volume, int(out.size()), nameOf(id)});
    };
    // The volume the window's row of a device has.
    auto volumeOf = [&rows](const std::string& id) {
        for (const SoundDeviceRow& row : rows)
            if (row.device.id == id)
                return row.volume;
        // A device without a row in the window is recorded at 100.
        return 100;
    };
    // Only a list with no names falls back to the ticks. A lone "none" is a name, so it gives no
    // device at all instead of the stored ones.
    if (names.empty()) {
        for (const SoundDeviceRow& row : rows) {
            if (!row.ticked)
                continue;
            if (!row.connected) {
                return fail(std::string("the ") + what + " '" + row.device.name +
                            "' ticked in the window is not connected (choose with --" +
                            (kind == AudioFlow::Render ? "speaker" : "mic") + ")");
            }
            add(row.device.id, row.volume);
        }
        return true;
    }
    for (const std::string& name : names) {
        // Skipped before the endpoint check, so "none" also works on a machine without such
        // devices. Other names given beside it still count.
        if (name == "none")
            continue;
        // Also guards the front() below, which must not be called on an empty list.
        if (endpoints.empty())
            return fail(std::string("there is no ") + what + " to record");
        if (name == "default") {
            add(endpoints.front().id, volumeOf(endpoints.front().id));  // listed first
            continue;
        }
        // Adds the fixed id instead of an endpoint's, while "default" above is settled to one
        // device now. For microphones this name has no special meaning and is searched like any
        // other.
        if (kind == AudioFlow::Render && name == kDefaultOutputName) {
            add(kDefaultOutputId, volumeOf(kDefaultOutputId));
            continue;
        }
        // Ids must match exactly, names in any case. The first endpoint in list order that matches
        // either way is taken.
        auto found = std::find_if(endpoints.begin(), endpoints.end(), [&](const AudioEndpoint& e) {
            return e.id == name || strcasecmp(e.name.c_str(), name.c_str()) == 0;
        });
        if (found == endpoints.end())
            return fail(std::string("no ") + what + " named '" + name + "' (see --list-devices)");
        add(found->id, volumeOf(found->id));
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
            // The sign is tested before the cast, which would turn a negative index into a huge
            // one. With two cameras, a stored index of 3 or -1 gives camera 0.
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
        // Of several cameras with the same name the first in the list is taken; the others can be
        // reached by id.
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
    // Clears what an earlier call left. ChooseDevices appends to plan.sound and would otherwise
    // add to the old devices.
    plan = RecordingPlan{};
    plan.mode = o.mode;
    plan.seconds = o.seconds;
    plan.outputDir = o.outputDir.empty() ? stored.outputDir : o.outputDir;
    if (plan.outputDir.empty()) {
        if (error)
            *error = "no output folder: the default one cannot be made (give --output)";
        return false;
    }
    // A stored rate of 0 or less counts as not stored. Without --fps, a stored 30 gives 30 and a
    // stored 0 gives the default 20; --fps 25 gives 25 in both cases.
    plan.fps = o.fpsGiven || stored.fps <= 0 ? o.fps : stored.fps;
    // The stored cursor choice applies to desktop mode only; other modes take the option's value.
    plan.recordMouse =
        o.cursorGiven || o.mode != RecordMode::Desktop ? o.recordMouse : stored.recordMouse;
    plan.constantFrameRate = o.constantFrameRate.value_or(stored.constantFrameRate);
    if (o.region) {
        plan.region = *o.region;
        plan.screenChosenBy = "--region";
    } else if (o.wholeScreen) {
        // plan.region stays empty, and taking this branch keeps the stored region from being read.
        plan.screenChosenBy = "--whole-screen";
    } else if (stored.region && o.mode == RecordMode::Desktop) {
        // A stored region whose edges cannot be made exclusive is no region.
        if (const std::optional<RegionRect> region = RegionFromStored(*stored.region)) {
            plan.region = *region;
            plan.regionStored = true;
            plan.screenChosenBy = "stored by the main window; --whole-screen records it all";
        }
    }
    plan.separateTracks = o.separateTracks.value_or(stored.separateTracks);
    // Same rule as for fps. It has to be settled before the camera part below, which derives its
    // qp from it.
    plan.videoQuality =
        o.videoQualityGiven || stored.videoQuality <= 0 ? o.videoQuality : stored.videoQuality;
    plan.audioQuality =
        o.audioQualityGiven || stored.audioQuality <= 0 ? o.audioQuality : stored.audioQuality;
    // Speakers go first, which fixes their places in the list ahead of the microphones. If they
    // fail, the microphones are not tried and the first message stands.
    if (!ChooseDevices(AudioFlow::Render, o.speakers, stored.speakerRows, speakers, plan.sound,
                       error) ||
        !ChooseDevices(AudioFlow::Capture, o.mics, stored.micRows, mics, plan.sound, error)) {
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
            // The flag marks a format the user demanded, as against a stored one, which leaves it
            // false.
            plan.camera.format = ParseCameraFormat(o.cameraFormat);
            plan.cameraFormatGiven = true;
        } else if (stored.cameraFormat) {
            const BinaryValue& f = *stored.cameraFormat;
            // All three numbers must be above 0; otherwise the format stays unset, as if none had
            // been stored.
            if (f[0] > 0 && f[1] > 0 && f[2] > 0)
                plan.camera.format = CameraFormatPreference{f[0], f[1], f[2]};
        }
        plan.camera.qp = QpFromSlider(plan.videoQuality);
        plan.camera.mirror = stored.cameraMirror;
    }
    // Checked once both kinds are chosen, since either one is enough. The other modes may go on
    // without sound.
    if (plan.mode == RecordMode::Audio && plan.sound.empty()) {
        if (error)
            *error =
                "sound recording needs at least one speaker or microphone (see --list-devices)";
        return false;
    }
    return true;
}

}  // namespace orvane
