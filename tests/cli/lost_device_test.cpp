// Devices that go away while orvane-record records: a removed speaker or microphone goes on
// as silence while the others keep recording; the sound server, the X server or the camera
// going away ends the recording with a finished file, a message saying why and exit code 1.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/wait.h"
#include "tests/cli/recorder_home.h"
#include "tests/support/child_process.h"
#include "tests/support/media_file.h"
#include "tests/support/private_devices.h"
#include "tests/support/sound_tools.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_test_client.h"

namespace orvane {
namespace {

using test::ChildProcess;
using test::DecodeErrors;
using test::PrivateDevices;
using test::TempDir;
using test::WaitForRecording;
using Home = test::RecorderHome;

const std::string kRecorder = ORVANE_RECORD_PATH;
constexpr int kEndTimeoutMs = 60000;

double SecondsSince(int64_t began) {
    const Clock& wall = SystemClock();
    return double(wall.Now() - began) / double(wall.Frequency());
}

// What ends a recording, and how the recorder says so.
struct EndCase {
    const char* what;
    std::vector<std::string> args;
    bool screen;  // records the screen (a region that the test keeps changing)
    // "pulseaudio" or "xvfb": that server is killed; "camera": the camera is unplugged.
    std::string end;
    const char* reason;
    size_t streams;
};

// Two and a half seconds in, a source goes away for good: the recording stops by itself,
// says why, exits 1, and its file is a finished one that plays up to that moment.
TEST(LostDevice, ASourceGoneForGoodEndsTheRecordingWithAFinishedFile) {
    const std::vector<std::string> screen{"--region", "0,0,320,240", "--fps", "20"};
    const EndCase cases[] = {
        {"sound server killed, sound alone",
         {"--mode", "audio", "--speaker", "speaker1", "--mic", "mic1"},
         false,
         "pulseaudio",
         "the sound server went away",
         1},
        {"sound server killed, screen with sound",
         {"--speaker", "speaker1", "--mic", "none"},
         true,
         "pulseaudio",
         "the sound server went away",
         2},
        {"X server killed, screen with sound",
         {"--speaker", "speaker1", "--mic", "none"},
         true,
         "xvfb",
         "the connection to the X display was lost",
         2},
        {"camera unplugged, camera with sound",
         {"--mode", "camera", "--camera", "synthetic:0", "--speaker", "speaker1", "--mic", "none"},
         false,
         "camera",
         "the camera 'Orvane Synthetic Camera' went away",
         2},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateDevices devices;
        ASSERT_TRUE(devices.Ok()) << devices.Why();
        Home home;
        TempDir dir;
        const std::string unplugged = dir.Str() + "/unplugged";
        ChildProcess::Environment env = home.Env();
        env.insert(env.end(), devices.Env().begin(), devices.Env().end());
        env.insert(env.end(), {{"ORVANE_SYNTHETIC_CAMERAS", "1"},
                               {"ORVANE_SYNTHETIC_CAMERA_UNPLUGGED", unplugged}});
        std::vector<std::string> argv{kRecorder, "--output", dir.Str()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        if (c.screen)
            argv.insert(argv.end(), screen.begin(), screen.end());
        ChildProcess run(argv, env);
        const std::string path = WaitForRecording(dir.Str());
        ASSERT_FALSE(path.empty()) << run.Stderr();

        // A screen that keeps changing, so that pictures keep coming; the test's own
        // connection goes before the server does.
        const int64_t began = SystemClock().Now();
        {
            test::X11TestClient x(devices.Display().c_str());
            ASSERT_TRUE(x.Ok());
            const unsigned long window = x.ShowWindow(0, 0, 320, 240, 0x000000);
            for (int i = 0; SecondsSince(began) < 2.5; ++i) {
                x.SetColor(window, i % 2 ? 0xFFFFFF : 0x2040C0);
                SleepMs(40);
            }
        }
        if (c.end == "camera")
            std::ofstream(unplugged) << "synthetic:0\n";
        else
            ASSERT_TRUE(devices.Kill(c.end));

        const std::optional<int> code = run.Wait(kEndTimeoutMs);
        if (!code) {
            run.Signal(SIGKILL);
            FAIL() << "the recording did not stop by itself\n" << home.Log() << run.Stderr();
        }
        EXPECT_EQ(*code, 1);
        const std::string err = run.Stderr();
        EXPECT_NE(err.find(std::string("orvane-record: recording stopped: ") + c.reason +
                           "; the file plays up to there"),
                  std::string::npos)
            << err;
        EXPECT_EQ(test::LastLine(run.Stdout()), path);

        EXPECT_TRUE(test::IsFinishedRecording(path)) << "a standard file, not a crash-safe one";
        EXPECT_EQ(DecodeErrors(path), "");
        const test::MediaSummary media = test::ReadMediaFile(path);
        ASSERT_TRUE(media.opened) << media.error;
        ASSERT_EQ(media.streams.size(), c.streams);
        for (const test::StreamSummary& s : media.streams)
            EXPECT_GE(s.endSeconds, 1.5) << s.codec << ": the file holds what came before";
    }
}

// One device of two goes away.
struct RemovedCase {
    const char* what;
    // Loaded for the test; the last one is unloaded first.
    std::vector<std::string> modules;
    std::vector<std::string> args;
    const char* removedSink;    // where the removed device's tone is played
    const char* removedSource;  // the removed device as the recorder reads it
    const char* keptSink;       // where the other device's tone is played
    const char* logged;
};

// A speaker or microphone unloaded from the sound server three seconds in: the recording goes
// on to its end, the sound keeps its full length, the other device's tone is there before and
// after, and the removed device's tone is there before and silent after.
TEST(LostDevice, ARemovedSpeakerOrMicrophoneGoesOnAsSilence) {
    constexpr double kRemovedHz = 1000;
    constexpr double kKeptHz = 440;
    constexpr int kSeconds = 7;
    const RemovedCase cases[] = {
        {"microphone removed",
         {"module-null-sink sink_name=lostfeed",
          "module-virtual-source source_name=lostmic "
          "master=lostfeed.monitor"},
         {"--speaker", "speaker1", "--mic", "lostmic"},
         "lostfeed",
         "lostmic",
         "speaker1",
         "sound: the microphone 'lostmic' went away; it is silent until it comes back"},
        {"speaker removed",
         {"module-null-sink sink_name=lostspeaker"},
         {"--speaker", "lostspeaker", "--mic", "mic1"},
         "lostspeaker",
         "lostspeaker.monitor",
         "micfeed",
         "sound: the speaker 'lostspeaker' went away; it is silent until it comes back"},
    };
    for (const RemovedCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<test::SoundModule>> modules;
        for (const std::string& m : c.modules) {
            modules.push_back(std::make_unique<test::SoundModule>(m));
            ASSERT_TRUE(modules.back()->Ok()) << m;
        }
        auto removedTone = std::make_unique<test::TonePlayer>(c.removedSink, kRemovedHz);
        test::TonePlayer keptTone(c.keptSink, kKeptHz);
        ASSERT_TRUE(removedTone->Ok());
        ASSERT_TRUE(keptTone.Ok());
        // A sink just loaded passes its tone on only after a while (up to two seconds): the
        // recording starts once the removed device carries it.
        ASSERT_TRUE(test::WaitForSound(c.removedSource));

        Home home;
        TempDir dir;
        std::vector<std::string> argv{
            kRecorder,  "--mode", "audio", "--seconds", std::to_string(kSeconds),
            "--output", dir.Str()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess run(argv, home.Env());
        run.CloseInput();
        const std::string path = WaitForRecording(dir.Str());
        ASSERT_FALSE(path.empty()) << run.Stderr();
        const int64_t began = SystemClock().Now();
        SleepMs(3000);
        while (!modules.empty())
            modules.pop_back();  // the device goes, then what fed it
        const double removedAt = SecondsSince(began);
        removedTone.reset();

        const std::optional<int> code = run.Wait(kEndTimeoutMs);
        ASSERT_TRUE(code) << "the recording ends at its time\n" << home.Log();
        EXPECT_EQ(*code, 0) << run.Stderr();
        EXPECT_EQ(test::LastLine(run.Stdout()), path);
        EXPECT_NE(home.Log().find(c.logged), std::string::npos) << home.Log();

        const test::MediaSummary media = test::ReadMediaFile(path);
        ASSERT_TRUE(media.opened) << media.error;
        ASSERT_EQ(media.streams.size(), 1u);
        EXPECT_NEAR(media.streams[0].endSeconds, kSeconds, 0.1) << "no gap, no shortening";
        const test::DecodedSound sound = test::DecodeSound(path);
        ASSERT_GT(sound.rate, 0);
        EXPECT_NEAR(double(sound.samples.size()) / sound.rate, kSeconds, 0.1);

        const double keptBefore = test::ToneLevelBetween(sound.samples, sound.rate, kKeptHz, 1, 2);
        const double keptAfter = test::ToneLevelBetween(sound.samples, sound.rate, kKeptHz,
                                                        removedAt + 1, kSeconds - 0.5);
        const double removedBefore =
            test::ToneLevelBetween(sound.samples, sound.rate, kRemovedHz, 1, 2);
        const double removedAfter = test::ToneLevelBetween(sound.samples, sound.rate, kRemovedHz,
                                                           removedAt + 1, kSeconds - 0.5);
        EXPECT_GT(keptBefore, 0.05);
        EXPECT_GT(keptAfter, keptBefore * 0.7) << "the other device records on, as loud";
        EXPECT_GT(removedBefore, 0.05) << "the removed device was recorded before";
        EXPECT_LT(removedAfter, removedBefore * 0.05) << "and is silent after";
    }
}

}  // namespace
}  // namespace orvane
