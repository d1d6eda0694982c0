// The capture side of CAudio: opening the devices in a negotiated format and the capture
// thread that reads them after the start gate.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "engine/encoding/audio_format.h"
#include "engine/encoding/device_track.h"
#include "engine/sources/audio_slot.h"
#include "engine/capture.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace orvane {

namespace {

// How much sound wakes the capture thread (and through it the encode thread). Every wake-up
// costs more than the few milliseconds of sound it carries: at 10 ms the sound path cost a
// recording of a still screen more than its picture. The timing does not depend on it: the
// waiting sound is stamped by when its pieces arrived.
constexpr int kFragmentMs = 50;
// How often a device that went away is looked for again.
constexpr int kReopenEveryMs = 500;
// After the stop, how long past one fragment the capture thread waits for the devices to hand
// over the sound up to the stop time.
constexpr int64_t kStopGrace100ns = 50 * 10'000;

PulseSampleFormat ToPulseFormat(AVSampleFormat f) {
    switch (f) {
        case AV_SAMPLE_FMT_U8:
            return PulseSampleFormat::U8;
        case AV_SAMPLE_FMT_S16:
            return PulseSampleFormat::S16;
        case AV_SAMPLE_FMT_S32:
            return PulseSampleFormat::S32;
        default:
            return PulseSampleFormat::Float32;
    }
}

AVSampleFormat ToSampleFormat(PulseSampleFormat f) {
    switch (f) {
        case PulseSampleFormat::U8:
            return AV_SAMPLE_FMT_U8;
        case PulseSampleFormat::S16:
            return AV_SAMPLE_FMT_S16;
        case PulseSampleFormat::S32:
            return AV_SAMPLE_FMT_S32;
        case PulseSampleFormat::Float32:
            return AV_SAMPLE_FMT_FLT;
    }
    return AV_SAMPLE_FMT_NONE;
}

// Both ends can carry it: the sound server (no 24- or 64-bit samples, and only the source's
// own channels) and our packed frames.
bool Carriable(const AudioFormatCandidate& c, const PulseStreamFormat& source) {
    const AVSampleFormat f = SampleFormatOf(c);
    if (f != AV_SAMPLE_FMT_U8 && f != AV_SAMPLE_FMT_S16 && f != AV_SAMPLE_FMT_S32 &&
        f != AV_SAMPLE_FMT_FLT)
        return false;
    return PulseCanCarry({ToPulseFormat(f), c.rate, c.channels, c.channelMask}, source);
}

void DescribeSlot(CAudio::Slot& slot, AVSampleFormat format, uint32_t rate, uint64_t mask) {
    slot.sampleFormat = format;
    slot.sampleRate = int(rate);
    slot.channelMask = mask;
    slot.channels = __builtin_popcountll(mask);
    slot.blockAlign = slot.channels * av_get_bytes_per_sample(format);
    slot.bufferFrames = std::max(1, slot.sampleRate * kFragmentMs / 1000);
    slot.bufferDuration100ns = int64_t(kFragmentMs) * 10'000;
}

// A read of `total` samples that ended at `ticks` is split into blocks; the first block is
// the one that carries the time, so it gets the time at which it ended: the encode side
// then places the whole read where it belongs.
int64_t FirstChunkTicks(int64_t ticks, int total, int first, int rate, int64_t frequency) {
    return ticks - int64_t(total - first) * frequency / rate;
}

}  // namespace

CAudio::CAudio() = default;

CAudio::~CAudio() {
    // Both threads have ended. Streams go before the connection they belong to.
    for (auto& slot : slots_)
        slot->stream.reset();
    while (MixedFrame* m = mixed_.PopFront())
        ReturnMixed(m);
    while (MixedFrame* m = freeMixed_.PopFront())
        delete m;
    for (auto& slot : slots_) {
        while (AudioChunk* c = slot->captured.PopFront())
            delete c;
        while (AudioChunk* c = slot->held.PopFront())
            delete c;
        while (AudioChunk* c = slot->spare.PopFront())
            delete c;
        swr_free(&slot->resampler);
    }
    avfilter_graph_free(&filterGraph_);
    pulse_.reset();
}

