/*
 * Picks encoder settings for one sound device, opens the encoder and carries the device's samples
 * through it into a stream of the job. Samples go from the resampler into a FIFO, and from there
 * in encoder-sized frames to the encoder, whose packets are drained after each frame. The FIFO
 * separates the two rates: Append fills it as sound arrives, while Encode empties it no further
 * than the clock has come. The count of samples sent is shared by all of this, being at once the
 * next timestamp and the measure of how far the track has got. Add comes first, then Append and
 * Encode in turn, and Finish last, because it puts the encoder into draining.
 */
#include "engine/encoding/device_track.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "engine/capture.h"
#include "engine/encoding/audio_format.h"
#include "engine/encoding/encoder_drain.h"
#include "platform/log.h"

namespace orvane {

namespace {

// An AAC frame holds at most this many bits per channel; asking for more only makes the
// encoder clamp it with a warning.
constexpr int64_t kAacBitsPerChannelFrame = 6144;
// Also the frame size used for an encoder that reports none of its own.
constexpr int kAacFrameSamples = 1024;

}  // namespace

// The order matters: the bit rate limit at the end is computed from the sample rate and channel
// mask settled before it.
TrackEncoding ChooseTrackEncoding(const AVCodec* codec, const PlacedFormat& device,
                                  int preferredRate, int64_t bitRate) {
    TrackEncoding e;
    e.sampleFormat = PickEncoderSampleFormat(codec->sample_fmts);
    e.sampleRate = PickEncoderSampleRate(codec->supported_samplerates);
    // The mix's rate when the encoder takes it: the tracks then hold the same samples as the
    // mix without a second conversion of the timeline.
    if (codec->supported_samplerates) {
        // The list ends at a zero rate. When the preferred rate is not in it, the rate picked
        // above stays.
        for (const int* r = codec->supported_samplerates; *r; ++r)
            if (*r == preferredRate)
                e.sampleRate = preferredRate;
    } else if (preferredRate > 0) {
        e.sampleRate = preferredRate;
    }
    // Only layouts in native order are described by a channel mask, so others cannot be compared
    // with the device's. An entry with no channels ends the list.
    std::vector<uint64_t> layouts;
    for (const AVChannelLayout* l = codec->ch_layouts; l && l->nb_channels; ++l)
        if (l->order == AV_CHANNEL_ORDER_NATIVE)
            layouts.push_back(l->u.mask);
    e.channelMask = PickChannelLayout(codec->ch_layouts ? &layouts : nullptr, device.channelMask);
    // FFmpeg's AAC encoder lists no layouts, which would make every track stereo; it takes 1 to
    // 6 or 8 channels, so a mono microphone stays mono and a surround speaker keeps its sides.
    if (!codec->ch_layouts && codec->id == AV_CODEC_ID_AAC) {
        const int channels = __builtin_popcountll(device.channelMask);
        if (channels >= 1 && channels <= 8 && channels != 7)
            e.channelMask = device.channelMask;
    }
    e.bitRate = bitRate;
    if (codec->id == AV_CODEC_ID_AAC && e.sampleRate > 0) {
        // For stereo at 48000 Hz this is 6144 * 2 * 48000 / 1024 = 576000 bits per second. The
        // 64-bit constant comes first so that the product cannot overflow an int: eight channels
        // at 96000 Hz already reach 4.7 billion.
        const int64_t most = kAacBitsPerChannelFrame * __builtin_popcountll(e.channelMask) *
                             e.sampleRate / kAacFrameSamples;
        e.bitRate = std::min(e.bitRate, most);
    }
    // The sample format doubles as the failure signal; it is the only field Add checks.
    if (e.sampleRate <= 0 || !e.channelMask)
        e.sampleFormat = AV_SAMPLE_FMT_NONE;
    return e;
}

std::unique_ptr<DeviceTrack> DeviceTrack::Add(CCapture& job, const char* encoderName,
                                              int64_t bitRate, int preferredRate,
                                              const PlacedFormat& device, const std::string& title,
                                              std::string* error) {
    // Logs before the message is moved into `error`. What was built up to a failure is released by
    // the smart pointers that hold it.
    auto fail = [&](std::string message) -> std::unique_ptr<DeviceTrack> {
        Log(LogLevel::Error, "sound track of %s: %s", title.c_str(), message.c_str());
        if (error)
            *error = std::move(message);
        return nullptr;
    };
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (!codec)
        return fail(std::string("the audio encoder ") + encoderName + " is not available");
    const TrackEncoding e = ChooseTrackEncoding(codec, device, preferredRate, bitRate);
    if (e.sampleFormat == AV_SAMPLE_FMT_NONE)
        return fail(std::string(encoderName) + " cannot take the device's sound");
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return fail("out of memory");
    AVCodecContext* c = context.get();
    c->sample_fmt = e.sampleFormat;
    c->sample_rate = e.sampleRate;
    av_channel_layout_from_mask(&c->ch_layout, e.channelMask);
    c->bit_rate = e.bitRate;
    c->rc_max_rate = e.bitRate;
    // One unit is one sample, so a count of samples serves directly as a timestamp.
    c->time_base = AVRational{1, e.sampleRate};
    // Has to be set before the encoder is opened, which is when it decides where its headers go.
    if (job.FormatContext()->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = avcodec_open2(c, codec, nullptr); rc < 0)
        return fail(std::string("cannot open the audio encoder ") + encoderName + ": " +
                    AvErrorText(rc));

    // The constructor is private, so make_unique cannot be used. From here on an early return
    // frees the resampler and FIFO through the destructor.
    std::unique_ptr<DeviceTrack> track(new DeviceTrack);
    track->frameSize_ = c->frame_size > 0 ? c->frame_size : kAacFrameSamples;
    AVChannelLayout in{};
    av_channel_layout_from_mask(&in, device.channelMask);
    const int rc = swr_alloc_set_opts2(&track->resampler_, &c->ch_layout, c->sample_fmt,
                                       c->sample_rate, &in, device.sampleFormat,
                                       device.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (rc < 0 || swr_init(track->resampler_) < 0)
        return fail("cannot convert the device's sound for its track");
    // Four frames is only the starting size; the FIFO grows when a write needs more room.
    track->fifo_ = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels,
                                       track->frameSize_ * 4);
    track->converted_.reset(av_frame_alloc());
    track->frame_.reset(av_frame_alloc());
    if (!track->fifo_ || !track->converted_ || !track->frame_)
        return fail("out of memory");
    AVFrame* f = track->frame_.get();
    f->format = c->sample_fmt;
    f->sample_rate = c->sample_rate;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    f->nb_samples = track->frameSize_;
    if (av_frame_get_buffer(f, 0) < 0)
        return fail("out of memory");

    const AVRational timeBase = c->time_base;
    // The job takes over the encoder context here; the other methods reach it through stream_,
    // which the destructor leaves alone.
    track->stream_ = job.AddFedStream(std::move(context), timeBase);
    if (!track->stream_)
        return fail(job.LastError());
    AVStream* st = track->stream_->stream;
    av_dict_set(&st->metadata, "handler_name", title.c_str(), 0);
    av_dict_set(&st->metadata, "title", title.c_str(), 0);
    // Players play the mix; a device's own track is there for editors.
    st->disposition = 0;
    return track;
}

// Either pointer may still be null when Add gave up halfway.
DeviceTrack::~DeviceTrack() {
    swr_free(&resampler_);
    if (fifo_)
        av_audio_fifo_free(fifo_);
}

// Only converts and queues; nothing is encoded here. The samples must be in the format given to
// Add, since the resampler was set up for it and no check is made.
bool DeviceTrack::Append(const AVFrame& placed) {
    const AVCodecContext* c = stream_->codec.get();
    // An upper bound that counts samples the resampler still holds from earlier calls, so the
    // output always has room for them.
    const int capacity = swr_get_out_samples(resampler_, placed.nb_samples);
    if (capacity < 0)
        return false;
    AVFrame* out = converted_.get();
    // The buffer is kept between calls and replaced only when too small. Its nb_samples stays the
    // room available, not the number converted, and Finish relies on that too.
    if (!out->buf[0] || out->nb_samples < capacity) {
        av_frame_unref(out);
        out->format = c->sample_fmt;
        out->sample_rate = c->sample_rate;
        av_channel_layout_copy(&out->ch_layout, &c->ch_layout);
        out->nb_samples = std::max(capacity, frameSize_);
        if (av_frame_get_buffer(out, 0) < 0)
            return false;
    }
    const int n = swr_convert(resampler_, out->data, out->nb_samples,
                              const_cast<const uint8_t**>(placed.extended_data),
                              placed.nb_samples);
    if (n < 0)
        return false;
    return av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out->data), n) == n;
}

