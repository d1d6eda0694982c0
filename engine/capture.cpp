#include "engine/capture.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "engine/writing/disk_space.h"
#include "engine/writing/output_name.h"
#include "platform/log.h"

namespace orvane {

namespace {

// The stop sequence's waits: wake a thread, give it this long, wake it again.
constexpr int64_t kEncodeJoinSlice100ns = 100 * 10'000;  // 100 ms
constexpr int64_t kWriterJoinSlice100ns = 500 * 10'000;  // 500 ms
// How often the writer looks at the free space: often enough that a fast recording cannot
// fill the running margin in between.
constexpr auto kSpaceCheckInterval = std::chrono::milliseconds(250);

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string FolderOf(const std::string& file) {
    return std::filesystem::path(file).parent_path().string();
}

}  // namespace

CCapture::CCapture(RecordMode mode, std::string fileName, const orvane::Clock& clock)
    : mode_(mode), fileName_(std::move(fileName)), clock_(clock) {}

std::unique_ptr<CCapture> CCapture::Create(RecordMode mode, std::string_view folder,
                                           const orvane::Clock& clock, std::string* error) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::unique_ptr<CCapture> job(new CCapture(mode, FreeOutputName(folder, local, mode), clock));

    // No format given: FFmpeg picks the MP4-family muxer from the extension.
    int rc = avformat_alloc_output_context2(&job->formatContext_, nullptr, nullptr,
                                            job->fileName_.c_str());
    if (rc < 0 || !job->formatContext_) {
        const std::string why =
            "cannot create the output for " + job->fileName_ + ": " + AvErrorText(rc);
        Log(LogLevel::Error, "recording: %s", why.c_str());
        if (error)
            *error = why;
        return nullptr;
    }
    job->startGate_ = Event::Create(Event::Reset::Manual);
    job->stopSignal_ = Event::Create(Event::Reset::Manual);
    job->selfStopped_ = Event::Create(Event::Reset::Manual);
    if (!job->startGate_ || !job->stopSignal_ || !job->selfStopped_) {
        if (error)
            *error = "cannot create the recording's start gate";
        return nullptr;
    }
    return job;
}

bool CCapture::Fail(std::string message) {
    // The engine shows nothing; the log is where a failed recording explains itself.
    Log(LogLevel::Error, "recording %s: %s", fileName_.c_str(), message.c_str());
    lastError_ = std::move(message);
    return false;
}

bool CCapture::AddStream(CodecContextPtr codec, std::unique_ptr<StreamSource> source,
                         AVRational timeBase,
                         const std::function<bool(CaptureStream&)>& beforeThreads) {
    if (clock_.Started() || finished_)
        return Fail("streams cannot be added to a started recording");

    auto record = std::make_unique<CaptureStream>();
    CaptureStream& s = *record;
    s.owner = this;
    s.codec = std::move(codec);
    s.source = std::move(source);
    streams_.push_back(std::move(record));
    // From here on a failure leaves the stream in the list; the destructor releases it.

    s.stream = avformat_new_stream(formatContext_, s.codec->codec);
    if (!s.stream)
        return Fail("cannot add a stream to " + fileName_);
    s.stream->id = int(formatContext_->nb_streams) - 1;
    s.stream->time_base = timeBase;
    int rc = avcodec_parameters_from_context(s.stream->codecpar, s.codec.get());
    if (rc < 0)
        return Fail("cannot copy the encoder's parameters: " + AvErrorText(rc));

    if (beforeThreads && !beforeThreads(s))
        return Fail("cannot set up the stream's source");

    s.wakeEvent = Event::Create(Event::Reset::Auto);
    if (!s.wakeEvent)
        return Fail("cannot create the encode thread's event");
    if (!s.encodeThread.Start([&s] { s.source->RunEncode(s); })) {
        return Fail("cannot start an encode thread");
    }
    if (!s.captureThread.Start([&s] {
            s.source->RunCapture(s);
            // A source that gave up before the gate must not hold up Start.
            s.owner->MarkReady(s);
        })) {
        return Fail("cannot start a capture thread");
    }
    ++streamCount_;
    return true;
}

CaptureStream* CCapture::AddFedStream(CodecContextPtr codec, AVRational timeBase) {
    if (clock_.Started() || finished_) {
        Fail("streams cannot be added to a started recording");
        return nullptr;
    }
    auto record = std::make_unique<CaptureStream>();
    CaptureStream& s = *record;
    s.owner = this;
    s.codec = std::move(codec);
    streams_.push_back(std::move(record));
    s.stream = avformat_new_stream(formatContext_, s.codec->codec);
    if (!s.stream) {
        Fail("cannot add a stream to " + fileName_);
        return nullptr;
    }
    s.stream->id = int(formatContext_->nb_streams) - 1;
    s.stream->time_base = timeBase;
    if (int rc = avcodec_parameters_from_context(s.stream->codecpar, s.codec.get()); rc < 0) {
        Fail("cannot copy the encoder's parameters: " + AvErrorText(rc));
        return nullptr;
    }
    // Nothing to wait for at the start gate: it has no capture thread.
    return &s;
}