bool CAudio::OpenDevices(const AVCodecContext* encoder,
                         const std::vector<AudioDeviceRequest>& requests, std::string* error) {
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    if (requests.empty() || requests.size() > size_t(kMaxDevices))
        return fail("between 1 and 63 sound devices can be recorded");
    pulse_ = PulseConnection::Connect("Orvane Recorder", error);
    if (!pulse_)
        return false;

    // The default output first, then speakers, then microphones, each in the server's order,
    // as the devices are listed.
    for (const AudioDeviceRequest& r : requests) {
        if (r.kind != AudioFlow::Render || r.id != kDefaultOutputId)
            continue;
        auto slot = std::make_unique<Slot>();
        slot->request = r;
        slot->followsDefault = true;
        if (!OpenDevice(*slot, encoder, error))
            return false;
        slots_.push_back(std::move(slot));
        break;
    }
    for (AudioFlow flow : {AudioFlow::Render, AudioFlow::Capture}) {
        std::vector<AudioEndpoint> endpoints;
        if (!pulse_->EnumerateEndpoints(flow, endpoints, error))
            return false;
        for (const AudioEndpoint& e : endpoints) {
            for (const AudioDeviceRequest& r : requests) {
                if (r.kind != flow || strcasecmp(r.id.c_str(), e.id.c_str()) != 0)
                    continue;
                auto slot = std::make_unique<Slot>();
                slot->request = r;
                if (!OpenDevice(*slot, encoder, error))
                    return false;
                slots_.push_back(std::move(slot));
            }
        }
    }
    if (slots_.size() != requests.size()) {
        for (const AudioDeviceRequest& r : requests) {
            const bool found = std::any_of(slots_.begin(), slots_.end(),
                                           [&](const auto& s) { return s->request.id == r.id; });
            if (!found) {
                return fail(std::string(r.kind == AudioFlow::Render ? "speaker" : "microphone") +
                            " '" + r.id + "' is not available");
            }
        }
        return fail("a sound device was asked for twice");
    }
    const auto following = std::find_if(slots_.begin(), slots_.end(),
                                         [](const auto& s) { return s->followsDefault; });
    if (following != slots_.end()) {
        Event* wake = (*following)->event.get();
        // Woken through the device's own event: the capture thread looks at the defaults then.
        if (!pulse_->WatchDevices([this, wake] {
                defaultsChanged_.store(true, std::memory_order_release);
                wake->Set();
            }))
            return fail("the sound server does not say when its default output changes");
    }
    return true;
}

bool CAudio::OpenDevice(Slot& slot, const AVCodecContext* encoder, std::string* error) {
    std::string id = slot.request.id;
    const char* kind = slot.request.kind == AudioFlow::Render ? "speaker" : "microphone";
    if (slot.followsDefault) {
        if (!pulse_->DefaultSink(slot.sink)) {
            if (error)
                *error = "the sound server has no default output";
            return false;
        }
        id = slot.sink;
    }
    std::string source;
    if (!pulse_->RecordSourceOf(slot.request.kind, id, source)) {
        if (error)
            *error = std::string("cannot find the ") + kind + " '" + id + "'";
        return false;
    }
    PulseStreamFormat own;
    bool mapTold = false;
    if (!pulse_->SourceFormat(source, own, &mapTold)) {
        if (error)
            *error = std::string("the ") + kind + " '" + id + "' offers no usable format";
        return false;
    }
    // The device is read in its own channels; the search picks the sample format and rate.
    // A channel map no mask can tell has no candidate: the device's own format is used.
    PulseStreamFormat format = own;
    if (mapTold) {
        AudioFormatWish wish;
        wish.channels = uint32_t(encoder->ch_layout.nb_channels);
        wish.channelMask =
            encoder->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? encoder->ch_layout.u.mask : 0;
        wish.rate = uint32_t(encoder->sample_rate);
        wish.bits = BitsOfSampleFormat(encoder->sample_fmt);
        std::vector<uint8_t> tried;
        const int index = NegotiateAudioFormat(
            wish, [&](const AudioFormatCandidate& c) { return Carriable(c, own); }, tried);
        if (index >= 0) {
            const AudioFormatCandidate& c = AudioFormatCandidates()[size_t(index)];
            format = {ToPulseFormat(SampleFormatOf(c)), c.rate, c.channels, c.channelMask};
        }
    }
    DescribeSlot(slot, ToSampleFormat(format.format), format.rate, format.channelMask);
    slot.event = Event::Create(Event::Reset::Auto);
    if (!slot.event) {
        if (error)
            *error = "cannot create a sound device event";
        return false;
    }
    std::string why;
    slot.source = source;
    slot.format = format;
    slot.volume = std::clamp(slot.request.volume, 0, 100);
    slot.stream = PulseRecordStream::Open(*pulse_, source, format, uint32_t(slot.bufferFrames),
                                          slot.event.get(), &why);
    if (!slot.stream) {
        if (error)
            *error = std::string("cannot open the ") + kind + " '" + id + "': " + why;
        return false;
    }
    slot.stream->SetVolume(slot.volume);
    return true;
}

