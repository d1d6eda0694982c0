/*
 * Lists sound devices and records from them through a PulseAudio server. A PulseConnection owns an
 * event thread and a context; its queries send a request under the thread's lock and sleep in
 * WaitFor until a callback has filled a state on the caller's stack. For recording, RecordSourceOf
 * and SourceFormat say what to open, PulseRecordStream::Open makes a paused stream, and Start lets
 * sound flow. The read callback then sets the reader's event, and a Reading takes the pieces out
 * while holding the lock. A connection must outlive its streams.
 */
#include "platform/pulse_audio.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

#include "platform/clock.h"

namespace orvane {

namespace {

// The least time between two wake-ups of a connection's event thread while nobody waits for
// an answer. Readers are woken per fragment of 50 ms, so pieces held back this long reach them
// no later; the time a piece is stamped with may lag by up to one of the device's pieces, which
// the encode side's settling takes back.
constexpr int kPauseMs = 20;

// Holds the event thread's lock for a scope.
class LoopLock {
  public:
    explicit LoopLock(PulseLoop& loop) : loop_(loop) { loop_.Lock(); }
    ~LoopLock() { loop_.Unlock(); }

  private:
    PulseLoop& loop_;
};

// Waits (lock held) until an operation is done. False when the connection broke.
bool WaitFor(PulseLoop& loop, pa_context* context, pa_operation* op) {
    if (!op)
        return false;
    // The loop's signal is shared by several callbacks, so a wake-up may be meant for something
    // else and the state is tested again. True says that the operation is over, not that the
    // server agreed; callers read the answer from their own state.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            // Cancelling keeps the callback from running later, when the state it writes to on the
            // caller's stack is gone.
            pa_operation_cancel(op);
            pa_operation_unref(op);
            return false;
        }
        loop.Wait();
    }
    pa_operation_unref(op);
    return true;
}

// Speaker positions by mask bit, in the order of the usual channel-mask convention.
constexpr pa_channel_position_t kPositions[] = {
    PA_CHANNEL_POSITION_FRONT_LEFT,
    PA_CHANNEL_POSITION_FRONT_RIGHT,
    PA_CHANNEL_POSITION_FRONT_CENTER,
    PA_CHANNEL_POSITION_LFE,
    PA_CHANNEL_POSITION_REAR_LEFT,
    PA_CHANNEL_POSITION_REAR_RIGHT,
    PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER,
    PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER,
    PA_CHANNEL_POSITION_REAR_CENTER,
    PA_CHANNEL_POSITION_SIDE_LEFT,
    PA_CHANNEL_POSITION_SIDE_RIGHT,
    PA_CHANNEL_POSITION_TOP_CENTER,
    PA_CHANNEL_POSITION_TOP_FRONT_LEFT,
    PA_CHANNEL_POSITION_TOP_FRONT_CENTER,
    PA_CHANNEL_POSITION_TOP_FRONT_RIGHT,
    PA_CHANNEL_POSITION_TOP_REAR_LEFT,
    PA_CHANNEL_POSITION_TOP_REAR_CENTER,
    PA_CHANNEL_POSITION_TOP_REAR_RIGHT,
};

// Gives the channels their positions in rising order of mask bits: mask 0x3F with 6 channels
// becomes front left, front right, front centre, LFE, rear left, rear right. At most 18 entries
// can be written, fewer than the map's 32.
bool ToChannelMap(const PulseStreamFormat& f, pa_channel_map& map) {
    pa_channel_map_init(&map);
    map.channels = uint8_t(f.channels);
    unsigned n = 0;
    // Stops at f.channels, so surplus bits are left to the bit count below: 0x7 with 2 channels
    // fills both entries and then fails there, while 0x1 with 2 channels fills only one.
    for (unsigned bit = 0; bit < std::size(kPositions) && n < f.channels; ++bit) {
        if (f.channelMask & (uint64_t(1) << bit))
            map.map[n++] = kPositions[bit];
    }
    // Every channel needs a position, and the mask must name no more than there are.
    return n == f.channels && (f.channelMask >> std::size(kPositions)) == 0 &&
           uint32_t(__builtin_popcountll(f.channelMask)) == f.channels &&
           pa_channel_map_valid(&map);
}

pa_sample_format_t ToPulse(PulseSampleFormat f) {
    switch (f) {
        case PulseSampleFormat::U8:
            return PA_SAMPLE_U8;
        case PulseSampleFormat::S16:
            return PA_SAMPLE_S16LE;
        case PulseSampleFormat::S32:
            return PA_SAMPLE_S32LE;
        case PulseSampleFormat::Float32:
            return PA_SAMPLE_FLOAT32LE;
    }
    return PA_SAMPLE_INVALID;
}

