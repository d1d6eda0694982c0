// CCapture: one recording job. It owns the output file, the streams with their encoders and
// threads, the recording clock and the writer thread that muxes every packet.
//
// Threading rules:
// - Per stream one capture thread (acquires data; its code lives in engine/sources/) and one
//   encode thread (encodes, pushes packets into `queue`; engine/encoding/); one writer thread
//   per job (here, in capture.cpp) empties `queue` into the file through engine/writing/.
//   Data only flows capture -> encode -> queue -> writer.
// - Capture threads count themselves in `readyCount` and wait at the start gate, so that
//   every stream starts with the same time origin.
// - The stop sequence ends producers before consumers: capture threads, then encode threads
//   (each drains its encoder), then the writer; the trailer is written last, so every
//   encoded packet reaches the file. The file is written crash-safe
//   (engine/writing/crash_safe_file.h) and made a standard file last.
// - The writer alone watches the disk: a failed write or free space below the running margin
//   ends the writing. A capture thread whose device went away for good stops the recording
//   through StopBySource. Either way the owner learns it through SelfStopped() and runs the
//   stop sequence, so the file is finished the same way as at a normal stop.
// - Locks are spin locks held for a few instructions; none is held across FFmpeg or a
//   system call. The only nesting: the record area's lock, then the clock's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/capture_stream.h"
#include "engine/record_mode.h"
#include "engine/recording_clock.h"
#include "engine/writing/crash_safe_file.h"
#include "engine/writing/packet_queue.h"
#include "platform/clock.h"
#include "platform/wait.h"
#include "platform/worker_thread.h"

namespace orvane {

class CCapture {
  public:
    // Names the file after the local time in `folder` (see FreeOutputName) and creates the
    // output context. Null when the context or the start gate cannot be created; `error`
    // then says why.
    static std::unique_ptr<CCapture> Create(RecordMode mode, std::string_view folder,
                                            const Clock& clock = SystemClock(),
                                            std::string* error = nullptr);

    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;
    // Finishes the recording if Finish() was not called.
    virtual ~CCapture();

    // Adds a stream fed by `source` through the opened encoder `codec`, muxed with the time
    // base `timeBase` (the muxer may refine it when the header is written). Starts the
    // stream's encode and capture threads; the capture thread waits at the start gate.
    // `beforeThreads`, when given, finishes the source's set-up once the stream exists and
    // before its threads start; its failure fails the call.
    bool AddStream(CodecContextPtr codec, std::unique_ptr<StreamSource> source, AVRational timeBase,
                   const std::function<bool(CaptureStream&)>& beforeThreads = {});
    // Adds a stream without threads of its own, encoded by another stream's encode thread
    // (which pushes its packets through Push like its own). Null on failure.
    CaptureStream* AddFedStream(CodecContextPtr codec, AVRational timeBase);

    // Why a recording could not start or stopped by itself.
    enum class StopCause {
        None,
        DiskFull,
        WriteFailed,
        SoundServerLost,
        CameraLost,
        DisplayLost,
        MonitorLost,
    };

    // The free space the folder must have for Start (default 200 MB). While recording, a
    // quarter of it is kept: below that the writer stops the recording by itself.
    void SetDiskMargin(int64_t bytes) { diskMarginBytes_ = bytes; }
    int64_t DiskMargin() const { return diskMarginBytes_; }
    // Told how far making the standard file at the stop has come (0 to 1).
    void SetFinishProgress(ProgressFn progress) { finishProgress_ = std::move(progress); }

    // Opens the file (refused when the folder lacks the free space, see SetDiskMargin),
    // writes the header, starts the writer and opens the start gate.
    bool Start();
    void Pause() { clock_.Pause(); }
    void Resume() { clock_.Resume(); }
    void MarkStopped() { clock_.MarkStopped(); }
    // The stop sequence: stops capture, drains the encoders, writes the last packets and the
    // trailer, closes the file, frees the encoders, and makes the file a standard one. The
    // job's figures and its sources' stay readable afterwards. Runs once.
    void Finish();

    // The recording clock in ticks, pauses excluded.
    int64_t ElapsedTicks() const { return clock_.ElapsedTicks(); }
    const RecordingClock& Clock() const { return clock_; }