bool CAudio::OpenInjectedDevices(const std::vector<PulseStreamFormat>& formats, int bufferFrames) {
    for (const PulseStreamFormat& f : formats) {
        auto slot = std::make_unique<Slot>();
        slot->request.row = int(slots_.size());
        DescribeSlot(*slot, ToSampleFormat(f.format), f.rate, f.channelMask);
        slot->bufferFrames = bufferFrames;
        slot->event = Event::Create(Event::Reset::Auto);
        if (!slot->event)
            return false;
        slots_.push_back(std::move(slot));
    }
    return !slots_.empty();
}

uint64_t CAudio::WidestDeviceMask() const {
    uint64_t widest = 0;
    for (const auto& slot : slots_)
        if (__builtin_popcountll(slot->channelMask) > __builtin_popcountll(widest))
            widest = slot->channelMask;
    return widest;
}

bool CAudio::SetDeviceVolume(int row, int volume) {
    for (auto& slot : slots_) {
        if (slot->request.row != row)
            continue;
        // Kept for the stream of a device that comes back.
        slot->volume = std::clamp(volume, 0, 100);
        std::lock_guard<SpinLock> guard(slot->streamLock);
        return slot->stream && slot->stream->SetVolume(slot->volume);
    }
    return false;
}

AudioChunk* CAudio::AcquireChunk(Slot& slot) {
    slot.spareLock.Lock();
    AudioChunk* chunk = slot.spare.PopFront();
    slot.spareLock.Unlock();
    // Full size first: a frame still referenced elsewhere is copied at its current size.
    if (chunk)
        chunk->frame->nb_samples = slot.bufferFrames;
    if (chunk && PrepareForOverwrite(chunk->frame.get()))
        return chunk;
    delete chunk;
    chunk = new (std::nothrow) AudioChunk;
    if (!chunk)
        return nullptr;
    chunk->frame.reset(av_frame_alloc());
    AVFrame* f = chunk->frame.get();
    if (!f) {
        delete chunk;
        return nullptr;
    }
    f->format = slot.sampleFormat;
    f->sample_rate = slot.sampleRate;
    av_channel_layout_from_mask(&f->ch_layout, slot.channelMask);
    f->nb_samples = slot.bufferFrames;
    if (av_frame_get_buffer(f, 0) < 0) {
        delete chunk;
        return nullptr;
    }
    return chunk;
}

void CAudio::RecycleChunk(Slot& slot, AudioChunk* chunk) {
    slot.spareLock.Lock();
    slot.spare.PushBack(chunk);
    slot.spareLock.Unlock();
}

void CAudio::InjectChunk(int d, const void* samples, int count, int64_t clockTicks, bool timed) {
    Slot& slot = *slots_[size_t(d)];
    const uint8_t* in = static_cast<const uint8_t*>(samples);
    if (capture_) {
        clockTicks = FirstChunkTicks(clockTicks, count, std::min(count, slot.bufferFrames),
                                     slot.sampleRate, capture_->Clock().Frequency());
    }
    while (count > 0) {
        AudioChunk* chunk = AcquireChunk(slot);
        if (!chunk)
            return;
        const int n = std::min(count, slot.bufferFrames);
        chunk->frame->nb_samples = n;
        std::memcpy(chunk->frame->data[0], in, size_t(n) * slot.blockAlign);
        chunk->clockTicks = clockTicks;
        chunk->hasTime = in == static_cast<const uint8_t*>(samples);
        chunk->timed = timed && chunk->hasTime;
        slot.capturedLock.Lock();
        slot.captured.PushBack(chunk);
        slot.capturedLock.Unlock();
        in += size_t(n) * slot.blockAlign;
        count -= n;
    }
    if (stream_)
        stream_->wakeEvent->Set();
}

void CAudio::DiscardPending() {
    for (auto& slot : slots_) {
        if (!slot->stream)
            continue;
        PulseRecordStream::Reading reading(*slot->stream);
        const void* data = nullptr;
        size_t bytes = 0;
        while (reading.Next(&data, &bytes)) {
        }
    }
}

