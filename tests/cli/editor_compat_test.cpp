// Files that video editors and players read right: with the constant frame rate, a 20-second
// recording of a still screen that changes twice, while a glyph-sized corner changes and the
// pointer moves twice a second, has a picture every period; ffprobe and GStreamer see 30/1,
// an editor's engine (MLT's melt) renders the changes at their times, a browser plays it to
// the end, and a recording killed outright keeps the rate.
#include <gtest/gtest.h>

#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include "platform/clock.h"
#include "platform/wait.h"
#include "tests/cli/recorder_home.h"
#include "tests/support/child_process.h"
#include "tests/support/media_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_test_client.h"

namespace orvane {
namespace {

using test::ChildProcess;
using test::TempDir;
using Home = test::RecorderHome;

const std::string kRecorder = ORVANE_RECORD_PATH;
constexpr int kFps = 30;

// What a tool printed; empty when it failed.
std::string RunTool(std::vector<std::string> argv, int timeoutMs = 120000) {
    argv[0] = test::Which(argv[0]);
    ChildProcess tool(argv);
    tool.CloseInput();
    const std::optional<int> exit = tool.Wait(timeoutMs);
    EXPECT_EQ(exit, 0) << argv[0] << ": " << tool.Stderr();
    return exit == 0 ? tool.Stdout() + tool.Stderr() : std::string();
}

// ffprobe's view of the video stream: "r_frame_rate=30/1" and so on, one per line.
std::string Probe(const std::string& path) {
    return RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                    "-show_entries", "stream=r_frame_rate,avg_frame_rate,nb_read_packets", "-of",
                    "default=nw=1", path});
}

int64_t ProbedCount(const std::string& probe) {
    const size_t at = probe.find("nb_read_packets=");
    return at == std::string::npos ? -1 : std::stoll(probe.substr(at + 16));
}

// The times (seconds) at which the picture's centre first shows each colour of `colors`.
std::vector<double> ChangeTimes(const std::string& path, const std::vector<uint32_t>& colors) {
    std::vector<double> times(colors.size(), -1);
    for (const test::DecodedPicture& p : test::DecodePictures(path, 100000)) {
        for (size_t i = 0; i < colors.size(); ++i) {
            if (times[i] < 0 && test::ColorsClose(p.Rgb(p.width / 2, p.height / 2), colors[i]))
                times[i] = p.seconds;
        }
    }
    return times;
}

// The pictures of the file that the recorder coded itself: coded but not referenced, where
// x264's are all references and the fillers a few bytes. (Four-byte lengths before every
// unit, as x264 writes for MP4; a filler's slice is under 16 bytes.)
int OwnPictures(const std::string& path) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    int own = 0;
    AVPacket* p = av_packet_alloc();
    while (av_read_frame(in, p) >= 0) {
        bool ownSlice = false;
        for (int at = 0; in->streams[p->stream_index]->codecpar->codec_id == AV_CODEC_ID_H264 &&
                         at + 5 <= p->size;) {
            const int size = int(AV_RB32(p->data + at));
            const uint8_t header = p->data[at + 4];
            const int type = header & 31, refIdc = (header >> 5) & 3;
            ownSlice |= type == 1 && refIdc == 0 && size >= 16;
            at += 4 + size;
        }
        own += ownSlice;
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&in);
    return own;
}

// Plays `path` in headless Chromium from a page of our own and returns what the page
// reported: "ended <currentTime> <duration> <pictures presented>", or "error …".
std::string PlayInBrowser(const std::string& path) {
    static const char kPage[] = R"(<!doctype html><video id="v" muted></video><script>
const v = document.getElementById('v');
let presented = 0;
const count = () => { presented++; v.requestVideoFrameCallback(count); };
v.requestVideoFrameCallback(count);
const report = text => fetch('/result?' + encodeURIComponent(text));
v.onended = () => report(`ended ${v.currentTime} ${v.duration} ${presented}`);
v.onerror = () => report('error ' + (v.error && v.error.code));
v.src = 'media/' + location.search.slice(1);
v.play().catch(e => report('play refused ' + e));
</script>)";
    httplib::Server server;
    std::mutex lock;
    std::string result;
    server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kPage, "text/html");
    });
    server.set_mount_point("/media", std::filesystem::path(path).parent_path().string());
    server.Get("/result", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> hold(lock);
        result = req.params.empty() ? "" : req.params.begin()->first;
        res.set_content("ok", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    TempDir profile;
    ChildProcess browser({test::Which("chromium"), "--headless=new", "--no-sandbox",
                          "--disable-gpu", "--no-first-run", "--user-data-dir=" + profile.Str(),
                          "--autoplay-policy=no-user-gesture-required",
                          "http://127.0.0.1:" + std::to_string(port) + "/page?" +
                              std::filesystem::path(path).filename().string()});
    for (int i = 0; i < 1200; ++i) {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!result.empty())
                break;
        }
        SleepMs(50);
    }
    browser.Signal(SIGKILL);
    browser.Wait();
    server.stop();
    serving.join();
    std::lock_guard<std::mutex> hold(lock);
    return result;
}