// The reverse of ToChannelMap. A position without a bit in the table adds nothing and a repeated
// one adds nothing new, so the mask can have fewer bits than the map has channels; SourceFormat
// checks for that.
uint64_t MaskOf(const pa_channel_map& map) {
    uint64_t mask = 0;
    for (unsigned i = 0; i < map.channels; ++i) {
        for (unsigned bit = 0; bit < std::size(kPositions); ++bit) {
            if (kPositions[bit] == map.map[i])
                mask |= uint64_t(1) << bit;
        }
        if (map.map[i] == PA_CHANNEL_POSITION_MONO)
            mask |= 0x4;  // front centre
    }
    return mask;
}

}  // namespace

// Rate and sample format may differ from the source's, as the server converts those; channel count
// and mask must match. The count is also tested in full width, because the uint8_t cast would turn
// 257 channels into 1.
bool PulseCanCarry(const PulseStreamFormat& format, const PulseStreamFormat& source) {
    pa_sample_spec sampleSpec{ToPulse(format.format), format.rate, uint8_t(format.channels)};
    pa_channel_map map;
    return format.channels == source.channels && format.channelMask == source.channelMask &&
           format.channels >= 1 && format.channels <= PA_CHANNELS_MAX &&
           pa_sample_spec_valid(&sampleSpec) && ToChannelMap(format, map);
}

// Returns once the context is ready, or null. `c` is declared before the lock, so on a failure the
// lock is given up first and the destructor then stops the thread without holding it.
std::unique_ptr<PulseConnection> PulseConnection::Connect(const char* clientName,
                                                          std::string* error) {
    std::unique_ptr<PulseConnection> c(new PulseConnection);
    c->loop_ = PulseLoop::Start(kPauseMs);
    if (!c->loop_) {
        if (error)
            *error = "cannot start the sound server connection";
        return nullptr;
    }
    c->context_ = pa_context_new(c->loop_->Api(), clientName);
    if (!c->context_) {
        if (error)
            *error = "cannot start the sound server connection";
        return nullptr;
    }
    // Runs for each state change, also long after Connect returned; the raw pointer stays right
    // because moving the unique_ptr leaves the object where it is. lost_ is set before the signal
    // so that a woken thread finds it.
    pa_context_set_state_callback(
        c->context_,
        [](pa_context* context, void* data) {
            auto* self = static_cast<PulseConnection*>(data);
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
                self->lost_.store(true, std::memory_order_release);
            self->loop_->Signal();
        },
        c.get());
    LoopLock lock(*c->loop_);
    // Without autospawn a missing server is reported as an error and none is started.
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (error)
            *error = std::string("cannot connect to the sound server: ") +
                     pa_strerror(pa_context_errno(c->context_));
        return nullptr;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(c->context_);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            if (error)
                *error = std::string("cannot connect to the sound server: ") +
                         pa_strerror(pa_context_errno(c->context_));
            return nullptr;
        }
        c->loop_->Wait();
    }
    return c;
}

// The thread is stopped first, so the context can be taken down without the lock. Disconnecting
// can still call the state callback, which uses loop_, so loop_ has to exist until this body ends.
PulseConnection::~PulseConnection() {
    if (loop_)
        loop_->Stop();
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
}

namespace {

struct EnumerationState {
    PulseLoop* loop;
    AudioFlow flow;
    std::vector<AudioEndpoint>* endpoints;
    std::string defaultName;
};

}  // namespace

