// The encode side of CAudio: the encoder's format, the mixing stage (a resampler for one
// device, an amix graph for several), placing every device's samples on the recording
// timeline, and encoding whole frames no faster than the clock, up to the stop time.
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "engine/encoding/audio_format.h"
#include "engine/encoding/device_track.h"
#include "engine/sources/audio_slot.h"
#include "engine/capture.h"
#include "engine/encoding/encoder_drain.h"
#include "platform/log.h"

namespace orvane {

namespace {

constexpr int kError = 1;
constexpr int kStopReached = 2;
// A device whose blocks arrive this far from where the clock says they belong is put back
// in place: far more than any scheduling delay, well below the silence filling's two seconds.
constexpr double kDriftLimitSeconds = 0.5;
// How much of a device's sound is held at its start, for its reads to say where it began.
constexpr double kPlacementHoldSeconds = 1.0;
// The encode thread looks at the clock at least this often, data or not.
constexpr int64_t kEncodeWait100ns = 1000 * 10'000;

std::vector<uint64_t> LayoutsOf(const AVCodec* codec, bool& listed) {
    std::vector<uint64_t> masks;
    listed = codec->ch_layouts != nullptr;
    for (const AVChannelLayout* l = codec->ch_layouts; l && l->nb_channels; ++l)
        if (l->order == AV_CHANNEL_ORDER_NATIVE)
            masks.push_back(l->u.mask);
    return masks;
}

std::string LayoutName(uint64_t mask) {
    AVChannelLayout layout{};
    av_channel_layout_from_mask(&layout, mask);
    char name[128] = {};
    av_channel_layout_describe(&layout, name, sizeof name);
    av_channel_layout_uninit(&layout);
    return name;
}

// Where a block belongs on its device's timeline by its read time: it ended when it was read.
int64_t ReadStart(const CAudio::Slot& slot, const AudioChunk& chunk) {
    return int64_t(double(chunk.clockTicks) * slot.samplesPerTick) - chunk.frame->nb_samples;
}

}  // namespace

bool AddAudioStream(CCapture& job, const char* encoderName, int64_t bitRate,
                    const std::vector<AudioDeviceRequest>& requests, std::string* error,
                    CAudio** audioOut) {
    return AddAudioStreamWith(
        job, encoderName, bitRate,
        [&](CAudio& audio, const AVCodecContext* c, std::string* why) {
            return audio.OpenDevices(c, requests, why);
        },
        error, audioOut);
}

bool AddAudioStreamWith(CCapture& job, const char* encoderName, int64_t bitRate,
                        const AudioDeviceOpener& openDevices, std::string* error,
                        CAudio** audioOut) {
    auto fail = [&](std::string message) {
        Log(LogLevel::Error, "sound: %s", message.c_str());
        if (error)
            *error = std::move(message);
        return false;
    };
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (!codec)
        return fail(std::string("the audio encoder ") + encoderName + " is not available");
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return fail("out of memory");
    AVCodecContext* c = context.get();
    c->sample_fmt = PickEncoderSampleFormat(codec->sample_fmts);
    if (c->sample_fmt == AV_SAMPLE_FMT_NONE)
        return fail(std::string(encoderName) + " takes no usable sample format");
    c->sample_rate = PickEncoderSampleRate(codec->supported_samplerates);
    if (c->sample_rate <= 0)
        return fail(std::string(encoderName) + " takes no usable sample rate");
    bool listed = false;
    const std::vector<uint64_t> layouts = LayoutsOf(codec, listed);
    const uint64_t layout = PickChannelLayout(listed ? &layouts : nullptr, 0xFF);
    if (!layout)
        return fail(std::string(encoderName) + " takes no usable channel layout");
    av_channel_layout_from_mask(&c->ch_layout, layout);

    auto audio = std::make_unique<CAudio>();
    if (!openDevices(*audio, c, error)) {
        Log(LogLevel::Error, "sound: %s", error ? error->c_str() : "the devices cannot be opened");
        return false;
    }

    // No more channels than the widest device has.
    const uint64_t widest = audio->WidestDeviceMask();
    if (__builtin_popcountll(widest) < c->ch_layout.nb_channels) {
        const uint64_t reduced = PickChannelLayout(listed ? &layouts : nullptr, widest);
        if (reduced) {
            av_channel_layout_uninit(&c->ch_layout);
            av_channel_layout_from_mask(&c->ch_layout, reduced);
        }
    }
    c->bit_rate = bitRate;
    c->rc_min_rate = 0;
    c->rc_max_rate = bitRate;
    if (job.FormatContext()->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = avcodec_open2(c, codec, nullptr); rc < 0) {
        return fail(std::string("cannot open the audio encoder ") + encoderName + ": " +
                    AvErrorText(rc));
    }
    CAudio* raw = audio.get();
    // The mixing stage needs the stream; it is built by the stream's own set-up hook below.
    if (!job.AddStream(std::move(context), std::move(audio), AVRational{1, c->sample_rate},
                       [raw, error](CaptureStream& s) { return raw->SetUpMixing(s, error); })) {
        if (error && error->empty())
            *error = job.LastError();
        return false;
    }
    if (audioOut)
        *audioOut = raw;
    return true;
}

bool CAudio::SetUpMixing(CaptureStream& s, std::string* error) {
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    stream_ = &s;
    capture_ = s.owner;
    const AVCodecContext* c = s.codec.get();
    if (!(c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && c->frame_size > 0) {
        partial_.reset(av_frame_alloc());
        if (!partial_)
            return fail("out of memory");
        partial_->format = c->sample_fmt;
        partial_->sample_rate = c->sample_rate;
        av_channel_layout_copy(&partial_->ch_layout, &c->ch_layout);
        partial_->nb_samples = c->frame_size;
        if (av_frame_get_buffer(partial_.get(), 0) < 0)
            return fail("out of memory");
        partial_->nb_samples = 0;
    }
    const uint64_t encoderMask = c->ch_layout.u.mask;

    if (slots_.size() == 1) {
        Slot& slot = *slots_[0];
        if (slot.sampleFormat != c->sample_fmt || slot.sampleRate != c->sample_rate ||
            slot.channelMask != encoderMask) {
            AVChannelLayout in{}, out{};
            av_channel_layout_from_mask(&in, slot.channelMask);
            av_channel_layout_copy(&out, &c->ch_layout);
            const int rc = swr_alloc_set_opts2(&slot.resampler, &out, c->sample_fmt, c->sample_rate,
                                               &in, slot.sampleFormat, slot.sampleRate, 0, nullptr);
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
            if (rc < 0 || swr_init(slot.resampler) < 0)
                return fail("cannot convert the sound device's format");
            outputCapacity_ = swr_get_out_samples(slot.resampler, slot.bufferFrames);
            if (outputCapacity_ < 0)
                return fail("cannot convert the sound device's format");
        }
    } else {
        filterGraph_ = avfilter_graph_alloc();
        const AVFilter* source = avfilter_get_by_name("abuffer");
        const AVFilter* sink = avfilter_get_by_name("abuffersink");
        if (!filterGraph_ || !source || !sink)
            return fail("FFmpeg lacks the mixing filters");
        filterSink_ = avfilter_graph_alloc_filter(filterGraph_, sink, "out");
        if (!filterSink_)
            return fail("cannot build the mixing stage");
        const int rate = c->sample_rate;
        av_opt_set_bin(filterSink_, "sample_fmts", reinterpret_cast<const uint8_t*>(&c->sample_fmt),
                       sizeof c->sample_fmt, AV_OPT_SEARCH_CHILDREN);
        av_opt_set(filterSink_, "ch_layouts", LayoutName(encoderMask).c_str(),
                   AV_OPT_SEARCH_CHILDREN);
        av_opt_set_bin(filterSink_, "sample_rates", reinterpret_cast<const uint8_t*>(&rate),
                       sizeof rate, AV_OPT_SEARCH_CHILDREN);
        if (avfilter_init_str(filterSink_, nullptr) < 0)
            return fail("cannot build the mixing stage");

        AVFilterInOut* outputs = nullptr;
        for (size_t i = 0; i < slots_.size(); ++i) {
            Slot& slot = *slots_[i];
            const std::string name = "in" + std::to_string(i);
            const std::string args = "time_base=1/" + std::to_string(slot.sampleRate) +
                                     ":sample_rate=" + std::to_string(slot.sampleRate) +
                                     ":sample_fmt=" + av_get_sample_fmt_name(slot.sampleFormat) +
                                     ":channel_layout=" + LayoutName(slot.channelMask);
            if (avfilter_graph_create_filter(&slot.filterInput, source, name.c_str(), args.c_str(),
                                             nullptr, filterGraph_) < 0) {
                avfilter_inout_free(&outputs);
                return fail("cannot build the mixing stage");
            }
            AVFilterInOut* io = avfilter_inout_alloc();
            io->name = av_strdup(name.c_str());
            io->filter_ctx = slot.filterInput;
            io->pad_idx = 0;
            io->next = nullptr;
            // Keep the list in device order.
            AVFilterInOut** tail = &outputs;
            while (*tail)
                tail = &(*tail)->next;
            *tail = io;
            mixGraph_ += "[" + name + "]";
        }
        mixGraph_ += "amix=inputs=" + std::to_string(slots_.size()) + "[out]";
        AVFilterInOut* inputs = avfilter_inout_alloc();
        inputs->name = av_strdup("out");
        inputs->filter_ctx = filterSink_;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        const int rc =
            avfilter_graph_parse_ptr(filterGraph_, mixGraph_.c_str(), &inputs, &outputs, nullptr);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (rc < 0 || avfilter_graph_config(filterGraph_, nullptr) < 0)
            return fail("cannot build the mixing stage");
    }

    for (auto& slot : slots_) {
        if (slot->stream && !slot->stream->Start())
            return fail("cannot start the sound device '" + slot->request.id + "'");
    }
    return true;
}

bool CAudio::AddDeviceTracks(CCapture& job, const char* encoderName, int64_t bitRate,
                             std::string* error) {
    // Each track holds what its device gives the mixer at the mix's own rate when it can.
    const int mixRate = stream_ ? stream_->codec->sample_rate : 0;
    for (const auto& slot : slots_) {
        const std::string& title = slot->request.name.empty() ? slot->request.id
                                                              : slot->request.name;
        auto track = DeviceTrack::Add(job, encoderName, bitRate, mixRate,
                                      {slot->sampleFormat, slot->sampleRate, slot->channelMask},
                                      title, error);
        if (!track)
            return false;
        tracks_.push_back(std::move(track));
    }
    if (stream_)
        stream_->stream->disposition |= AV_DISPOSITION_DEFAULT;
    return true;
}

int CAudio::EncodeTracks(int64_t elapsedTicks) {
    int result = 0;
    for (auto& track : tracks_)
        if (!track->Encode(capture_->Clock(), elapsedTicks))
            result |= kError;
    return result;
}

int CAudio::FinishTracks() {
    int result = 0;
    for (auto& track : tracks_)
        if (!track->Finish(capture_->Clock()))
            result |= kError;
    return result;
}

MixedFrame* CAudio::NewMixed() {
    MixedFrame* m = freeMixed_.PopFront();
    if (!m)
        m = new (std::nothrow) MixedFrame;
    return m;
}

void CAudio::ReturnMixed(MixedFrame* m) {
    if (m->origin == MixedFrame::Origin::Device) {
        RecycleChunk(*slots_[size_t(m->device)], m->chunk);
        m->chunk = nullptr;
        m->frame = nullptr;
    } else if (m->origin == MixedFrame::Origin::Filter) {
        av_frame_unref(m->owned.get());
    }
    // Resampler and filter frames stay with their node, ready for the next use.
    freeMixed_.PushBack(m);
}

void CAudio::FeedSilence(int d, int64_t samples) {
    Slot& slot = *slots_[size_t(d)];
    while (samples > 0) {
        AudioChunk* chunk = AcquireChunk(slot);
        if (!chunk)
            return;
        const int n = int(std::min<int64_t>(samples, slot.bufferFrames));
        chunk->frame->nb_samples = n;
        // Unsigned 8-bit silence is the middle value, every other format's is zero.
        std::memset(chunk->frame->data[0], slot.sampleFormat == AV_SAMPLE_FMT_U8 ? 0x80 : 0,
                    size_t(n) * slot.blockAlign);
        MixFrame(d, chunk);
        samples -= n;
    }
}

int CAudio::MixFrame(int d, AudioChunk* chunk) {
    Slot& slot = *slots_[size_t(d)];
    int result = 0;
    // Whatever the mixer gets of a device, at the place it gets it, is that device's track.
    if (!tracks_.empty() && !tracks_[size_t(d)]->Append(*chunk->frame))
        result |= kError;
    if (slots_.size() == 1) {
        MixedFrame* m = NewMixed();
        if (!m) {
            RecycleChunk(slot, chunk);
            return kError;
        }
        m->device = d;
        if (slot.resampler) {
            if (!m->owned || m->origin != MixedFrame::Origin::Resampler) {
                m->owned.reset(av_frame_alloc());
                const AVCodecContext* c = stream_->codec.get();
                m->owned->format = c->sample_fmt;
                m->owned->sample_rate = c->sample_rate;
                av_channel_layout_copy(&m->owned->ch_layout, &c->ch_layout);
                m->owned->nb_samples = outputCapacity_;
                if (av_frame_get_buffer(m->owned.get(), 0) < 0)
                    m->owned.reset();
            }
            if (m->owned)
                m->owned->nb_samples = outputCapacity_;
            if (!m->owned || !PrepareForOverwrite(m->owned.get())) {
                m->owned.reset();
                freeMixed_.PushBack(m);
                RecycleChunk(slot, chunk);
                return kError;
            }
            m->origin = MixedFrame::Origin::Resampler;
            const int converted = swr_convert(
                slot.resampler, m->owned->data, outputCapacity_,
                const_cast<const uint8_t**>(chunk->frame->extended_data), chunk->frame->nb_samples);
            RecycleChunk(slot, chunk);
            if (converted < 0) {
                freeMixed_.PushBack(m);
                return kError;
            }
            m->owned->nb_samples = converted;
            m->frame = m->owned.get();
        } else {
            m->origin = MixedFrame::Origin::Device;
            m->chunk = chunk;
            m->frame = chunk->frame.get();
        }
        mixed_.PushBack(m);
    } else {
        // Every input's frames are stamped with their place on its own timeline, so that the
        // mixer lines the devices up the way the encode thread placed them.
        chunk->frame->pts = slot.mixedPosition;
        slot.mixedPosition += chunk->frame->nb_samples;
        if (av_buffersrc_add_frame_flags(slot.filterInput, chunk->frame.get(),
                                         AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
            result |= kError;
        }
        RecycleChunk(slot, chunk);
        for (;;) {
            MixedFrame* m = NewMixed();
            if (!m)
                return result | kError;
            if (!m->owned || m->origin != MixedFrame::Origin::Filter)
                m->owned.reset(av_frame_alloc());
            m->origin = MixedFrame::Origin::Filter;
            const int rc = av_buffersink_get_frame_flags(filterSink_, m->owned.get(), 0);
            if (rc < 0) {
                freeMixed_.PushBack(m);
                if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
                    result |= kError;
                break;
            }
            m->frame = m->owned.get();
            m->device = d;
            mixed_.PushBack(m);
        }
    }
    return result | EncodeMixed();
}

bool CAudio::SendToEncoder(AVFrame* frame) {
    const AVCodecContext* c = stream_->codec.get();
    frame->pts = av_rescale_q(int64_t(sent_), AVRational{1, c->sample_rate}, c->time_base);
    sent_ += uint64_t(frame->nb_samples);
    const int rc = avcodec_send_frame(stream_->codec.get(), frame);
    bool ok = rc >= 0 || rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
    return DrainEncoder(*stream_) && ok;
}

int CAudio::EncodeMixed() {
    const AVCodecContext* c = stream_->codec.get();
    const RecordingClock& clock = capture_->Clock();
    int result = 0;
    while (MixedFrame* m = mixed_.First()) {
        AVFrame* f = m->frame;
        if (clock.Stopped()) {
            // The sound ends with the encoder frame that holds the stop time: encoders with a
            // fixed frame size never get a padded frame, and no sample is counted twice. An
            // encoder that holds nothing back (AC-3) still shifts its output by its priming
            // samples, which the file's edit list cuts from the front: that many more samples
            // are sent, or the sound in the file would end up to that much before the stop.
            uint64_t end = uint64_t(std::max<int64_t>(0, clock.StopTicks())) *
                           uint64_t(c->sample_rate) / uint64_t(clock.Frequency());
            if (!(c->codec->capabilities & AV_CODEC_CAP_DELAY))
                end += uint64_t(std::max(0, c->initial_padding));
            if (partial_)
                end = (end + uint64_t(c->frame_size) - 1) / uint64_t(c->frame_size) *
                      uint64_t(c->frame_size);
            const uint64_t queued = sent_ + uint64_t(partial_ ? partial_->nb_samples : 0);
            if (sent_ >= end || queued >= end)
                return result | kStopReached;
            if (queued + uint64_t(f->nb_samples) > end)
                f->nb_samples = int(end - queued);
        } else if (sent_ + uint64_t(f->nb_samples) > target_) {
            break;  // ahead of the clock: later
        }
        mixed_.Remove(m);
        if (!partial_ || (partial_->nb_samples == 0 && f->nb_samples == c->frame_size)) {
            if (!SendToEncoder(f))
                result |= kError;
        } else {
            int offset = 0;
            while (offset < f->nb_samples) {
                if (partial_->nb_samples == 0) {
                    partial_->nb_samples = c->frame_size;
                    const bool writable = PrepareForOverwrite(partial_.get());
                    partial_->nb_samples = 0;
                    if (!writable) {
                        result |= kError;
                        break;
                    }
                }
                const int n =
                    std::min(f->nb_samples - offset, c->frame_size - partial_->nb_samples);
                av_samples_copy(partial_->extended_data, f->extended_data, partial_->nb_samples,
                                offset, n, c->ch_layout.nb_channels, c->sample_fmt);
                partial_->nb_samples += n;
                offset += n;
                if (partial_->nb_samples == c->frame_size) {
                    if (!SendToEncoder(partial_.get()))
                        result |= kError;
                    partial_->nb_samples = 0;
                }
            }
        }
        ReturnMixed(m);
    }
    return result;
}

// The device's read times are late by varying amounts: the thread may not be scheduled at
// once, and the server hands its data over in pieces that are gathered into fragments. Placing
// a device by its first read would put it as late as that read was, and moving it back when a
// later read shows it earlier cuts the difference out of sound already placed (a click, and a
// tone's phase jumps). So its first blocks are held, and the earliest start their reads give
// places the first of them; the rest follow it without a gap.
void CAudio::HoldChunk(int d, AudioChunk* chunk, int64_t start, int64_t now) {
    Slot& slot = *slots_[size_t(d)];
    if (slot.held.Empty())
        slot.heldSince = now;
    if (chunk->hasTime) {
        const int64_t first = start - slot.heldSamples;
        slot.heldStart = slot.heldStart ? std::min(*slot.heldStart, first) : first;
    }
    slot.heldSamples += chunk->frame->nb_samples;
    slot.held.PushBack(chunk);
}

int CAudio::ReleaseHeld(int d) {
    Slot& slot = *slots_[size_t(d)];
    slot.placed = true;
    int result = 0;
    bool first = true;
    while (AudioChunk* chunk = slot.held.PopFront()) {
        if (result & kStopReached) {
            RecycleChunk(slot, chunk);
            continue;
        }
        if (first && slot.heldStart)
            result |= PlaceChunk(d, chunk, true, *slot.heldStart);
        else
            result |= PlaceChunk(d, chunk, chunk->timed, ReadStart(slot, *chunk));
        first = false;
    }
    return result;
}

// Puts a block on the device's timeline and hands it to the mixer. `start` is where its read
// time puts it: a `timed` block (the first after a break) goes there, with silence before it
// or its overlap dropped; so does one whose device drifted far from it (it stopped delivering
// for a while and was filled with silence meanwhile). Any other block follows the last.
int CAudio::PlaceChunk(int d, AudioChunk* chunk, bool timed, int64_t start) {
    Slot& slot = *slots_[size_t(d)];
    AVFrame* f = chunk->frame.get();
    const bool drifted = chunk->hasTime && std::abs(start - slot.position) >
                                               int64_t(kDriftLimitSeconds * slot.sampleRate);
    if (timed || drifted) {
        if (start > slot.position) {
            const int64_t gap = start - slot.position;
            slot.position = start;
            FeedSilence(d, gap);
        } else if (start < slot.position) {
            slot.dropCount = slot.position - start;
        }
    }
    if (slot.dropCount > 0) {
        if (slot.dropCount >= f->nb_samples) {
            slot.dropCount -= f->nb_samples;
            RecycleChunk(slot, chunk);
            return 0;
        }
        const int keep = f->nb_samples - int(slot.dropCount);
        std::memmove(f->data[0], f->data[0] + slot.dropCount * slot.blockAlign,
                     size_t(keep) * slot.blockAlign);
        f->nb_samples = keep;
        slot.dropCount = 0;
    }
    slot.position += f->nb_samples;
    return MixFrame(d, chunk);
}

void CAudio::RunEncode(CaptureStream& s) {
    CCapture& job = *s.owner;
    const RecordingClock& clock = job.Clock();
    const double frequency = double(clock.Frequency());
    encoderSamplesPerTick_ = s.codec->sample_rate / frequency;
    for (auto& slot : slots_)
        slot->samplesPerTick = slot->sampleRate / frequency;

    bool stop = false;
    while (!stop) {
        WaitOne(*s.wakeEvent, kEncodeWait100ns);
        if (!clock.Started()) {
            if (clock.Stopped() || !job.EncodeRunning()) {
                FinishTracks();
                return;  // stopped before it began
            }
            continue;
        }
        const int64_t now = job.ElapsedTicks();
        target_ = uint64_t(std::max<int64_t>(0, int64_t(double(now) * encoderSamplesPerTick_)));
        for (size_t d = 0; d < slots_.size() && !stop; ++d) {
            Slot& slot = *slots_[d];
            IntrusiveList<AudioChunk> taken;
            slot.capturedLock.Lock();
            taken.SpliceBack(slot.captured);
            slot.capturedLock.Unlock();
            while (AudioChunk* chunk = taken.PopFront()) {
                if (stop) {
                    RecycleChunk(slot, chunk);
                    continue;
                }
                const int64_t start = ReadStart(slot, *chunk);
                if (!slot.placed) {
                    // A break in the device's data ends the hold early: what follows it is
                    // placed by its own read time.
                    if (!chunk->timed || slot.held.Empty()) {
                        HoldChunk(int(d), chunk, start, now);
                        continue;
                    }
                    if (ReleaseHeld(int(d)) & kStopReached) {
                        stop = true;
                        RecycleChunk(slot, chunk);
                        continue;
                    }
                }
                if (PlaceChunk(int(d), chunk, chunk->timed, start) & kStopReached)
                    stop = true;
            }
            if (!slot.placed && !slot.held.Empty()) {
                const bool heldEnough =
                    slot.heldSamples >= int64_t(kPlacementHoldSeconds * slot.sampleRate) ||
                    double(now - slot.heldSince) >= kPlacementHoldSeconds * frequency ||
                    !job.EncodeRunning();
                if (!heldEnough)
                    continue;  // its place on the timeline is not known yet
                if (ReleaseHeld(int(d)) & kStopReached)
                    stop = true;
            }
            // A device that delivers nothing is filled with silence, two seconds behind the
            // clock while recording (late devices catch up without a cut). At the stop it is
            // filled a little past the stop time, so that a mixer holding samples back lets
            // everything up to the stop through.
            int64_t fillTo = now;
            if (!job.EncodeRunning() && clock.Stopped())
                fillTo = std::max(now, clock.StopTicks() + clock.Frequency() / 10);
            int64_t missing = int64_t(double(fillTo) * slot.samplesPerTick) - slot.position;
            if (job.EncodeRunning())
                missing -= 2 * int64_t(slot.sampleRate);
            while (missing > 0 && !stop) {
                AudioChunk* chunk = AcquireChunk(slot);
                if (!chunk)
                    break;
                const int n = int(std::min<int64_t>(missing, slot.bufferFrames));
                chunk->frame->nb_samples = n;
                std::memset(chunk->frame->data[0], slot.sampleFormat == AV_SAMPLE_FMT_U8 ? 0x80 : 0,
                            size_t(n) * slot.blockAlign);
                slot.position += n;
                missing -= n;
                if (MixFrame(int(d), chunk) & kStopReached)
                    stop = true;
            }
        }
        // Nothing left to mix may still leave encoded frames to release as the clock moves.
        if (!stop && (EncodeMixed() & kStopReached))
            stop = true;
        EncodeTracks(now);
    }
    avcodec_send_frame(s.codec.get(), nullptr);
    DrainEncoder(s);
    FinishTracks();
}

}  // namespace orvane
