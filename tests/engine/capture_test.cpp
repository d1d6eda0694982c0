#include "engine/capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/sources/test_pattern_video.h"
#include "engine/sources/tone_audio.h"
#include "platform/wait.h"
#include "tests/support/media_file.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

using test::TempDir;

size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

double Seconds(int64_t ticks, const CCapture& job) {
    return double(ticks) / job.Clock().Frequency();
}

constexpr int kFps = 20;

// A desktop recording into `dir` of a tone and a 320 × 240 test pattern, added in that order.
// Null (the reason reported) when it cannot be prepared.
std::unique_ptr<CCapture> ToneAndPatternJob(const TempDir& dir) {
    std::string error;
    auto job = CCapture::Create(RecordMode::Desktop, dir.Str(), SystemClock(), &error);
    if (job && AddToneAudioStream(*job, ToneOptions{}, &error) &&
        AddTestPatternVideoStream(*job, TestPatternOptions{320, 240, kFps, 23}, &error))
        return job;
    ADD_FAILURE() << "the recording cannot be prepared: " << error;
    return nullptr;
}

// Two streams, read back in the order they were added, each with every packet.
TEST(CCapture, RecordsTwoStreamsWithEveryPacketAndDurationsMatchingTheClock) {
    TempDir dir;
    std::unique_ptr<CCapture> job = ToneAndPatternJob(dir);
    ASSERT_TRUE(job);
    // Wall-clock readings around each call bound what the recording clock may say.
    const Clock& wall = SystemClock();
    const int64_t startA = wall.Now();
    ASSERT_TRUE(job->Start()) << job->LastError();
    const int64_t startB = wall.Now();
    // Encoders read the stamps in the muxer's units: they must share one time base (an
    // encoder left at 1/fps makes x264 spend several times the bits).
    for (size_t i = 0; i < job->StreamCount(); ++i) {
        const CaptureStream& s = job->Stream(i);
        EXPECT_EQ(av_cmp_q(s.codec->time_base, s.stream->time_base), 0) << "stream " << i;
    }
    SleepMs(800);
    const int64_t pauseA = wall.Now();
    job->Pause();
    const int64_t pauseB = wall.Now();
    SleepMs(500);
    const int64_t resumeA = wall.Now();
    job->Resume();
    const int64_t resumeB = wall.Now();
    SleepMs(700);
    const int64_t stopA = wall.Now();
    job->MarkStopped();
    const int64_t stopB = wall.Now();
    job->Finish();
    const double recorded = Seconds(job->Clock().StopTicks(), *job);
    const std::string file = job->FileName();
    ASSERT_EQ(std::filesystem::path(file).extension(), ".mp4");

    test::MediaSummary media = test::ReadMediaFile(file);
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 2u);
    EXPECT_EQ(media.streams[0].codec, "mp3");
    EXPECT_EQ(media.streams[1].codec, "h264");
    EXPECT_EQ(media.streams[1].width, 320);

    // The pause is not part of the recording.
    EXPECT_GE(recorded, Seconds((stopA - startB) - (resumeB - pauseA), *job));
    EXPECT_LE(recorded, Seconds((stopB - startA) - (resumeA - pauseB), *job));
    const double frame = 1.0 / kFps;
    EXPECT_NEAR(media.streams[1].endSeconds, recorded, frame);
    EXPECT_NEAR(media.streams[0].endSeconds, recorded, 1152.0 / 48000);
    EXPECT_EQ(media.streams[0].packets, int64_t(job->Stream(0).packetsPushed));
    EXPECT_EQ(media.streams[1].packets, int64_t(job->Stream(1).packetsPushed));

    // Every picture made it, in order, none from after the stop.
    const std::vector<int64_t> numbers = test::ReadPatternNumbers(file);
    EXPECT_EQ(int64_t(numbers.size()), media.streams[1].packets);
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_GT(numbers[i], numbers[i - 1]) << "picture " << i;
    ASSERT_FALSE(numbers.empty());
    EXPECT_LE(numbers.back(), int64_t(recorded * kFps));
}

