// orvane-record: the command-line recorder. Records the screen and its sound, sound alone, or
// a camera with sound, with the same engine and the same stored choices as the main window.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "camera/camera.h"
#include "camera/camera_mode.h"
#include "cli/output_folder.h"
#include "cli/record_loop.h"
#include "cli/recorder_options.h"
#include "cli/recording_plan.h"
#include "engine/audio.h"
#include "engine/audio_format.h"
#include "engine/capture.h"
#include "engine/desktop_stream.h"
#include "engine/video_encoder.h"
#include "platform/pulse_audio.h"
#include "platform/x11_screen.h"
#include "settings/recorder_defaults.h"
#include "settings/settings_store.h"

namespace {

using namespace orvane;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Fail(const std::string& message, int code = kExitFailure) {
    std::fprintf(stderr, "orvane-record: %s\n", message.c_str());
    return code;
}

std::string HumanSize(const std::string& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0)
        return "0 kB";
    const double bytes = double(st.st_size);
    char text[32];
    if (bytes >= 1 << 20)
        std::snprintf(text, sizeof text, "%.1f MB", bytes / (1 << 20));
    else
        std::snprintf(text, sizeof text, "%.0f kB", bytes / 1024);
    return text;
}

struct SoundDevices {
    bool available = false;
    std::string error;
    std::vector<AudioEndpoint> speakers, mics;
};

SoundDevices ListSoundDevices() {
    SoundDevices d;
    auto pulse = PulseConnection::Connect("Orvane Recorder", &d.error);
    d.available = pulse && pulse->EnumerateEndpoints(AudioFlow::Render, d.speakers, &d.error) &&
                  pulse->EnumerateEndpoints(AudioFlow::Capture, d.mics, &d.error);
    return d;
}

int ListDevices() {
    std::string error;
    auto screen = X11Screen::Open(nullptr, &error);
    std::printf("Screens:\n");
    if (screen)
        std::printf("  screen  %dx%d (default)\n", screen->Width(), screen->Height());
    else
        std::printf("  none (%s)\n", error.c_str());
    const SoundDevices sound = ListSoundDevices();
    for (auto [title, list] :
         {std::pair{"Speakers", &sound.speakers}, std::pair{"Microphones", &sound.mics}}) {
        std::printf("%s:\n", title);
        if (!sound.available)
            std::printf("  none (%s)\n", sound.error.c_str());
        else if (list->empty())
            std::printf("  none\n");
        for (const AudioEndpoint& e : *list) {
            std::printf("  %s  %s%s\n", e.id.c_str(), e.name.c_str(),
                        e.isDefault ? " (default)" : "");
        }
    }
    std::printf("Cameras:\n");
    const std::vector<CameraInfo> cameras = ListCameras();
    if (cameras.empty())
        std::printf("  none\n");
    for (const CameraInfo& c : cameras) {
        std::printf("  %s  %s%s\n", c.node.c_str(), c.name.c_str(),
                    c.opened ? "" : " (cannot be opened)");
        for (const CameraFormat& f : c.formats.items)
            std::printf("      %s\n", CameraFormatText(f).c_str());
    }
    return 0;
}

int Record(const RecordingPlan& plan) {
    std::string error;
    auto job = CCapture::Create(plan.mode, plan.outputDir, SystemClock(), &error);
    if (!job)
        return Fail(error);
    // Sound first: in files with pictures the audio stream is stream 0.
    if (!plan.sound.empty()) {
        const char* encoder = plan.mode == RecordMode::Audio ? "ac3" : "libmp3lame";
        if (!AddAudioStream(*job, encoder, AudioBitRate(encoder, plan.audioQuality), plan.sound,
                            &error)) {
            return Fail(error);
        }
    }
    CDisplay* display = nullptr;
    CameraPtr camera;
    if (plan.mode == RecordMode::Camera && !AddCameraModeStream(*job, plan.camera, &error, &camera))
        return Fail(error);
    if (plan.mode == RecordMode::Desktop) {
        DesktopVideoOptions video;
        video.qp = QpFromSlider(plan.videoQuality);
        video.fps = plan.fps;
        video.recordMouse = plan.recordMouse;
        video.region = plan.region;
        if (!AddDesktopVideoStream(*job, video, &error, &display))
            return Fail(error);
    }
    if (!job->Start())
        return Fail(job->LastError());

    const std::string file = job->FileName();
    RunUntilStopped(*job, plan.seconds, [&] {
        std::string status;
        if (display)
            status = "pictures " + std::to_string(display->Stats().picturesEncoded.load()) + "  ";
        if (camera)
            status = "pictures " + std::to_string(camera->PicturesDelivered()) + "  ";
        return status + HumanSize(file);
    });
    job->Finish();
    std::printf("%s\n", std::filesystem::absolute(file).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists, so that Ctrl-C and SIGTERM reach the stop logic only.
    if (!BlockStopSignals())
        return Fail("cannot set up signal handling");
    // Encoders that cannot open on this machine explain why at length; the reason that
    // matters reaches the user through our own message.
    av_log_set_level(AV_LOG_QUIET);
    std::string error;
    auto options = ParseRecorderOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options)
        return Fail(error, kExitUsage);
    if (options->help) {
        std::fputs(RecorderUsage(), stdout);
        return 0;
    }
    if (options->listDevices)
        return ListDevices();

    SoundDevices sound = ListSoundDevices();
    auto names = [](const std::vector<std::string>& list) {
        return std::any_of(list.begin(), list.end(),
                           [](const std::string& n) { return n != "none"; });
    };
    const bool soundAsked =
        names(options->speakers) || names(options->mics) || options->mode == RecordMode::Audio;
    if (!sound.available) {
        if (soundAsked)
            return Fail("no sound server: " + sound.error);
        if (options->speakers.empty() && options->mics.empty()) {
            std::fprintf(stderr, "orvane-record: recording without sound (no sound server: %s)\n",
                         sound.error.c_str());
        }
    }

    SettingsStore store;
    store.Open();  // without a settings file the built-in defaults apply
    DeviceCounts counts;
    counts.speakers = int(sound.speakers.size());
    counts.mics = int(sound.mics.size());
    if (options->mode == RecordMode::Camera)
        counts.cameras = int(ListCameras().size());
    const RecorderDefaults stored = LoadRecorderDefaults(store, options->mode, counts);
    RecordingPlan plan;
    if (!MakeRecordingPlan(*options, stored, sound.speakers, sound.mics, plan, &error))
        return Fail(error, kExitUsage);
    if (!PrepareOutputFolder(plan.outputDir, &error))
        return Fail(error);
    return Record(plan);
}