// Makes two requests in turn: the name of the default device, then the device list. The default is
// marked at the end by comparing names, once both answers are there.
bool PulseConnection::EnumerateEndpoints(AudioFlow flow, std::vector<AudioEndpoint>& endpoints,
                                         std::string* error) {
    endpoints.clear();
    EnumerationState state{loop_.get(), flow, &endpoints, {}};
    LoopLock lock(*loop_);
    bool ok = WaitFor(*loop_, context_,
                      pa_context_get_server_info(
                          context_,
                          [](pa_context*, const pa_server_info* info, void* data) {
                              auto* s = static_cast<EnumerationState*>(data);
                              if (info) {
                                  const char* name = s->flow == AudioFlow::Render
                                                         ? info->default_sink_name
                                                         : info->default_source_name;
                                  if (name)
                                      s->defaultName = name;
                              }
                              s->loop->Signal();
                          },
                          &state));
    if (ok && flow == AudioFlow::Render) {
        ok = WaitFor(*loop_, context_,
                     pa_context_get_sink_info_list(
                         context_,
                         [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                             auto* s = static_cast<EnumerationState*>(data);
                             // The callback comes once per device and a last time with `eol` set
                             // and no device; the signal waits for that one.
                             if (!eol && info)
                                 s->endpoints->push_back(
                                     {info->name,
                                      info->description ? info->description : info->name, false});
                             if (eol)
                                 s->loop->Signal();
                         },
                         &state));
    } else if (ok) {
        ok = WaitFor(*loop_, context_,
                     pa_context_get_source_info_list(
                         context_,
                         [](pa_context*, const pa_source_info* info, int eol, void* data) {
                             auto* s = static_cast<EnumerationState*>(data);
                             // Monitors are how speakers are recorded; they are not microphones.
                             if (!eol && info && info->monitor_of_sink == PA_INVALID_INDEX) {
                                 s->endpoints->push_back(
                                     {info->name,
                                      info->description ? info->description : info->name, false});
                             }
                             if (eol)
                                 s->loop->Signal();
                         },
                         &state));
    }
    if (!ok) {
        if (error)
            *error = "the sound server did not list its devices";
        return false;
    }
    // There may be no match, for example when the default source is a monitor and was left out
    // above; then no entry is marked.
    auto def = std::find_if(endpoints.begin(), endpoints.end(),
                            [&](const AudioEndpoint& e) { return e.id == state.defaultName; });
    if (def != endpoints.end()) {
        def->isDefault = true;
        // Moves the default to the front and keeps the others in order: A, B, C, D with C as
        // default becomes C, A, B, D. `def` no longer points at it afterwards, so the flag is set
        // first.
        std::rotate(endpoints.begin(), def, def + 1);
    }
    return true;
}

// `changed` is called on the event thread. It should just pass the news on: calling a method here
// that waits for an answer would block the thread that has to deliver it.
bool PulseConnection::WatchDevices(std::function<void()> changed) {
    LoopLock lock(*loop_);
    devicesChanged_ = std::move(changed);
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context*, pa_subscription_event_type_t event, uint32_t, void* data) {
            auto* self = static_cast<PulseConnection*>(data);
            const unsigned facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            const unsigned type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            // A device's "change" is mostly its volume or whether it runs; the server's is
            // its defaults.
            const bool device =
                (facility == PA_SUBSCRIPTION_EVENT_SINK ||
                 facility == PA_SUBSCRIPTION_EVENT_SOURCE) &&
                type != PA_SUBSCRIPTION_EVENT_CHANGE;
            if ((device || facility == PA_SUBSCRIPTION_EVENT_SERVER) && self->devicesChanged_)
                self->devicesChanged_();
        },
        this);
    const pa_subscription_mask_t mask = pa_subscription_mask_t(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
    struct State {
        PulseLoop* loop;
        bool ok = false;
    } state{loop_.get()};
    return WaitFor(*loop_, context_,
                   pa_context_subscribe(
                       context_, mask,
                       [](pa_context*, int success, void* data) {
                           auto* s = static_cast<State*>(data);
                           s->ok = success != 0;
                           s->loop->Signal();
                       },
                       &state)) &&
           state.ok;
}

bool PulseConnection::DefaultSink(std::string& name) {
    struct State {
        PulseLoop* loop;
        std::string name;
    } state{loop_.get(), {}};
    LoopLock lock(*loop_);
    const bool ok = WaitFor(*loop_, context_,
                            pa_context_get_server_info(
                                context_,
                                [](pa_context*, const pa_server_info* info, void* data) {
                                    auto* s = static_cast<State*>(data);
                                    if (info && info->default_sink_name)
                                        s->name = info->default_sink_name;
                                    s->loop->Signal();
                                },
                                &state));
    if (!ok || state.name.empty())
        return false;
    name = std::move(state.name);
    return true;
}

// The server offers each sink's output as a monitor source, whose name is looked up here for
// speakers. A capture device is already a source, so its id is passed through with no request.
bool PulseConnection::RecordSourceOf(AudioFlow flow, const std::string& id, std::string& source) {
    if (flow == AudioFlow::Capture) {
        source = id;
        return true;
    }
    struct State {
        PulseLoop* loop;
        std::string monitor;
    } state{loop_.get(), {}};
    LoopLock lock(*loop_);
    const bool ok = WaitFor(*loop_, context_,
                            pa_context_get_sink_info_by_name(
                                context_, id.c_str(),
                                [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                                    auto* s = static_cast<State*>(data);
                                    // `info` is valid only inside the callback, hence the copy. An
                                    // unknown sink brings just the final call, so the name stays
                                    // empty and false is returned.
                                    if (!eol && info && info->monitor_source_name)
                                        s->monitor = info->monitor_source_name;
                                    if (eol)
                                        s->loop->Signal();
                                },
                                &state));
    if (!ok || state.monitor.empty())
        return false;
    source = state.monitor;
    return true;
}