// While recording, the file on the disk already plays (as after a crash): a copy taken
// mid-recording decodes both streams up to less than a second before the copy.
TEST(CCapture, FileOnTheDiskPlaysWhileRecording) {
    TempDir dir;
    std::unique_ptr<CCapture> job = ToneAndPatternJob(dir);
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->Start()) << job->LastError();
    SleepMs(2500);
    const double copiedAt = Seconds(job->ElapsedTicks(), *job);
    const std::string copy = dir.Str() + "/copy.mp4";
    std::filesystem::copy_file(job->FileName(), copy);
    test::MediaSummary media = test::ReadMediaFile(copy);
    job->Finish();
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 2u);
    for (const test::StreamSummary& s : media.streams) {
        EXPECT_GE(s.endSeconds, copiedAt - 1.0) << s.codec;
        EXPECT_LE(s.endSeconds, copiedAt) << s.codec;
    }
    // The newest picture on the disk is about a second old: x264 holds 15 pictures (0.75 s at
    // 20 a second) and the quarter-second fragment being filled is not on the disk yet.
    const std::vector<int64_t> numbers = test::ReadPatternNumbers(copy);
    ASSERT_FALSE(numbers.empty());
    EXPECT_GE(numbers.back(), int64_t((copiedAt - 1.1) * kFps));
}

TEST(CCapture, AudioModeWritesAc3IntoAnM4a) {
    TempDir dir;
    std::string error;
    auto job = CCapture::Create(RecordMode::Audio, dir.Str() + "/", SystemClock(), &error);
    ASSERT_TRUE(job) << error;
    EXPECT_STREQ(job->FormatContext()->oformat->name, "ipod");
    ToneOptions tone;
    tone.encoder = "ac3";
    tone.bitRate = 192000;
    ASSERT_TRUE(AddToneAudioStream(*job, tone, &error)) << error;
    ASSERT_TRUE(job->Start()) << job->LastError();
    SleepMs(600);
    job->Finish();
    const double recorded = Seconds(job->Clock().StopTicks(), *job);

    const std::filesystem::path file = job->FileName();
    EXPECT_EQ(file.extension(), ".m4a");
    EXPECT_EQ(file.parent_path(), dir.Path()) << "a folder ending in / gets no second separator";
    test::MediaSummary media = test::ReadMediaFile(file);
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 1u);
    EXPECT_EQ(media.streams[0].codec, "ac3");
    EXPECT_EQ(media.streams[0].packets, int64_t(job->Stream(0).packetsPushed));
    EXPECT_NEAR(media.streams[0].endSeconds, recorded, 1536.0 / 48000);
}

// A recording ends the same whether Finish is called or the job is destroyed while it runs:
// every thread it started has ended (the encoders' own included, once the job is gone) and
// the file is a finished one with both streams up to the stop.
TEST(CCapture, EndsEveryThreadAndFinishesTheFileWithOrWithoutFinish) {
    for (const bool finish : {true, false}) {
        const std::string label = finish ? "Finish, then destroyed" : "destroyed while running";
        TempDir dir;
        const size_t threadsBefore = ThreadCount();
        std::unique_ptr<CCapture> job = ToneAndPatternJob(dir);
        ASSERT_TRUE(job) << label;
        ASSERT_TRUE(job->Start()) << job->LastError();
        // The capture, encode and writer threads at least.
        EXPECT_GE(ThreadCount(), threadsBefore + 5) << label;
        SleepMs(1000);
        const double before = Seconds(job->ElapsedTicks(), *job);
        const std::string file = job->FileName();
        if (finish) {
            job->Finish();
            EXPECT_TRUE(job->FinishedStandard()) << label << ": " << job->LastError();
        }
        job.reset();
        EXPECT_EQ(ThreadCount(), threadsBefore) << label;
        EXPECT_TRUE(test::IsFinishedRecording(file)) << label;
        test::MediaSummary media = test::ReadMediaFile(file);
        ASSERT_TRUE(media.opened) << label << ": " << media.error;
        ASSERT_EQ(media.streams.size(), 2u) << label;
        for (const test::StreamSummary& stream : media.streams)
            EXPECT_GE(stream.endSeconds, before - 1.0 / kFps) << label << " " << stream.codec;
        EXPECT_FALSE(test::DecodePictures(file, 1).empty()) << label;
    }
}

