// Nothing lost: orvane-record killed outright leaves a playable file that --recover makes a
// standard one; a normal stop gives a standard file whose header is read without scanning;
// signals finish the file.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/clock.h"
#include "platform/wait.h"
#include "tests/cli/recorder_home.h"
#include "tests/support/child_process.h"
#include "tests/support/media_file.h"
#include "tests/support/sound_tools.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_test_client.h"

namespace orvane {
namespace {

using test::ChildProcess;
using test::DecodeErrors;
using test::Slurp;
using test::TempDir;
using test::WaitForRecording;
using Home = test::RecorderHome;

const std::string kRecorder = ORVANE_RECORD_PATH;

// The MP4 boxes at the top of a file, and whether its moov describes fragments (mvex).
struct Layout {
    std::vector<std::string> top;
    bool fragmentedMoov = false;
    uint64_t mdatBytes = 0;  // the sample data, box headers included
};

Layout ReadLayout(const std::string& path) {
    const std::string data = Slurp(path);
    Layout layout;
    auto be = [&](size_t at, int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | uint8_t(data[at + size_t(i)]);
        return v;
    };
    for (size_t at = 0; at + 8 <= data.size();) {
        uint64_t size = be(at, 4);
        size_t header = 8;
        if (size == 1 && at + 16 <= data.size()) {
            size = be(at + 8, 8);
            header = 16;
        }
        if (size == 0)
            size = data.size() - at;
        if (size < header)
            break;
        const std::string type = data.substr(at + 4, 4);
        layout.top.push_back(type);
        if (type == "moov") {
            const std::string moov = data.substr(at, size_t(size));
            layout.fragmentedMoov = moov.find("mvex") != std::string::npos;
        }
        if (type == "mdat")
            layout.mdatBytes += size;
        at += size_t(size);
    }
    return layout;
}

int Count(const std::vector<std::string>& list, const std::string& item) {
    return int(std::count(list.begin(), list.end(), item));
}

// How many bytes libavformat reads to open the file and learn its duration and streams.
struct CountingReader {
    FILE* file = nullptr;
    int64_t bytesRead = 0;
};

int ReadCounted(void* opaque, uint8_t* buffer, int size) {
    auto* r = static_cast<CountingReader*>(opaque);
    const size_t n = std::fread(buffer, 1, size_t(size), r->file);
    r->bytesRead += int64_t(n);
    return n == 0 ? AVERROR_EOF : int(n);
}

int64_t SeekCounted(void* opaque, int64_t offset, int whence) {
    auto* r = static_cast<CountingReader*>(opaque);
    if (whence == AVSEEK_SIZE) {
        const long here = std::ftell(r->file);
        std::fseek(r->file, 0, SEEK_END);
        const long size = std::ftell(r->file);
        std::fseek(r->file, here, SEEK_SET);
        return size;
    }
    return std::fseek(r->file, long(offset), whence & ~AVSEEK_FORCE) == 0 ? std::ftell(r->file)
                                                                          : -1;
}

// Opens the file as a player does; returns the bytes read and the header's duration.
int64_t BytesReadToOpen(const std::string& path, double* headerSeconds) {
    CountingReader reader;
    reader.file = std::fopen(path.c_str(), "rb");
    if (!reader.file)
        return -1;
    constexpr int kBufferBytes = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
    AVIOContext* io =
        avio_alloc_context(buffer, kBufferBytes, 0, &reader, ReadCounted, nullptr, SeekCounted);
    AVFormatContext* input = avformat_alloc_context();
    input->pb = io;
    int64_t result = -1;
    if (avformat_open_input(&input, nullptr, nullptr, nullptr) == 0) {
        *headerSeconds = double(input->duration) / AV_TIME_BASE;
        result = reader.bytesRead;
        avformat_close_input(&input);
    }
    av_freep(&io->buffer);
    avio_context_free(&io);
    std::fclose(reader.file);
    return result;
}

double LastEnd(const test::MediaSummary& media) {
    double end = 0;
    for (const test::StreamSummary& s : media.streams)
        end = std::max(end, s.endSeconds);
    return end;
}

struct KillCase {
    const char* mode;
    double killAfterSeconds;
    // A glyph-sized change twice a second instead of the whole region every 40 ms: the
    // pictures are then of our own, between few of x264's.
    bool smallChanges = false;
};

constexpr int kSmallChangeMs = 480;

// What a killed recording may lose: about a second (its last fragment and the pictures on the
// way to it), and where the screen changes seldom, the still periods since its last change,
// which are written when the next change comes.
double MostLostSeconds(const KillCase& c) {
    return 1.0 + (c.smallChanges ? kSmallChangeMs / 1000.0 : 0.0);
}

// Killed with SIGKILL a few seconds in: the file plays without a decoding error up to at
// most a second before the kill (MostLostSeconds); --recover then makes it a standard file of
// that length, and a second --recover finds nothing left to do.
TEST(CrashSafeRecording, KilledRecordingPlaysUpToTheKillAndIsRecovered) {
    const KillCase cases[] = {{"desktop", 2.5},
                              {"desktop", 6.0},
                              {"desktop", 6.0, true},
                              {"audio", 4.0},
                              {"camera", 3.5}};
    test::X11TestClient x;
    ASSERT_TRUE(x.Ok());
    const unsigned long window = x.ShowWindow(0, 0, 320, 240, 0x000000);
    const unsigned long glyph = x.ShowWindow(100, 100, 10, 14, 0x000000);
    for (const KillCase& c : cases) {
        const std::string label = std::string(c.mode) + " " + std::to_string(c.killAfterSeconds) +
                                  (c.smallChanges ? " small changes" : "");
        const std::string mode = c.mode;
        const bool desktop = mode == "desktop";
        const bool pictures = mode != "audio";
        TempDir dir;
        Home home;
        std::vector<std::string> argv{kRecorder, "--mode", c.mode, "--output", dir.Str()};
        if (desktop)
            argv.insert(argv.end(), {"--region", "0,0,320,240", "--fps", "20"});
        else if (mode == "camera")
            argv.insert(argv.end(), {"--camera", "synthetic:0", "--mic", "default"});
        else
            argv.insert(argv.end(), {"--mic", "none"});
        ChildProcess::Environment env = home.Env();
        env.push_back({"ORVANE_SYNTHETIC_CAMERAS", "Desk Cam=YUYV 640x480@30"});
        ChildProcess run(argv, env);
        const std::string path = WaitForRecording(dir.Str());
        ASSERT_FALSE(path.empty()) << label << "\n" << run.Stderr();
        const Clock& wall = SystemClock();
        const int64_t began = wall.Now();
        // A screen that changes all the time, so that pictures keep coming, or one where a
        // typed glyph comes and goes.
        for (int i = 0; double(wall.Now() - began) / wall.Frequency() < c.killAfterSeconds; ++i) {
            if (c.smallChanges) {
                x.SetColor(glyph, i % 2 ? 0xFFFFFF : 0x000000);
                SleepMs(kSmallChangeMs);
            } else {
                x.SetColor(window, i % 2 ? 0xFFFFFF : 0x2040C0);
                SleepMs(40);
            }
        }
        run.Signal(SIGKILL);
        EXPECT_EQ(run.Wait(), 128 + SIGKILL) << label;

        EXPECT_EQ(DecodeErrors(path), "") << label;
        const test::MediaSummary killed = test::ReadMediaFile(path);
        ASSERT_TRUE(killed.opened) << label << ": " << killed.error;
        ASSERT_EQ(killed.streams.size(), pictures ? 2u : 1u) << label;
        for (const test::StreamSummary& s : killed.streams) {
            EXPECT_GE(s.endSeconds, c.killAfterSeconds - MostLostSeconds(c))
                << label << " " << s.codec;
            EXPECT_LE(s.endSeconds, c.killAfterSeconds + 0.2) << label << " " << s.codec;
        }
        if (pictures) {
            const std::vector<test::DecodedPicture> decoded = test::DecodePictures(path, 1000);
            ASSERT_FALSE(decoded.empty()) << label;
            EXPECT_GE(decoded.back().seconds, c.killAfterSeconds - MostLostSeconds(c)) << label;
        }
        EXPECT_TRUE(ReadLayout(path).fragmentedMoov) << label;

        // The folder holds one more file, not ours: it stays as it is.
        const std::string foreign = (dir.Path() / "20200101_000000.mp4").string();
        std::filesystem::copy_file(path, foreign);
        {
            std::fstream f(foreign, std::ios::in | std::ios::out | std::ios::binary);
            const std::string data = Slurp(foreign);
            const size_t mark = data.find("orvane_recording");
            ASSERT_NE(mark, std::string::npos) << label;
            f.seekp(std::streamoff(mark));
            f << "someone_elses_tag";  // same length: the file stays a valid one
        }
        const std::string foreignBefore = Slurp(foreign);

        ChildProcess recover({kRecorder, "--recover", dir.Str()}, home.Env());
        recover.CloseInput();
        ASSERT_EQ(recover.Wait(), 0) << label << "\n" << recover.Stderr();
        EXPECT_EQ(test::LastLine(recover.Stdout()), path) << label;
        EXPECT_EQ(Slurp(foreign), foreignBefore) << label << ": a file not ours was changed";

        const Layout layout = ReadLayout(path);
        EXPECT_FALSE(layout.fragmentedMoov) << label;
        EXPECT_EQ(Count(layout.top, "moof"), 0) << label;
        EXPECT_EQ(Count(layout.top, "moov"), 1) << label;
        const test::MediaSummary recovered = test::ReadMediaFile(path);
        ASSERT_TRUE(recovered.opened) << label << ": " << recovered.error;
        ASSERT_EQ(recovered.streams.size(), killed.streams.size()) << label;
        for (size_t i = 0; i < killed.streams.size(); ++i) {
            EXPECT_EQ(recovered.streams[i].packets, killed.streams[i].packets) << label;
            EXPECT_NEAR(recovered.streams[i].endSeconds, killed.streams[i].endSeconds, 0.001)
                << label;
        }
        double headerSeconds = 0;
        ASSERT_GT(BytesReadToOpen(path, &headerSeconds), 0) << label;
        EXPECT_NEAR(headerSeconds, LastEnd(recovered), 0.06) << label;
        EXPECT_EQ(DecodeErrors(path), "") << label;

        ChildProcess again({kRecorder, "--recover", path}, home.Env());
        again.CloseInput();
        EXPECT_EQ(again.Wait(), 0) << label;
        EXPECT_EQ(again.Stdout(), "") << label;
        EXPECT_NE(again.Stderr().find("no interrupted recording"), std::string::npos) << label;
    }
    x.Destroy(glyph);
    x.Destroy(window);
}

// Killed with its devices on tracks of their own, a recording plays every track up to the
// kill, each named after its device; --recover keeps all of them, names and the mix as the
// default included, and each track still holds its own device's tone alone.
TEST(CrashSafeRecording, AKilledRecordingWithDeviceTracksRecoversEveryTrack) {
    struct Case {
        const char* mode;
        std::vector<std::string> codecs;
    };
    const Case cases[] = {{"desktop", {"mp3", "h264", "aac", "aac"}},
                          {"audio", {"ac3", "aac", "aac"}}};
    test::TonePlayer speakerTone("speaker1", 440), micTone("micfeed", 1000);
    ASSERT_TRUE(speakerTone.Ok() && micTone.Ok());
    ASSERT_TRUE(test::WaitForSound("speaker1.monitor") && test::WaitForSound("mic1"));
    test::X11TestClient x;
    ASSERT_TRUE(x.Ok());
    const unsigned long window = x.ShowWindow(0, 0, 320, 240, 0x000000);
    const std::vector<std::string> names{"Speaker 1", "Microphone 1"};
    const double tones[] = {440, 1000};
    constexpr double kKillAfterSeconds = 3.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        Home home;
        ChildProcess run(
            {kRecorder, "--mode", c.mode, "--output", dir.Str(), "--region", "0,0,320,240",
             "--speaker", "speaker1", "--mic", "mic1", "--separate-tracks"},
            home.Env());
        const std::string path = WaitForRecording(dir.Str());
        ASSERT_FALSE(path.empty()) << run.Stderr();
        const Clock& wall = SystemClock();
        const int64_t began = wall.Now();
        // A screen that changes all the time, so that pictures keep coming.
        for (int i = 0; double(wall.Now() - began) / wall.Frequency() < kKillAfterSeconds; ++i) {
            x.SetColor(window, i % 2 ? 0xFFFFFF : 0x2040C0);
            SleepMs(40);
        }
        run.Signal(SIGKILL);
        EXPECT_EQ(run.Wait(), 128 + SIGKILL);

        const size_t firstTrack = c.codecs.size() - names.size();
        auto check = [&](const test::MediaSummary& media, const char* what) {
            SCOPED_TRACE(what);
            ASSERT_TRUE(media.opened) << media.error;
            ASSERT_EQ(media.streams.size(), c.codecs.size());
            for (size_t i = 0; i < c.codecs.size(); ++i) {
                EXPECT_EQ(media.streams[i].codec, c.codecs[i]);
                EXPECT_GE(media.streams[i].endSeconds, kKillAfterSeconds - 1.0) << c.codecs[i];
                EXPECT_LE(media.streams[i].endSeconds, kKillAfterSeconds + 0.2) << c.codecs[i];
            }
            EXPECT_TRUE(media.streams[0].isDefault);
            for (size_t t = 0; t < names.size(); ++t) {
                const test::StreamSummary& track = media.streams[firstTrack + t];
                EXPECT_EQ(track.handlerName, names[t]);
                EXPECT_FALSE(track.isDefault);
                // A fragment holds every track up to the same time.
                EXPECT_NEAR(track.endSeconds, media.streams[0].endSeconds, 0.3);
            }
        };
        const test::MediaSummary killed = test::ReadMediaFile(path);
        check(killed, "killed");
        EXPECT_EQ(DecodeErrors(path), "");

        ChildProcess recover({kRecorder, "--recover", path}, home.Env());
        recover.CloseInput();
        ASSERT_EQ(recover.Wait(), 0) << recover.Stderr();
        EXPECT_FALSE(ReadLayout(path).fragmentedMoov);
        const test::MediaSummary recovered = test::ReadMediaFile(path);
        check(recovered, "recovered");
        for (size_t i = 0; i < killed.streams.size() && i < recovered.streams.size(); ++i)
            EXPECT_EQ(recovered.streams[i].packets, killed.streams[i].packets) << i;
        for (size_t t = 0; t < names.size(); ++t) {
            SCOPED_TRACE(names[t]);
            const test::DecodedSound own = test::DecodeSound(path, int(firstTrack + t));
            EXPECT_GT(test::ToneLevelBetween(own.samples, own.rate, tones[t], 0.5, 2.0), 0.2);
            EXPECT_LT(test::ToneLevelBetween(own.samples, own.rate, tones[1 - t], 0.5, 2.0), 0.005);
        }
    }
    x.Destroy(window);
}

// A recovery run while a recording is still being written (orvane-record --recover beside a
// running recorder) leaves that recording alone: it goes on and is finished in full.
TEST(CrashSafeRecording, ARecordingStillBeingWrittenIsNotRecovered) {
    TempDir dir;
    Home home;
    ChildProcess run({kRecorder, "--output", dir.Str(), "--fps", "20", "--region", "0,0,320,240"},
                     home.Env());
    const std::string path = WaitForRecording(dir.Str());
    ASSERT_FALSE(path.empty()) << run.Stderr();
    SleepMs(1500);
    ChildProcess recover({kRecorder, "--recover", dir.Str()}, home.Env());
    recover.CloseInput();
    ASSERT_EQ(recover.Wait(), 0) << recover.Stderr();
    EXPECT_EQ(recover.Stdout(), "") << "nothing recovered";
    EXPECT_TRUE(ReadLayout(path).fragmentedMoov) << "still the recording being written";
    SleepMs(2000);
    run.Signal(SIGTERM);
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    EXPECT_FALSE(ReadLayout(path).fragmentedMoov);
    const test::MediaSummary media = test::ReadMediaFile(path);
    ASSERT_TRUE(media.opened) << media.error;
    EXPECT_GE(LastEnd(media), 3.0) << "the whole recording, not the part before the recovery";
    EXPECT_EQ(DecodeErrors(path), "");
}

// A normal stop, by time or by a signal: a standard file, header at a place read without
// scanning the file, its duration the recorded time.
TEST(CrashSafeRecording, StopGivesAStandardFileWhoseHeaderIsFoundAtOnce) {
    struct Case {
        const char* how;
        int signal;  // 0: --seconds
        int times;   // a second Ctrl-C comes while the file is being finished
    };
    const Case cases[] = {{"--seconds", 0, 0},
                          {"SIGTERM", SIGTERM, 1},
                          {"SIGHUP", SIGHUP, 1},
                          {"SIGINT twice", SIGINT, 2}};
    for (const Case& c : cases) {
        TempDir dir;
        Home home;
        std::vector<std::string> argv{kRecorder, "--output", dir.Str(), "--fps", "20"};
        if (!c.signal)
            argv.insert(argv.end(), {"--seconds", "3"});
        ChildProcess run(argv, home.Env());
        if (c.signal) {
            ASSERT_FALSE(WaitForRecording(dir.Str()).empty()) << c.how;
            SleepMs(2500);
            for (int k = 0; k < c.times; ++k)
                run.Signal(c.signal);
        } else {
            run.CloseInput();
        }
        ASSERT_EQ(run.Wait(), 0) << c.how << "\n" << run.Stderr();
        const std::string path = test::LastLine(run.Stdout());
        const Layout layout = ReadLayout(path);
        EXPECT_FALSE(layout.fragmentedMoov) << c.how;
        EXPECT_EQ(Count(layout.top, "moof"), 0) << c.how;
        ASSERT_EQ(Count(layout.top, "moov"), 1) << c.how;
        EXPECT_EQ(Count(layout.top, "mdat"), 1) << c.how;

        const test::MediaSummary media = test::ReadMediaFile(path);
        ASSERT_TRUE(media.opened) << c.how << ": " << media.error;
        ASSERT_EQ(media.streams.size(), 2u) << c.how;
        if (!c.signal) {
            for (const test::StreamSummary& s : media.streams)
                EXPECT_NEAR(s.endSeconds, 3.0, 0.1) << c.how << " " << s.codec;
        }
        double headerSeconds = 0;
        const int64_t bytesRead = BytesReadToOpen(path, &headerSeconds);
        EXPECT_NEAR(headerSeconds, LastEnd(media), 0.06) << c.how;
        // The header is reached by hopping over the sample data, not by reading it: what is
        // read is everything but the sample data, and the reader's buffer around it.
        const int64_t fileBytes = int64_t(std::filesystem::file_size(path));
        const int64_t notSamples = fileBytes - int64_t(layout.mdatBytes);
        ASSERT_GT(int64_t(layout.mdatBytes), 8 * 4096) << c.how << ": too short to tell";
        EXPECT_GT(bytesRead, 0) << c.how;
        EXPECT_LE(bytesRead, notSamples + 2 * 4096) << c.how << ", file of " << fileBytes;
        EXPECT_EQ(DecodeErrors(path), "") << c.how;
    }
}

}  // namespace
}  // namespace orvane