TEST(EditorCompatibility, AConstantRateRecordingReadsTheSameInEveryToolAndEditor) {
    test::X11TestClient x;
    ASSERT_TRUE(x.Ok());
    const unsigned long window = x.ShowWindow(0, 0, 320, 240, 0x000000);
    TempDir dir;
    Home home;
    ChildProcess run(
        {kRecorder, "--seconds", "20", "--fps", std::to_string(kFps), "--output", dir.Str(),
         "--region", "0,0,320,240", "--speaker", "none", "--constant-frame-rate"},
        home.Env());
    run.CloseInput();
    ASSERT_FALSE(test::WaitForRecording(dir.Str()).empty()) << run.Stderr();
    // A still screen that changes at about 5 s and 12 s, a glyph-sized corner that changes
    // twice a second, as typing does, and the pointer moving along the bottom: pictures of the
    // recorder's own between x264's.
    const Clock& wall = SystemClock();
    const int64_t began = wall.Now();
    auto waitUntil = [&](double seconds) {
        while (double(wall.Now() - began) / wall.Frequency() < seconds)
            SleepMs(10);
    };
    const unsigned long glyph = x.ShowWindow(20, 20, 10, 14, 0x000000);
    for (int half = 2; half < 38; ++half) {
        waitUntil(half / 2.0);
        x.SetColor(glyph, half % 2 ? 0xFFFFFF : 0x000000);
        x.MovePointer(40 + half * 6, 190 + (half % 3) * 5);
        if (half == 10)
            x.SetColor(window, 0xFF0000);
        if (half == 24)
            x.SetColor(window, 0x0000FF);
    }
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    x.Destroy(glyph);
    x.Destroy(window);
    const std::string path = test::LastLine(run.Stdout());

    const std::string probe = Probe(path);
    EXPECT_NE(probe.find("r_frame_rate=30/1"), std::string::npos) << probe;
    EXPECT_NE(probe.find("avg_frame_rate=30/1"), std::string::npos) << probe;
    const int64_t pictures = ProbedCount(probe);
    EXPECT_NEAR(double(pictures), 20.0 * kFps, 1) << probe;
    EXPECT_GT(OwnPictures(path), 20) << "the glyph's and the pointer's pictures are the recorder's";

    // GStreamer: what its discoverer reports, and every picture through its decoder.
    const std::string discovered = RunTool({"gst-discoverer-1.0", path});
    EXPECT_NE(discovered.find("Frame rate: 30/1"), std::string::npos) << discovered;
    const std::string played = RunTool({"gst-launch-1.0", "-v", "filesrc", "location=" + path, "!",
                                        "decodebin", "!", "fakesink", "silent=false"});
    int64_t decoded = 0;
    for (size_t at = 0; (at = played.find("chain   ", at)) != std::string::npos; ++at)
        ++decoded;
    EXPECT_EQ(decoded, pictures) << "GStreamer decoded every picture";

    // MLT, the engine of Kdenlive and Shotcut, renders the changes where the file has them.
    const std::vector<uint32_t> colors = {0xFF0000, 0x0000FF};
    const std::vector<double> recorded = ChangeTimes(path, colors);
    ASSERT_GT(recorded[0], 4.0) << "the red picture";
    ASSERT_GT(recorded[1], recorded[0] + 5) << "the blue picture";
    const std::string rendered = (dir.Path() / "rendered.mp4").string();
    RunTool({"melt", path, "-consumer", "avformat:" + rendered, "vcodec=libx264", "an=1"});
    const std::string renderedProbe = Probe(rendered);
    EXPECT_NE(renderedProbe.find("r_frame_rate=30/1"), std::string::npos) << renderedProbe;
    EXPECT_NEAR(double(ProbedCount(renderedProbe)), double(pictures), 1) << renderedProbe;
    const std::vector<double> edited = ChangeTimes(rendered, colors);
    for (size_t i = 0; i < colors.size(); ++i)
        EXPECT_NEAR(edited[i], recorded[i], 1.01 / kFps) << "change " << i;

    // A browser plays it to its end.
    const std::string browser = PlayInBrowser(path);
    std::istringstream words(browser);
    std::string state;
    double current = 0, duration = 0;
    int64_t presented = 0;
    words >> state >> current >> duration >> presented;
    ASSERT_EQ(state, "ended") << browser;
    EXPECT_NEAR(duration, 20.0, 1.0 / kFps) << browser;
    EXPECT_NEAR(current, duration, 1.0 / kFps) << browser;
    EXPECT_GE(presented, pictures / 2) << browser;
}

// Killed outright, the recording keeps a picture every period up to its last fragment, and
// the recovered file has the same rate.
TEST(EditorCompatibility, AKilledConstantRateRecordingIsRecoveredWithItsRate) {
    test::X11TestClient x;
    ASSERT_TRUE(x.Ok());
    const unsigned long window = x.ShowWindow(0, 0, 320, 240, 0x000000);
    TempDir dir;
    Home home;
    ChildProcess run({kRecorder, "--fps", std::to_string(kFps), "--output", dir.Str(), "--region",
                      "0,0,320,240", "--speaker", "none", "--constant-frame-rate"},
                     home.Env());
    const std::string path = test::WaitForRecording(dir.Str());
    ASSERT_FALSE(path.empty()) << run.Stderr();
    // Changes ten times a second, with still periods between them.
    for (int i = 0; i < 50; ++i) {
        x.SetColor(window, i % 2 ? 0xFFFFFF : 0x2040C0);
        SleepMs(100);
    }
    run.Signal(SIGKILL);
    EXPECT_EQ(run.Wait(), 128 + SIGKILL);
    x.Destroy(window);
    ChildProcess recover({kRecorder, "--recover", path}, home.Env());
    recover.CloseInput();
    ASSERT_EQ(recover.Wait(), 0) << recover.Stderr();

    const std::string probe = Probe(path);
    EXPECT_NE(probe.find("r_frame_rate=30/1"), std::string::npos) << probe;
    EXPECT_NE(probe.find("avg_frame_rate=30/1"), std::string::npos) << probe;
    const std::vector<int64_t> durations = test::ReadPacketDurations(path);
    ASSERT_GT(durations.size(), size_t(kFps)) << "at least a second was kept";
    for (size_t i = 0; i < durations.size(); ++i)
        ASSERT_EQ(durations[i], durations[0]) << "packet " << i << " of " << durations.size();
}

}  // namespace
}  // namespace orvane