// Reads the devices that have a fragment waiting, or `everything` they have; true when a
// block was handed on.
bool CAudio::ReadDevices(bool everything) {
    CCapture& job = *capture_;
    const int64_t frequency = job.Clock().Frequency();
    bool handed = false;
    for (auto& slotPtr : slots_) {
        Slot& slot = *slotPtr;
        if (!slot.stream || slot.gone)
            continue;
        // The queue ended when its newest piece arrived (this thread may get to it later),
        // and each piece ended as many samples before that as are queued behind it.
        int64_t newestAt = 0;
        PulseRecordStream::Reading reading(*slot.stream);
        const size_t waiting = reading.Waiting(&newestAt);
        if (!everything && waiting < slot.stream->WakeBytes())
            continue;
        // (No piece waits a second: the time-out reads them all far sooner.)
        const int64_t age =
            std::clamp<int64_t>(SystemClock().Now() - newestAt, 0, SystemClock().Frequency());
        const int64_t queueEnd = job.ElapsedTicks() - age * frequency / SystemClock().Frequency();
        int64_t behind = int64_t(waiting / size_t(slot.blockAlign));
        // The server's pieces (often 5 ms) are gathered into whole fragments: the encode side
        // spends as much on a block of 5 ms as on one of 50. A block is handed on when it is
        // full, when what follows does not continue it (a hole, a pause), and at the end.
        AudioChunk* filling = nullptr;
        auto handOn = [&] {
            if (!filling)
                return;
            slot.capturedLock.Lock();
            slot.captured.PushBack(filling);
            slot.capturedLock.Unlock();
            filling = nullptr;
            handed = true;
        };
        const void* data = nullptr;
        size_t bytes = 0;
        while (reading.Next(&data, &bytes)) {
            behind -= int64_t(bytes / size_t(slot.blockAlign));
            if (!data) {
                // The server lost data here: the next block says where it belongs.
                handOn();
                slot.timeNeeded = true;
                continue;
            }
            // (Nothing arrives while the reading holds the lock: the queue is what was counted.)
            const int64_t ticks0 = queueEnd - behind * frequency / slot.sampleRate;
            bool timed = slot.timeNeeded;
            slot.timeNeeded = false;
            if (job.Clock().Paused()) {
                handOn();
                slot.timeNeeded = true;
                continue;
            }
            if (timed)
                handOn();
            slot.readTicks = ticks0;
            const uint8_t* in = static_cast<const uint8_t*>(data);
            int count = int(bytes / size_t(slot.blockAlign));
            while (count > 0) {
                if (!filling) {
                    filling = AcquireChunk(slot);
                    if (!filling) {
                        slot.timeNeeded = true;
                        break;
                    }
                    filling->frame->nb_samples = 0;
                    filling->timed = false;
                }
                AVFrame* f = filling->frame.get();
                const int n = std::min(count, slot.bufferFrames - f->nb_samples);
                std::memcpy(f->data[0] + size_t(f->nb_samples) * slot.blockAlign, in,
                            size_t(n) * slot.blockAlign);
                f->nb_samples += n;
                in += size_t(n) * slot.blockAlign;
                count -= n;
                // The block ends where the piece does, less what of the piece is still to come.
                filling->clockTicks = ticks0 - int64_t(count) * frequency / slot.sampleRate;
                filling->hasTime = true;
                filling->timed |= timed;
                timed = false;
                if (f->nb_samples == slot.bufferFrames)
                    handOn();
            }
        }
        handOn();
        if (!slot.gone && !pulse_->Lost() && slot.stream->Lost()) {
            // Unplugged or unloaded: the other devices go on, and the encode side fills this
            // one's place with silence, so the sound keeps its length.
            slot.gone = true;
            slot.lastReopenTry = SystemClock().Now();
            Log(LogLevel::Warning, "sound: the %s '%s' went away; it is silent until it comes back",
                slot.request.kind == AudioFlow::Render ? "speaker" : "microphone",
                slot.followsDefault ? slot.sink.c_str() : slot.request.id.c_str());
        }
    }
    return handed;
}

bool CAudio::SwitchStream(Slot& slot, const std::string& source) {
    // Into the same event; the server converts, should the device differ from the one before.
    std::string why;
    std::unique_ptr<PulseRecordStream> stream = PulseRecordStream::Open(
        *pulse_, source, slot.format, uint32_t(slot.bufferFrames), slot.event.get(), &why);
    if (!stream || !stream->SetVolume(slot.volume) || !stream->Start())
        return false;
    std::unique_ptr<PulseRecordStream> old;
    {
        std::lock_guard<SpinLock> guard(slot.streamLock);
        old = std::exchange(slot.stream, std::move(stream));
    }
    old.reset();
    slot.source = source;
    slot.gone = false;
    // Its first block is placed by its read time: silence covers any time between.
    slot.timeNeeded = true;
    return true;
}

