// orvane-record: the command-line recorder. Records the screen with the same engine as the
// main window, for terminals and scripts.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "cli/output_folder.h"
#include "cli/record_loop.h"
#include "cli/recorder_options.h"
#include "engine/capture.h"
#include "engine/desktop_stream.h"
#include "engine/video_encoder.h"
#include "platform/x11_screen.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Fail(const std::string& message, int code = kExitFailure) {
    std::fprintf(stderr, "orvane-record: %s\n", message.c_str());
    return code;
}

std::string HumanSize(const std::string& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return "0 B";
    const double bytes = double(st.st_size);
    char text[32];
    if (bytes >= 1 << 20) std::snprintf(text, sizeof text, "%.1f MB", bytes / (1 << 20));
    else std::snprintf(text, sizeof text, "%.0f kB", bytes / 1024);
    return text;
}

int ListDevices() {
    std::string error;
    auto screen = orvane::X11Screen::Open(nullptr, &error);
    std::printf("Screens:\n");
    if (screen) std::printf("  screen  %dx%d (default)\n", screen->Width(), screen->Height());
    else std::printf("  none (%s)\n", error.c_str());
    std::printf("Speakers and microphones: not supported by this version yet\n");
    std::printf("Cameras: not supported by this version yet\n");
    return 0;
}

int RecordDesktop(const orvane::RecorderOptions& options, const std::string& folder) {
    std::string error;
    auto job = orvane::CCapture::Create(orvane::RecordMode::Desktop, folder, orvane::SystemClock(), &error);
    if (!job) return Fail(error);
    orvane::DesktopVideoOptions video;
    video.qp = orvane::QpFromSlider(options.videoQuality);
    video.fps = options.fps;
    video.recordMouse = options.recordMouse;
    if (options.region) video.region = *options.region;
    orvane::CDisplay* display = nullptr;
    if (!orvane::AddDesktopVideoStream(*job, video, &error, &display)) return Fail(error);
    if (!job->Start()) return Fail(job->LastError());

    const std::string file = job->FileName();
    orvane::RunUntilStopped(*job, options.seconds, [&] {
        return "pictures " + std::to_string(display->Stats().picturesEncoded.load()) + "  " + HumanSize(file);
    });
    job->Finish();
    std::printf("%s\n", std::filesystem::absolute(file).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Encoders that cannot open on this machine explain why at length; the reason that
    // matters reaches the user through our own message.
    av_log_set_level(AV_LOG_QUIET);
    std::string error;
    auto options = orvane::ParseRecorderOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options) return Fail(error, kExitUsage);
    if (options->help) {
        std::fputs(orvane::RecorderUsage(), stdout);
        return 0;
    }
    if (options->listDevices) return ListDevices();
    if (options->mode == orvane::RecordMode::Audio) {
        return Fail("sound recording (--mode audio) is not supported by this version yet", kExitUsage);
    }
    if (options->mode == orvane::RecordMode::Camera) {
        return Fail("camera recording (--mode camera) is not supported by this version yet", kExitUsage);
    }

    const std::string folder = options->outputDir.empty() ? orvane::DefaultOutputFolder() : options->outputDir;
    if (!orvane::PrepareOutputFolder(folder, &error)) return Fail(error);
    if (!orvane::BlockStopSignals()) return Fail("cannot set up signal handling");
    return RecordDesktop(*options, folder);
}