uint64_t DeviceTrack::StopPosition(const RecordingClock& clock) const {
    // As the mix: up to the encoder frame that holds the stop time, plus the priming samples
    // of an encoder that holds nothing back (the edit list cuts them from the front).
    const AVCodecContext* c = stream_->codec.get();
    // Multiplied before dividing to keep the fraction of a second: 15000000 ticks at 10000000 per
    // second and 48000 Hz give 72000 samples.
    uint64_t end = uint64_t(std::max<int64_t>(0, clock.StopTicks())) * uint64_t(c->sample_rate) /
                   uint64_t(clock.Frequency());
    if (!(c->codec->capabilities & AV_CODEC_CAP_DELAY))
        end += uint64_t(std::max(0, c->initial_padding));
    const uint64_t size = uint64_t(frameSize_);
    // Rounds up to a whole frame: 72000 samples with frames of 1024 become 71 frames, or 72704.
    return (end + size - 1) / size * size;
}

bool DeviceTrack::SendFrame(int samples) {
    AVCodecContext* c = stream_->codec.get();
    AVFrame* f = frame_.get();
    // Back to the full size first, as the encoder may still hold the buffer of the previous frame
    // and this one must have room for a whole frame.
    f->nb_samples = frameSize_;
    if (!PrepareForOverwrite(f))
        return false;
    f->nb_samples = samples;
    const int have = av_audio_fifo_read(fifo_, reinterpret_cast<void**>(f->data), samples);
    if (have < 0)
        return false;
    // Where the device fell short of the stop, the track ends in silence.
    if (have < samples)
        av_samples_set_silence(f->data, have, samples - have, c->ch_layout.nb_channels,
                               c->sample_fmt);
    // The timestamp is the number of samples sent before this frame: 0, 1024, 2048 and so on.
    f->pts = int64_t(sent_);
    sent_ += uint64_t(samples);
    const int rc = avcodec_send_frame(c, f);
    const bool ok = rc >= 0 || rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
    // Drains first, so that finished packets are collected even when sending failed.
    return DrainEncoder(*stream_) && ok;
}