// Describes the source in our own format types. `mapTold`, which may be null, says whether the
// mask comes from the source's own channel map or was chosen here.
bool PulseConnection::SourceFormat(const std::string& source, PulseStreamFormat& format,
                                   bool* mapTold) {
    struct State {
        PulseLoop* loop;
        bool found = false;
        pa_sample_spec sampleSpec{};
        pa_channel_map map{};
    } state{loop_.get()};
    LoopLock lock(*loop_);
    const bool ok = WaitFor(*loop_, context_,
                            pa_context_get_source_info_by_name(
                                context_, source.c_str(),
                                [](pa_context*, const pa_source_info* info, int eol, void* data) {
                                    auto* s = static_cast<State*>(data);
                                    if (!eol && info) {
                                        s->found = true;
                                        s->sampleSpec = info->sample_spec;
                                        s->map = info->channel_map;
                                    }
                                    if (eol)
                                        s->loop->Signal();
                                },
                                &state));
    if (!ok || !state.found)
        return false;
    switch (state.sampleSpec.format) {
        case PA_SAMPLE_U8:
            format.format = PulseSampleFormat::U8;
            break;
        case PA_SAMPLE_S16LE:
            format.format = PulseSampleFormat::S16;
            break;
        case PA_SAMPLE_S32LE:
            format.format = PulseSampleFormat::S32;
            break;
        case PA_SAMPLE_FLOAT32LE:
            format.format = PulseSampleFormat::Float32;
            break;
        default:
            format.format = PulseSampleFormat::Float32;
            break;  // the server converts
    }
    format.rate = state.sampleSpec.rate;
    format.channels = state.sampleSpec.channels;
    format.channelMask = MaskOf(state.map);
    // Told means one known, distinct position per channel. A 6-channel source whose positions have
    // no mask bit gives 0 bits against 6 channels, and is then described as stereo with mask 0x3;
    // with one channel it becomes front centre, 0x4.
    const bool told = uint32_t(__builtin_popcountll(format.channelMask)) == format.channels;
    if (!told) {
        format.channels = std::min<uint32_t>(format.channels, 2);
        format.channelMask = format.channels == 1 ? 0x4 : 0x3;
    }
    if (mapTold)
        *mapTold = told;
    return true;
}

// Sets the callbacks before connecting and returns once the server has accepted the stream, still
// paused. `s` is declared before the lock, so on an error the lock is released before the
// destructor takes it for itself.
std::unique_ptr<PulseRecordStream> PulseRecordStream::Open(PulseConnection& connection,
                                                           const std::string& source,
                                                           const PulseStreamFormat& format,
                                                           uint32_t fragmentFrames,
                                                           Event* dataReady, std::string* error) {
    pa_sample_spec sampleSpec{ToPulse(format.format), format.rate, uint8_t(format.channels)};
    pa_channel_map map;
    if (!pa_sample_spec_valid(&sampleSpec) || !ToChannelMap(format, map)) {
        if (error)
            *error = "the sound server cannot carry the chosen format";
        return nullptr;
    }
    std::unique_ptr<PulseRecordStream> s(new PulseRecordStream(connection));
    s->channels_ = format.channels;
    PulseLoop& loop = connection.Loop();
    LoopLock lock(loop);
    s->stream_ = pa_stream_new(connection.Context(), "Orvane Recorder", &sampleSpec, &map);
    if (!s->stream_) {
        if (error)
            *error = std::string("cannot create a record stream: ") +
                     pa_strerror(pa_context_errno(connection.Context()));
        return nullptr;
    }
    pa_stream_set_state_callback(
        s->stream_, [](pa_stream*, void* l) { static_cast<PulseLoop*>(l)->Signal(); }, &loop);
    // The server passes the sound on in the pieces its devices render, often a few
    // milliseconds each; the reader is woken once a whole fragment waits, not for every piece.
    s->dataReady_ = dataReady;
    // Frames times bytes per frame: 2,400 frames of stereo Float32 are 2,400 × 8 = 19,200 bytes,
    // which at 48 kHz is 50 ms.
    s->wakeBytes_ = pa_frame_size(&sampleSpec) * fragmentFrames;
    pa_stream_set_read_callback(
        s->stream_,
        [](pa_stream* stream, size_t, void* self) {
            auto* me = static_cast<PulseRecordStream*>(self);
            // Stamped for each piece, even when nobody is woken, so Waiting can tell when the
            // newest sound came in.
            me->newestAt_ = SystemClock().Now();
            // Once per fragment: the pieces that follow until the reader comes wake nobody.
            if (!me->woken_ && pa_stream_readable_size(stream) >= me->wakeBytes_) {
                me->woken_ = true;
                me->dataReady_->Set();
            }
        },
        s.get());
    pa_buffer_attr attr;
    std::memset(&attr, 0xFF, sizeof attr);  // (uint32_t)-1: the server's choice
    attr.fragsize = uint32_t(pa_frame_size(&sampleSpec) * fragmentFrames);
    // Corked, so nothing is recorded until Start. ADJUST_LATENCY lets the server set the device's
    // latency to suit fragsize, and DONT_MOVE keeps it from shifting the stream to another source.
    const pa_stream_flags_t flags =
        pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(s->stream_, source.c_str(), &attr, flags) < 0) {
        if (error)
            *error = "cannot record from " + source + ": " +
                     pa_strerror(pa_context_errno(connection.Context()));
        return nullptr;
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(s->stream_);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state)) {
            if (error)
                *error = "cannot record from " + source + ": " +
                         pa_strerror(pa_context_errno(connection.Context()));
            return nullptr;
        }
        loop.Wait();
    }
    return s;
}