void CCapture::MarkReady(CaptureStream& stream) {
    if (!stream.reachedGate.exchange(true))
        readyCount_.fetch_add(1);
}

bool CCapture::WaitAtStartGate(CaptureStream& stream) {
    MarkReady(stream);
    WaitOne(*startGate_, kInfinite);
    return CaptureRunning();
}

bool CCapture::PacedWait(int64_t timeout100ns) {
    return WaitOne(*stopSignal_, timeout100ns);
}

void CCapture::Push(CaptureStream& stream, PacketNode* node) {
    stream.packetsPushed.fetch_add(1, std::memory_order_relaxed);
    queue_.Push(node);
}

bool CCapture::Start() {
    if (clock_.Started() || finished_)
        return Fail("the recording has already started");
    const int64_t freeBytes = FreeDiskBytes(FolderOf(fileName_));
    if (freeBytes >= 0 && freeBytes < diskMarginBytes_) {
        startCause_ = StopCause::DiskFull;
        const std::string folder = FolderOf(fileName_);
        return Fail("not enough free disk space in " + (folder.empty() ? "." : folder) + ": " +
                    MegabytesText(freeBytes) + " free, " + MegabytesText(diskMarginBytes_) +
                    " needed to start");
    }
    if (!(formatContext_->oformat->flags & AVFMT_NOFILE)) {
        int rc = avio_open(&formatContext_->pb, fileName_.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0)
            return Fail("cannot open " + fileName_ + " for writing: " + AvErrorText(rc));
        flags_ |= kFileOpened;
        claim_ = RecordingClaim::Take(fileName_);
    }
    AVDictionary* options = nullptr;
    SetCrashSafeOptions(formatContext_, &options);
    int rc = avformat_write_header(formatContext_, &options);
    av_dict_free(&options);
    if (rc < 0)
        return Fail("cannot write the header of " + fileName_ + ": " + AvErrorText(rc));
    flags_ |= kHeaderWritten;
    if (formatContext_->pb) {
        avio_flush(formatContext_->pb);
        writtenBytes_ = avio_tell(formatContext_->pb);
    }

    timings_.assign(formatContext_->nb_streams, {});
    if (!queue_.CreateEvent())
        return Fail("cannot create the writer's event");
    if (!writerThread_.Start([this] { RunWriter(); }))
        return Fail("cannot start the writer thread");

    // Every capture thread counts itself before its first wait, so this ends once they have
    // all run up to the gate.
    while (readyCount_.load(std::memory_order_acquire) < streamCount_)
        SleepMs(1);

    clock_.Begin();
    startGate_->Set();
    return true;
}

void CCapture::RunWriter() {
    PacketList taken;
    PacketPool& pool = PacketPool::Instance();
    for (;;) {
        WaitOne(*queue_.WakeEvent(), kInfinite);
        if (!queue_.TakeAll(taken)) {
            if (writerRunning_.load(std::memory_order_acquire))
                continue;
            return;
        }
        while (PacketNode* node = taken.PopFront()) {
            // After a failed write nothing more is written: the file is cut back to its last
            // whole fragment when the recording is finished.
            // After a low-space stop the last packets still go in: the margin has room.
            if (!writeBroken_) {
                const AVPacket& p = node->packet;
                timings_[size_t(p.stream_index)].push_back({p.pts, p.dts, p.duration});
                const int rc = av_interleaved_write_frame(formatContext_, &node->packet);
                const int ioError = formatContext_->pb ? formatContext_->pb->error : 0;
                if (rc < 0 || ioError < 0) {
                    const int code = ioError < 0 ? ioError : rc;
                    writeBroken_ = true;
                    if (code == AVERROR(ENOSPC)) {
                        StopByItself(
                            StopCause::DiskFull,
                            "the disk of " + fileName_ + " is full (" + AvErrorText(code) + ")");
                    } else {
                        StopByItself(StopCause::WriteFailed,
                                     "cannot write " + fileName_ + ": " + AvErrorText(code));
                    }
                } else {
                    // Every write ends with a flush, so this is where the last whole fragment
                    // ends on the disk.
                    writtenBytes_ = avio_tell(formatContext_->pb);
                }
            }
            av_packet_unref(&node->packet);
            pool.Release(node);
        }
        if (SelfStopCause() == StopCause::None && FreeSpaceLow()) {
            StopByItself(StopCause::DiskFull, "the disk of " + fileName_ + " is full (less than " +
                                                  MegabytesText(diskMarginBytes_ / 4) + " free)");
        }
    }
}