// A recording takes its streams before it starts: a second start, or a stream added once it
// runs (or once it is finished), is refused with a reason and changes nothing; the file has
// the streams it started with.
TEST(CCapture, RefusesASecondStartAndStreamsAddedAfterTheStart) {
    TempDir dir;
    std::string error;
    auto job = CCapture::Create(RecordMode::Desktop, dir.Str(), SystemClock(), &error);
    ASSERT_TRUE(job) << error;
    ASSERT_TRUE(AddTestPatternVideoStream(*job, TestPatternOptions{320, 240, kFps, 23}, &error))
        << error;
    ASSERT_TRUE(job->Start()) << job->LastError();
    const size_t threadsRunning = ThreadCount();
    SleepMs(300);
    const double before = Seconds(job->ElapsedTicks(), *job);
    EXPECT_FALSE(job->Start());
    EXPECT_NE(job->LastError().find("already started"), std::string::npos) << job->LastError();
    EXPECT_GE(Seconds(job->ElapsedTicks(), *job), before) << "the clock did not start again";
    error.clear();
    EXPECT_FALSE(AddToneAudioStream(*job, ToneOptions{}, &error));
    EXPECT_NE(error.find("started recording"), std::string::npos) << error;
    EXPECT_EQ(job->StreamCount(), 1u);
    EXPECT_EQ(ThreadCount(), threadsRunning) << "no thread for a refused stream";
    SleepMs(300);
    job->Finish();
    error.clear();
    EXPECT_FALSE(AddToneAudioStream(*job, ToneOptions{}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(job->Start());

    test::MediaSummary media = test::ReadMediaFile(job->FileName());
    ASSERT_TRUE(media.opened) << media.error;
    ASSERT_EQ(media.streams.size(), 1u);
    EXPECT_EQ(media.streams[0].codec, "h264");
    EXPECT_NEAR(media.streams[0].endSeconds, Seconds(job->Clock().StopTicks(), *job), 1.0 / kFps);
    EXPECT_GT(media.streams[0].endSeconds, 0.5);
}

// Start fails before anything is recorded: the job must still end every thread it started
// and free what it built (the sanitizer build checks the memory).
struct StartFailure {
    const char* name;
    bool useFileAsFolder;  // the output folder is a regular file
    const char* encoder;
    const char* errorMentions;
    bool fileCreated;
};

class CCaptureStartFailure : public testing::TestWithParam<StartFailure> {};

TEST_P(CCaptureStartFailure, FailsCleanlyAndJoinsEveryThread) {
    const StartFailure& c = GetParam();
    TempDir dir;
    std::string folder = dir.Str();
    if (c.useFileAsFolder) {
        folder += "/plain-file";
        std::ofstream(folder) << "x";
    } else if (std::string(c.encoder) != "pcm_s16le") {
        folder += "/missing/folder";
    }
    const size_t threadsBefore = ThreadCount();
    std::string error;
    auto job = CCapture::Create(RecordMode::Desktop, folder, SystemClock(), &error);
    ASSERT_TRUE(job) << error;
    ToneOptions tone;
    tone.encoder = c.encoder;
    ASSERT_TRUE(AddToneAudioStream(*job, tone, &error)) << error;
    ASSERT_TRUE(AddTestPatternVideoStream(*job, TestPatternOptions{160, 120, kFps, 23}, &error))
        << error;

    EXPECT_FALSE(job->Start());
    EXPECT_NE(job->LastError().find(c.errorMentions), std::string::npos) << job->LastError();
    const std::string file = job->FileName();
    job.reset();
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_EQ(std::filesystem::exists(file), c.fileCreated);
    if (c.fileCreated) {
        EXPECT_EQ(std::filesystem::file_size(file), 0u) << "no header, no trailer";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CCaptureStartFailure,
    testing::Values(StartFailure{"MissingFolder", false, "libmp3lame", "for writing", false},
                    StartFailure{"FolderIsAFile", true, "libmp3lame", "for writing", false},
                    // MP4 cannot carry raw PCM: the header is refused after the file is opened.
                    StartFailure{"HeaderRefused", false, "pcm_s16le", "header", true}),
    [](const testing::TestParamInfo<StartFailure>& info) { return info.param.name; });

}  // namespace
}  // namespace orvane