// The callbacks are removed before the disconnect because they hold pointers to this object and
// the loop, and the lock keeps one from running meanwhile. The connection must still exist here.
PulseRecordStream::~PulseRecordStream() {
    if (!stream_)
        return;
    LoopLock lock(connection_.Loop());
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
}

bool PulseRecordStream::Start() {
    LoopLock lock(connection_.Loop());
    return WaitFor(
        connection_.Loop(), connection_.Context(),
        pa_stream_cork(
            stream_, 0, [](pa_stream*, int, void* l) { static_cast<PulseLoop*>(l)->Signal(); },
            &connection_.Loop()));
}

// Holds the loop's lock for its whole life, so the event thread cannot run callbacks meanwhile; a
// reader should copy the pieces and let go soon.
PulseRecordStream::Reading::Reading(PulseRecordStream& stream) : stream_(stream) {
    stream_.connection_.Loop().Lock();
}

PulseRecordStream::Reading::~Reading() {
    if (peeked_)
        pa_stream_drop(stream_.stream_);
    // Cleared while the lock is still held, so the next piece that finds a full fragment waiting
    // sets the event again, even if this reader left some behind.
    stream_.woken_ = false;
    stream_.connection_.Loop().Unlock();
}

size_t PulseRecordStream::Reading::Waiting(int64_t* newestAt) const {
    *newestAt = stream_.newestAt_;
    const size_t bytes = pa_stream_readable_size(stream_.stream_);
    // An error is reported as size_t(-1), which would look like a huge amount; it counts as
    // nothing waiting.
    return bytes == size_t(-1) ? 0 : bytes;
}

// Hands out one piece at a time; `data` is good until the next call or the end of the Reading,
// when the piece is dropped. A gap in the recording comes as null `data` with nonzero `bytes` and
// still returns true, so callers have to test `data`.
bool PulseRecordStream::Reading::Next(const void** data, size_t* bytes) {
    if (peeked_) {
        pa_stream_drop(stream_.stream_);
        peeked_ = false;
    }
    if (pa_stream_peek(stream_.stream_, data, bytes) < 0 || *bytes == 0)
        return false;
    peeked_ = true;
    return true;
}

bool PulseRecordStream::Lost() const {
    LoopLock lock(connection_.Loop());
    return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
}

// Applies the same volume to all channels, with percent as a linear factor: 50 becomes 0.5, and
// 130 is clamped to 1.0.
bool PulseRecordStream::SetVolume(int percent) {
    pa_cvolume volume;
    pa_cvolume_set(&volume, channels_,
                   pa_sw_volume_from_linear(std::clamp(percent, 0, 100) / 100.0));
    LoopLock lock(connection_.Loop());
    pa_operation* op = pa_context_set_source_output_volume(
        connection_.Context(), pa_stream_get_index(stream_), &volume, nullptr, nullptr);
    if (!op)
        return false;
    // Only lets go of the handle; the request itself goes on and its result is not awaited.
    pa_operation_unref(op);
    return true;
}

}  // namespace orvane