void CAudio::ReopenGoneDevices() {
    const int64_t every = SystemClock().Frequency() * kReopenEveryMs / 1000;
    for (auto& slotPtr : slots_) {
        Slot& slot = *slotPtr;
        if (!slot.gone || !pulse_ || pulse_->Lost())
            continue;
        const int64_t now = SystemClock().Now();
        if (now - slot.lastReopenTry < every)
            continue;
        slot.lastReopenTry = now;
        // The same source by name; the default output records whatever is the default now.
        std::string source = slot.source;
        std::string sink = slot.sink;
        if (slot.followsDefault &&
            !(pulse_->DefaultSink(sink) && pulse_->RecordSourceOf(AudioFlow::Render, sink, source)))
            continue;
        if (!SwitchStream(slot, source))
            continue;
        slot.sink = sink;
        Log(LogLevel::Info, "sound: the %s '%s' is back and recorded again",
            slot.request.kind == AudioFlow::Render ? "speaker" : "microphone",
            slot.followsDefault ? sink.c_str() : slot.request.id.c_str());
    }
}

bool CAudio::FollowDefaultOutput() {
    if (!defaultsChanged_.exchange(false, std::memory_order_acq_rel) || !pulse_ || pulse_->Lost())
        return false;
    std::string sink;
    if (!pulse_->DefaultSink(sink))
        return false;
    bool handed = false;
    for (auto& slotPtr : slots_) {
        Slot& slot = *slotPtr;
        std::string source;
        if (!slot.followsDefault || slot.sink == sink ||
            !pulse_->RecordSourceOf(AudioFlow::Render, sink, source))
            continue;
        // What the old sink played up to now still belongs to the recording.
        handed |= ReadDevices(true);
        if (!SwitchStream(slot, source)) {
            Log(LogLevel::Warning, "sound: the default output '%s' cannot be recorded",
                sink.c_str());
            continue;
        }
        Log(LogLevel::Info, "sound: the default output is now '%s'; recorded from there",
            sink.c_str());
        slot.sink = sink;
    }
    return handed;
}

void CAudio::RunCapture(CaptureStream& s) {
    CCapture& job = *s.owner;
    std::vector<WaitHandle*> waits{&job.StartGate()};
    for (auto& slot : slots_)
        waits.push_back(slot->event.get());

    DiscardPending();
    job.MarkReady(s);
    // Until the recording starts, whatever the devices deliver is old news.
    while (WaitAny(waits, kInfinite) != 0)
        DiscardPending();
    if (!job.Clock().Started())
        return;  // stopped before it began

    waits[0] = &job.StopSignal();
    // The devices' events wake us for their data; the time-out only bounds how stale a
    // block may get when an event is missed.
    int64_t steadyWait = std::numeric_limits<int64_t>::max();
    for (auto& slot : slots_)
        steadyWait = std::min(steadyWait, slot->bufferDuration100ns);
    bool serverLost = false;
    bool everything = false;
    while (job.CaptureRunning()) {
        bool handed = ReadDevices(everything);
        handed |= FollowDefaultOutput();
        if (handed)
            s.wakeEvent->Set();
        ReopenGoneDevices();
        // Without the server no device delivers again: the recording ends here, with all
        // that was read so far.
        if (!serverLost && pulse_ && pulse_->Lost()) {
            serverLost = true;
            job.StopBySource(CCapture::StopCause::SoundServerLost, "the sound server went away");
        }
        // A missed event leaves a device's last piece unread: a time-out reads it all.
        everything = WaitAny(waits, steadyWait) == kWaitTimeout;
    }
    // What the devices delivered up to the stop is part of the recording, however late this
    // thread got to it; so is the fragment under way at the stop. The queues are emptied, then
    // each device's next full fragment, which reaches past the stop, is waited for (briefly: a
    // device may have stopped delivering). Whatever it adds past the stop is cut.
    if (ReadDevices(true))
        s.wakeEvent->Set();
    const int64_t frequency = job.Clock().Frequency();
    const int64_t emptied = job.ElapsedTicks();
    const int64_t deadline = emptied + (steadyWait + kStopGrace100ns) * frequency / 10'000'000;
    const std::span<WaitHandle* const> deviceEvents(waits.data() + 1, waits.size() - 1);
    for (;;) {
        const bool behind = std::any_of(slots_.begin(), slots_.end(), [&](const auto& slot) {
            return slot->stream && !slot->gone && slot->readTicks <= emptied;
        });
        const int64_t left = deadline - job.ElapsedTicks();
        if (!behind || left <= 0 || serverLost || (pulse_ && pulse_->Lost()))
            break;
        WaitAny(deviceEvents, std::max<int64_t>(1, left * 10'000'000 / frequency));
        if (ReadDevices(false))
            s.wakeEvent->Set();
    }
    if (ReadDevices(true))
        s.wakeEvent->Set();
}

}  // namespace orvane
