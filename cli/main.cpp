// orvane-record: the command-line recorder. Records the screen and its sound, sound alone, or
// a camera with sound, with the same engine and the same stored choices as the main window.
#include <sys/stat.h>
#include <unistd.h>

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
#include "cli/plan_checks.h"
#include "cli/record_loop.h"
#include "cli/recorder_options.h"
#include "cli/recording_plan.h"
#include "engine/capture.h"
#include "engine/sources/audio.h"
#include "engine/writing/recording_recovery.h"
#include "platform/home_folder.h"
#include "platform/log.h"
#include "platform/pulse_audio.h"
#include "platform/screencast_portal.h"
#include "platform/standard_descriptors.h"
#include "platform/x11_screen.h"
#include "settings/recorder_defaults.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"

namespace {

using namespace orvane;

constexpr int kExitFailure = 1;
// For choices that cannot be met, such as a bad option or a region off the screen; failures while
// carrying out a valid request use kExitFailure.
constexpr int kExitUsage = 2;

// Every message the user sees goes to the log as well: the log is where the README sends
// someone asking why a recording could not be made.
int Fail(const std::string& message, int code = kExitFailure) {
    // Hands the exit code back, so that a caller can report and leave in one statement.
    std::fprintf(stderr, "orvane-record: %s\n", message.c_str());
    Log(LogLevel::Error, "failed: %s", message.c_str());
    return code;
}

// For what the user should know although the run goes on. It goes to stderr, which leaves stdout
// to results such as the path of the finished file.
void Notice(const std::string& message) {
    std::fprintf(stderr, "orvane-record: %s\n", message.c_str());
    Log(LogLevel::Warning, "%s", message.c_str());
}

// The shared log file, each record marked as ours.
void StartLog(const std::vector<std::string>& arguments) {
    SetLogProgram("orvane-record");
    LogToStateFolder();
    std::string options;
    // Quoted one by one, so that an empty argument or one with spaces can be told from its
    // neighbours in the log.
    for (const std::string& a : arguments)
        options += " '" + a + "'";
    Log(LogLevel::Info, "start: version %s, pid %d, options:%s", ORVANE_VERSION, int(getpid()),
        options.empty() ? " none" : options.c_str());
}

// Needs the finished plan: screenText is filled in late in RunRecorder, after the region and the
// monitor are settled. A camera without a chosen format is logged by name alone.
void LogPlan(const RecordingPlan& plan) {
    const char* mode = plan.mode == RecordMode::Desktop ? "screen"
                       : plan.mode == RecordMode::Audio ? "sound alone"
                                                        : "camera";
    std::string what = mode;
    if (plan.mode == RecordMode::Desktop)
        what += ", " + plan.screenText + ", " + std::to_string(plan.fps) +
                (plan.constantFrameRate ? " fps constant" : " fps variable");
    if (plan.mode == RecordMode::Camera) {
        what += " '" + plan.camera.cameraName + "'";
        if (const auto& f = plan.camera.format) {
            what += " " + std::to_string(f->width) + "x" + std::to_string(f->height) + "@" +
                    std::to_string(f->fps);
        }
    }
    for (const AudioDeviceRequest& r : plan.sound)
        what += (r.kind == AudioFlow::Render ? ", speaker " : ", microphone ") + r.id;
    if (plan.separateTracks && !plan.sound.empty())
        what += ", a sound track per device beside the mix";
    Log(LogLevel::Info, "plan: %s; into %s", what.c_str(), plan.outputDir.c_str());
}

// Used for the live status line too, so a file that cannot be looked up counts as "0 kB" instead
// of failing. 512000 bytes give "500 kB", and from 1048576 bytes on the text changes to megabytes:
// 1572864 bytes give "1.5 MB".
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

// available is true only when the connection and both listings succeeded; otherwise error is what
// the messages show as the reason.
struct SoundDevices {
    bool available = false;
    std::string error;
    std::vector<AudioEndpoint> speakers, mics;
};

SoundDevices ListSoundDevices() {
    SoundDevices d;
    auto pulse = PulseConnection::Connect("Orvane Recorder", &d.error);
    // The && chain stops at the first step that fails, so no later step runs and writes its own
    // message over the error.
    d.available = pulse && pulse->EnumerateEndpoints(AudioFlow::Render, d.speakers, &d.error) &&
                  pulse->EnumerateEndpoints(AudioFlow::Capture, d.mics, &d.error);
    return d;
}

// Prints every section even when an earlier one has nothing to offer, giving the reason in its
// place, and returns success all the same: a missing screen or sound server is part of the answer
// here.
int ListDevices() {
    std::string error;
    std::printf("Screens:\n");
    // A Wayland desktop lends one monitor through its portal, chosen by the user or the
    // desktop when the recording starts; its size is known only then.
    const bool portal = WaylandSession() && ScreenCastPortal::Available();
    // The X screen is left unopened when the portal does the lending, so error is only read in the
    // last branch, where opening was tried and failed.
    auto screen = portal ? nullptr : X11Screen::Open(nullptr, &error);
    if (portal) {
        // The portal names no monitor and cannot be asked for one: the desktop chooses.
        std::printf(
            "  wayland  the desktop chooses the monitor when the recording starts (its "
            "screen-cast portal asks, or shares the one it was allowed before)\n");
        std::string why;
        const std::vector<WaylandOutput> outputs = ListWaylandOutputs(&why);
        if (outputs.empty())
            std::printf("  (its monitors are not known: %s)\n", why.c_str());
        for (const WaylandOutput& o : outputs)
            std::printf("  -  %s\n", WaylandOutputText(o).c_str());
    } else if (screen) {
        const std::vector<ScreenMonitor> monitors = screen->Monitors();
        for (size_t i = 0; i < monitors.size(); ++i)
            std::printf("  %zu  %s\n", i, MonitorText(monitors[i]).c_str());
        // The size of the root window, which spans all monitors: two of 1920x1080 side by side
        // give 3840x1080. With a single monitor the line would only repeat it.
        if (monitors.size() > 1)
            std::printf("  all  %dx%d+0+0\n", screen->Width(), screen->Height());
    } else
        std::printf("  none (%s)\n", error.c_str());
    const SoundDevices sound = ListSoundDevices();
    for (auto [title, list] :
         {std::pair{"Speakers", &sound.speakers}, std::pair{"Microphones", &sound.mics}}) {
        std::printf("%s:\n", title);
        if (!sound.available)
            std::printf("  none (%s)\n", sound.error.c_str());
        else if (list->empty())
            std::printf("  none\n");
        // Comparing the pointers tells the speakers' turn of the loop from the microphones'. The
        // name shown is that of the first entry, so this relies on the default speaker being
        // listed first.
        if (list == &sound.speakers && !list->empty()) {
            std::printf("  %s  what the desktop plays through its default speaker, now %s\n",
                        kDefaultOutputName, list->front().name.c_str());
        }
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

// Handles one file or a whole folder. Finding nothing to recover is a notice and still a success.
// One failure does not stop the others from being reported, but it makes the exit code 1.
int Recover(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return Fail("--recover: no file or folder " + path);
    const std::vector<RecoveredRecording> results = RecoverRecordings(path);
    if (results.empty())
        Notice("no interrupted recording in " + path);
    bool allOk = true;
    for (const RecoveredRecording& r : results) {
        if (r.ok) {
            std::printf("%s\n", std::filesystem::absolute(r.path).string().c_str());
        } else {
            std::fprintf(stderr, "orvane-record: cannot recover %s: %s\n", r.path.c_str(),
                         r.error.c_str());
            allOk = false;
        }
    }
    return allOk ? 0 : kExitFailure;
}

// Takes a job through its whole life: created, given its streams, started, run until something
// stops it, finished. A return before Start destroys the job on the way out, as
// AddRecordingStreams asks of its caller when it fails.
int Record(const RecordingPlan& plan, int64_t diskMarginBytes) {
    std::string error;
    auto job = CCapture::Create(plan.mode, plan.outputDir, SystemClock(), &error);
    if (!job)
        return Fail(error);
    job->SetDiskMargin(diskMarginBytes);
    // Only on a terminal, because the carriage returns and the erase sequence that redraw one line
    // would clutter a redirected log.
    if (isatty(STDERR_FILENO)) {
        // Making the standard file of a long recording takes a moment: say so.
        job->SetFinishProgress([](double done) {
            // done runs from 0 to 1, so 0.5 shows as 50%. Reaching 1 wipes the line, leaving it
            // free for what is printed next.
            std::fprintf(stderr, "\rfinishing the file %3d%%\033[K", int(done * 100));
            if (done >= 1.0)
                std::fprintf(stderr, "\r\033[K");
        });
    }
    // Declared after the job and therefore destroyed before it, so its plain pointers to the job's
    // sources do not outlive them.
    RecordingSources sources;
    if (!AddRecordingStreams(*job, plan, &error, &sources))
        return Fail(error);
    if (sources.display && !sources.display->Notice().empty())
        Notice(sources.display->Notice());
    if (!job->Start())
        return Fail(job->LastError());

    // A copy of the name, shared by the status line and the lines that follow Finish.
    const std::string file = job->FileName();
    Log(LogLevel::Info, "recording into %s", file.c_str());
    // Blocks here for the length of the recording. The lambda builds the status text, such as
    // "pictures 120  500 kB"; sound alone shows just the size, since neither display nor camera is
    // set then.
    const StopReason reason = RunUntilStopped(*job, plan.seconds, [&] {
        std::string status;
        if (sources.display) {
            status = "pictures " + std::to_string(sources.display->Stats().picturesEncoded.load()) +
                     "  ";
        }
        if (sources.camera)
            status = "pictures " + std::to_string(sources.camera->PicturesDelivered()) + "  ";
        return status + HumanSize(file);
    });
    Log(LogLevel::Info, "stop: %s", StopReasonText(reason));
    // Comes before the path is printed, so a script reading stdout gets the name only once the job
    // has finished with the file.
    job->Finish();
    const std::string path = std::filesystem::absolute(file).string();
    Log(LogLevel::Info, "finished: %s, %s", path.c_str(), HumanSize(file).c_str());
    std::printf("%s\n", path.c_str());
    // Checked after the path is printed: a recording that stopped itself still leaves a file worth
    // naming, but the exit code tells a script that it ended early.
    if (job->SelfStopCause() != CCapture::StopCause::None)
        return Fail("recording stopped: " + job->SelfStopError() + "; the file plays up to there");
    // The recording itself succeeded here, so this is a notice and the exit code stays 0.
    if (!job->FinishedStandard())
        Notice(job->LastError());
    return 0;
}

// Builds the plan in steps that depend on each other: the devices and settings give the defaults,
// the defaults and options give the plan, and the plan is then fitted to the real screen and
// camera. Help, listing and recovery leave first, so they neither read the settings nor touch the
// recordings folder.
int RunRecorder(const std::vector<std::string>& arguments) {
    std::string error;
    auto options = ParseRecorderOptions(arguments, &error);
    if (!options)
        return Fail(error, kExitUsage);
    if (options->help) {
        std::fputs(RecorderUsage(), stdout);
        return 0;
    }
    if (options->listDevices)
        return ListDevices();
    if (!options->recover.empty())
        return Recover(options->recover);

    SoundDevices sound = ListSoundDevices();
    // Tells whether a list names a real device. An empty list does not, and neither does one
    // holding just "none".
    auto names = [](const std::vector<std::string>& list) {
        return std::any_of(list.begin(), list.end(),
                           [](const std::string& n) { return n != "none"; });
    };
    const bool soundAsked =
        names(options->speakers) || names(options->mics) || options->mode == RecordMode::Audio;
    if (!sound.available) {
        // Sound that was asked for must not be dropped silently, so its absence ends the run.
        // Without such a request the recording goes on, and the notice is left out for a user who
        // answered "none", who expects silence anyway.
        if (soundAsked)
            return Fail("no sound server: " + sound.error);
        if (options->speakers.empty() && options->mics.empty())
            Notice("recording without sound (no sound server: " + sound.error + ")");
    }

    SettingsStore store;
    store.Open();  // without a settings file the built-in defaults apply
    // Listed, not opened: only the camera chosen is opened, and only when a format is asked.
    std::vector<CameraDeviceInfo> cameras;
    if (options->mode == RecordMode::Camera)
        cameras = ListCameraDevices();
    const RecorderDefaults stored = LoadRecorderDefaults(
        store, options->mode, {sound.speakers, sound.mics, int(cameras.size())});
    RecordingPlan plan;
    if (!MakeRecordingPlan(*options, stored, sound.speakers, sound.mics, cameras, plan, &error))
        return Fail(error, kExitUsage);
    std::string notice;
    if (!options->screen.empty() && plan.mode == RecordMode::Desktop) {
        // A Wayland desktop's own dialog chooses the monitor it lends.
        if (WaylandSession() && ScreenCastPortal::Available())
            return Fail(
                "--screen: on this Wayland desktop its own dialog chooses the monitor "
                "(--list-devices shows its monitors)",
                kExitUsage);
        const std::unique_ptr<X11Screen> screen = X11Screen::Open(nullptr, &error);
        if (!screen)
            return Fail(error);
        // Overwrites the plan's region with the chosen monitor's rectangle, so the check below
        // sees that one and not a stored region.
        if (!ChooseScreen(plan, options->screen, screen->Monitors(), screen->Width(),
                          screen->Height(), &error))
            return Fail(error, kExitUsage);
    }
    // Has to run before the stored monitor is applied, since that step acts only on a region that
    // is zero by then.
    if (!CheckRegionOnScreen(plan, &error, &notice))
        return Fail(error, kExitUsage);
    if (!notice.empty())
        Notice(notice);
    if (options->screen.empty() && plan.mode == RecordMode::Desktop &&
        !(WaylandSession() && ScreenCastPortal::Available())) {
        // Without a region, "the whole screen" is one monitor: the one the window chose.
        if (const std::unique_ptr<X11Screen> screen = X11Screen::Open(nullptr, nullptr)) {
            // The string may still hold the message of the region check, which would otherwise be
            // shown a second time.
            notice.clear();
            ApplyStoredScreen(plan, settings::ReadDesktopScreen(store), options->wholeScreen,
                              screen->Monitors(), screen->Width(), screen->Height(), &notice);
            if (!notice.empty())
                Notice(notice);
        }
    }
    if (plan.mode == RecordMode::Desktop) {
        // Both stay 0 when the size cannot be learned, and ScreenChoiceText words that case
        // differently; the result of the call can therefore be ignored.
        int width = 0;
        int height = 0;
        DisplayScreenSize(&width, &height);
        plan.screenText = ScreenChoiceText(plan, width, height);
        // Above the status line: a region stored by the window long ago is no surprise then.
        if (isatty(STDERR_FILENO))
            Notice("recording " + plan.screenText);
    }
    if (!CheckCameraFormat(plan, &error))
        return Fail(error, kExitUsage);
    // Left until the plan has passed its checks, so that a refused request does not leave a new
    // folder behind.
    if (!PrepareOutputFolder(plan.outputDir, &error))
        return Fail(error);
    LogPlan(plan);
    // Megabytes to bytes: 500 becomes 524288000. Widening to 64 bits comes before the shift,
    // because 2048 MB would already overflow a 32-bit int.
    return Record(plan, int64_t(ReadSetting(store, settings::DiskFreeMarginMb())) << 20);
}

}  // namespace

int main(int argc, char** argv) {
    // First of all: a closed standard descriptor would be taken by the next thing opened, and
    // the settings, the recordings folder and the log all hang off HOME.
    EnsureStandardDescriptors();
    EnsureHomeEnvironment();
    // Before any thread exists, so that Ctrl-C and SIGTERM reach the stop logic only.
    if (!BlockStopSignals()) {
        // Written straight to stderr and not through Fail, as the log has not been started at this
        // point.
        std::fputs("orvane-record: cannot set up signal handling\n", stderr);
        return kExitFailure;
    }
    // Encoders that cannot open on this machine explain why at length; the reason that
    // matters reaches the user through our own message.
    av_log_set_level(AV_LOG_QUIET);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    StartLog(arguments);
    const int code = RunRecorder(arguments);
    Log(LogLevel::Info, "exit: code %d", code);
    // Comes after the last record, the exit code, which every path through RunRecorder reaches by
    // returning.
    StopLogging();
    return code;
}