bool CCapture::FreeSpaceLow() {
    const int64_t now = SteadyNs();
    if (lastSpaceCheck_ &&
        now - lastSpaceCheck_ < std::chrono::nanoseconds(kSpaceCheckInterval).count()) {
        return false;
    }
    lastSpaceCheck_ = now;
    const int64_t freeBytes = FreeDiskBytes(FolderOf(fileName_));
    return freeBytes >= 0 && freeBytes < diskMarginBytes_ / 4;
}

void CCapture::StopByItself(StopCause cause, std::string why) {
    Log(LogLevel::Error, "recording %s: %s", fileName_.c_str(), why.c_str());
    if (selfStopTaken_.exchange(true, std::memory_order_acq_rel))
        return;
    selfStopError_ = std::move(why);
    selfStopCause_.store(cause, std::memory_order_release);
    selfStopped_->Set();
}

CCapture::StopCause CCapture::Cause() const {
    const StopCause self = SelfStopCause();
    return self != StopCause::None ? self : startCause_;
}

void CCapture::MakeStandard() {
    // The copy needs room for a second file; without it the crash-safe file stays, playable,
    // for a later recovery to finish.
    std::error_code ec;
    const int64_t size = int64_t(std::filesystem::file_size(fileName_, ec));
    if (ec) {
        Fail("cannot read the size of " + fileName_ + ": " + ec.message());
        return;
    }
    const int64_t freeBytes = FreeDiskBytes(FolderOf(fileName_));
    if (freeBytes >= 0 && freeBytes < size + diskMarginBytes_ / 4) {
        Fail("no room to make " + fileName_ + " a standard file (" + MegabytesText(freeBytes) +
             " free); it stays in its crash-safe form");
        return;
    }
    std::string why;
    if (!MakeStandardFile(fileName_, finishProgress_, &why, timings_)) {
        Fail(why + "; the recording stays in its crash-safe form");
        return;
    }
    finishedStandard_ = true;
}

CCapture::~CCapture() {
    Finish();
    // Sources and encoders go before the format context that owns their AVStreams.
    streams_.clear();
    avformat_free_context(formatContext_);
}

void CCapture::Finish() {
    if (finished_)
        return;
    finished_ = true;
    MarkStopped();

    if (startGate_ && stopSignal_) {
        captureRunning_.store(false, std::memory_order_release);
        stopSignal_->Set();
        startGate_->Set();
        for (auto& s : streams_)
            s->captureThread.Join();
    }

    encodeRunning_.store(false, std::memory_order_release);
    for (auto& s : streams_) {
        if (!s->encodeThread.Started())
            continue;
        do {
            s->wakeEvent->Set();
        } while (!s->encodeThread.WaitFinished(kEncodeJoinSlice100ns));
        s->encodeThread.Join();
    }

    if (writerThread_.Started()) {
        writerRunning_.store(false, std::memory_order_release);
        do {
            queue_.WakeEvent()->Set();
        } while (!writerThread_.WaitFinished(kWriterJoinSlice100ns));
        writerThread_.Join();
    }

    // Packets pushed while no writer ran (a failed start) go back to the pool.
    PacketList left;
    queue_.TakeAll(left);
    while (PacketNode* node = left.PopFront()) {
        av_packet_unref(&node->packet);
        PacketPool::Instance().Release(node);
    }

    if (formatContext_) {
        // After a failed write the trailer would only add a torn fragment.
        int rc = 0;
        if ((flags_ & kHeaderWritten) && !writeBroken_)
            rc = av_write_trailer(formatContext_);
        if ((flags_ & kFileOpened) && !(formatContext_->oformat->flags & AVFMT_NOFILE)) {
            const int closed = avio_closep(&formatContext_->pb);
            rc = rc < 0 ? rc : closed;
        }
        // The last fragment did not reach the disk: as much a failed write as any other.
        if (rc < 0 && !writeBroken_) {
            writeBroken_ = true;
            StopByItself(rc == AVERROR(ENOSPC) ? StopCause::DiskFull : StopCause::WriteFailed,
                         (rc == AVERROR(ENOSPC) ? "the disk of " + fileName_ + " is full ("
                                                : "cannot finish " + fileName_ + " (") +
                             AvErrorText(rc) + ")");
        }
    }
    // Whatever a failed write left half-written goes, so that the file ends with its last
    // whole fragment and plays without an error.
    if (writeBroken_ && truncate(fileName_.c_str(), writtenBytes_) != 0)
        Log(LogLevel::Error, "cannot cut %s to its last whole fragment", fileName_.c_str());
    // The encoders are done with. Their memory (x264's pictures above all) goes before the
    // copy into a standard file, whose own memory grows with the recording's length: a long
    // recording's stop then does not raise its peak. (A source that keeps an encoder of its
    // own frees it when its encode thread ends; the sources stay, for their figures.)
    for (auto& s : streams_)
        s->codec.reset();
    if (flags_ & kHeaderWritten)
        MakeStandard();
    claim_.reset();
}

}  // namespace orvane