bool DeviceTrack::Encode(const RecordingClock& clock, int64_t elapsedTicks) {
    const AVCodecContext* c = stream_->codec.get();
    const bool stopped = clock.Stopped();
    // While recording, 0.1 s at 48000 Hz allows 4800 samples: four frames of 1024 go out and the
    // other 704 wait for a later call.
    const uint64_t limit =
        stopped ? StopPosition(clock)
                : uint64_t(std::max<int64_t>(0, elapsedTicks)) * uint64_t(c->sample_rate) /
                      uint64_t(clock.Frequency());
    bool ok = true;
    while (sent_ < limit) {
        const int samples = int(std::min<uint64_t>(uint64_t(frameSize_), limit - sent_));
        // Only whole frames while recording; the last one at the stop may be short.
        if (samples < frameSize_ && !stopped)
            break;
        // The device has not delivered enough yet. A later call picks the samples up, or Finish
        // fills the gap with silence.
        if (av_audio_fifo_size(fifo_) < samples)
            break;
        ok = SendFrame(samples) && ok;
    }
    return ok;
}

bool DeviceTrack::Finish(const RecordingClock& clock) {
    bool ok = true;
    if (clock.Started()) {
        // What the resampler still holds belongs before the stop too.
        if (converted_->buf[0]) {
            // Null input makes the resampler give out its tail. Without a buffer in converted_
            // nothing was ever appended, so there is no tail to fetch.
            const int n = swr_convert(resampler_, converted_->data, converted_->nb_samples,
                                      nullptr, 0);
            if (n > 0)
                av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_->data), n);
        }
        const uint64_t end = StopPosition(clock);
        // Unlike Encode, does not wait for the FIFO to hold enough, because SendFrame pads what is
        // missing. Samples beyond the stop position stay in the FIFO and are dropped with it.
        while (sent_ < end) {
            const int samples = int(std::min<uint64_t>(uint64_t(frameSize_), end - sent_));
            ok = SendFrame(samples) && ok;
        }
    }
    // A null frame tells the encoder to give out what it holds back; it takes no more frames after
    // that. This happens even if the clock never started.
    avcodec_send_frame(stream_->codec.get(), nullptr);
    return DrainEncoder(*stream_) && ok;
}

}  // namespace orvane