    // For capture threads: counts the thread as ready and waits until the recording starts
    // or is stopped. Returns CaptureRunning().
    bool WaitAtStartGate(CaptureStream& stream);
    // The two halves of WaitAtStartGate, for a capture thread that has other things to wait
    // for meanwhile: count the thread as ready, then wait for StartGate() (manual-reset,
    // set when the recording starts and when it is stopped).
    void MarkReady(CaptureStream& stream);
    Event& StartGate() { return *startGate_; }
    // For capture threads: waits up to `timeout100ns`; returns true early when the job is
    // stopping.
    bool PacedWait(int64_t timeout100ns);
    // The event a capture thread adds to its own wait list to learn that the job stops.
    Event& StopSignal() { return *stopSignal_; }
    bool CaptureRunning() const { return captureRunning_.load(std::memory_order_acquire); }
    bool EncodeRunning() const { return encodeRunning_.load(std::memory_order_acquire); }

    // For encode threads: hands a received packet to the writer.
    void Push(CaptureStream& stream, PacketNode* node);

    RecordMode Mode() const { return mode_; }
    const std::string& FileName() const { return fileName_; }
    // Why the last failing call failed; empty when nothing failed.
    const std::string& LastError() const { return lastError_; }
    // Set (manual reset) when the recording stopped by itself: the disk is full, a write
    // failed, or a source went away. The owner then stops the recording; SelfStopError()
    // says why. The first cause stays: what follows from it changes nothing.
    Event& SelfStopped() { return *selfStopped_; }
    StopCause SelfStopCause() const { return selfStopCause_.load(std::memory_order_acquire); }
    // Readable once SelfStopCause() is not None.
    const std::string& SelfStopError() const { return selfStopError_; }
    // Why Start failed, or why the recording stopped by itself.
    StopCause Cause() const;
    // For any thread of the job: a source cannot deliver any more; `cause` says which kind
    // went away (one of the ...Lost causes), `why` names it. The recording stops by itself.
    void StopBySource(StopCause cause, std::string why) { StopByItself(cause, std::move(why)); }
    // After Finish: whether the file is a standard one; when not, it stays in its
    // crash-safe form (playable, made standard by a later recovery) and LastError() says why.
    bool FinishedStandard() const { return finishedStandard_; }
    AVFormatContext* FormatContext() const { return formatContext_; }
    size_t StreamCount() const { return streams_.size(); }
    // (After Finish a stream keeps its source and figures; its encoder is gone.)
    const CaptureStream& Stream(size_t index) const { return *streams_[index]; }

    // Bumped by the UI when the screen configuration changes; the desktop capture re-reads
    // its capture method and rectangle when it sees a new value.
    std::atomic<uint16_t> displayGeneration{0};

  private:
    CCapture(RecordMode mode, std::string fileName, const orvane::Clock& clock);
    void RunWriter();
    void StopByItself(StopCause cause, std::string why);
    bool FreeSpaceLow();
    void MakeStandard();
    bool Fail(std::string message);

    static constexpr uint32_t kFileOpened = 1;
    static constexpr uint32_t kHeaderWritten = 2;

    const RecordMode mode_;
    const std::string fileName_;
    std::string lastError_;
    uint32_t flags_ = 0;
    AVFormatContext* formatContext_ = nullptr;
    RecordingClock clock_;

    std::vector<std::unique_ptr<CaptureStream>> streams_;
    // Streams whose two threads both started.
    uint32_t streamCount_ = 0;
    std::atomic<uint32_t> readyCount_{0};
    // Manual-reset: set when the recording starts, and by the stop sequence so that threads
    // still waiting at the gate leave.
    std::unique_ptr<Event> startGate_;
    // Manual-reset: set by the stop sequence; ends the capture threads' pacing waits.
    std::unique_ptr<Event> stopSignal_;
    std::atomic<bool> captureRunning_{true};
    std::atomic<bool> encodeRunning_{true};
    std::atomic<bool> writerRunning_{true};
    bool finished_ = false;
    // Held from the file's opening to its finish, so that no recovery touches it meanwhile.
    std::optional<RecordingClaim> claim_;
    bool finishedStandard_ = false;
    int64_t diskMarginBytes_ = int64_t(200) << 20;
    StopCause startCause_ = StopCause::None;
    ProgressFn finishProgress_;
    std::unique_ptr<Event> selfStopped_;
    // Taken by the first StopByItself: the one that writes selfStopError_, then the cause.
    std::atomic<bool> selfStopTaken_{false};
    std::atomic<StopCause> selfStopCause_{StopCause::None};
    std::string selfStopError_;
    // The writer's: a write failed; the file's bytes up to the last whole fragment.
    bool writeBroken_ = false;
    int64_t writtenBytes_ = 0;
    // The writer's: every written packet's stamps, per stream, for the standard file.
    std::vector<std::vector<PacketTiming>> timings_;
    int64_t lastSpaceCheck_ = 0;

    PacketQueue queue_;
    WorkerThread writerThread_;
};

}  // namespace orvane
