/*
 * Generates a sine tone whose length follows the recording clock and feeds it to a libavcodec
 * audio encoder. The capture side publishes the elapsed time in an atomic and sets the wake event;
 * the encode side turns that time into a sample count and makes frames until it has caught up. The
 * count of samples produced drives both the sine's phase and the timestamps, so they cannot drift
 * apart. Setup picks a sample format that the encoder takes and the tone can write, then hands
 * encoder and source to the job.
 */
#include "engine/sources/tone_audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "engine/capture.h"
#include "engine/encoding/encoder_drain.h"

namespace orvane {

namespace {

constexpr int64_t kPacing100ns = 20 * 10'000;  // the capture side looks at the clock every 20 ms

class ToneAudio final : public StreamSource {
  public:
    ToneAudio(int frequencyHz, FramePtr frame)
        : frequencyHz_(frequencyHz), frame_(std::move(frame)) {}

    // The capture side only tells the encode side how far the recording clock has come; the
    // tone itself is computed there, sample by sample.
    void RunCapture(CaptureStream& s) override {
        CCapture& job = *s.owner;
        if (!job.WaitAtStartGate(s))
            return;
        while (job.CaptureRunning()) {
            // Stored before the event is set, so that the woken side finds a fresh time. Only the
            // newest value matters: wakes that merge lose nothing, because the encode side catches
            // up to the total.
            clockTicks_.store(job.ElapsedTicks(), std::memory_order_relaxed);
            s.wakeEvent->Set();
            job.PacedWait(kPacing100ns);
        }
    }

    void RunEncode(CaptureStream& s) override {
        CCapture& job = *s.owner;
        const RecordingClock& clock = job.Clock();
        const int rate = s.codec->sample_rate;
        while (job.EncodeRunning()) {
            WaitOne(*s.wakeEvent, kInfinite);
            // The total number of samples due by now: half a second at 48000 Hz is 24000. With
            // frames of 1024, 23 of them (23552 samples) are made and the rest waits for a later
            // wake.
            int64_t target = clockTicks_.load(std::memory_order_relaxed) * rate / clock.Frequency();
            // The published time may lie beyond the stop, and sound past it is not wanted.
            if (clock.Stopped())
                target = std::min(target, clock.StopTicks() * rate / clock.Frequency());
            // Only whole encoder frames while recording.
            while (produced_ + frame_->nb_samples <= target)
                EncodeFrame(s);
        }
        // Sound ends at the stop time: the frame that contains it is the last one.
        if (clock.Started()) {
            // Continuing that example, a stop at 24000 samples needs one more frame, which ends at
            // 24576. A clock that never started has no stop time to fill up to, so no sound is
            // made.
            const int64_t end = clock.StopTicks() * rate / clock.Frequency();
            while (produced_ < end)
                EncodeFrame(s);
        }
        // The null frame ends the input, so that the encoder gives out the packets it still holds.
        avcodec_send_frame(s.codec.get(), nullptr);
        DrainEncoder(s);
    }

  private:
    void EncodeFrame(CaptureStream& s) {
        // The encoder may still refer to the samples of the frame sent before, so the shared frame
        // is made ready before it is filled again.
        if (!PrepareForOverwrite(frame_.get()))
            return;
        const int rate = s.codec->sample_rate;
        const int channels = frame_->ch_layout.nb_channels;
        for (int i = 0; i < frame_->nb_samples; ++i) {
            // Time is counted from the start of the recording, not of the frame, so the sine runs
            // on without a jump at frame borders.
            const double t = double(produced_ + i) / rate;
            const double v = 0.5 * std::sin(2 * std::numbers::pi * frequencyHz_ * t);
            for (int ch = 0; ch < channels; ++ch)
                Store(i, ch, channels, v);
        }
        // The encoder's time base is one sample, so the count of samples already sent is the
        // timestamp.
        frame_->pts = produced_;
        produced_ += frame_->nb_samples;
        avcodec_send_frame(s.codec.get(), frame_.get());
        DrainEncoder(s);
    }

    // Planar formats have one buffer per channel; the others interleave channels in the first, so
    // sample 3 of channel 1 in stereo is at index 3 * 2 + 1 = 7. The tone lies within ±0.5, so
    // scaling cannot overflow the integer formats.
    void Store(int i, int ch, int channels, double v) {
        AVFrame* f = frame_.get();
        switch (f->format) {
            case AV_SAMPLE_FMT_FLTP:
                reinterpret_cast<float*>(f->data[ch])[i] = float(v);
                break;
            case AV_SAMPLE_FMT_FLT:
                reinterpret_cast<float*>(f->data[0])[i * channels + ch] = float(v);
                break;
            case AV_SAMPLE_FMT_S16P:
                reinterpret_cast<int16_t*>(f->data[ch])[i] = int16_t(v * 32767);
                break;
            case AV_SAMPLE_FMT_S16:
                reinterpret_cast<int16_t*>(f->data[0])[i * channels + ch] = int16_t(v * 32767);
                break;
            case AV_SAMPLE_FMT_S32P:
                reinterpret_cast<int32_t*>(f->data[ch])[i] = int32_t(v * 2147483647.0);
                break;
            default:
                break;
        }
    }

    const int frequencyHz_;
    FramePtr frame_;
    std::atomic<int64_t> clockTicks_{0};
    int64_t produced_ = 0;  // samples handed to the encoder
};

// Must list the same formats as the switch in Store: one accepted here but missing there would
// leave the samples unwritten.
bool Supported(AVSampleFormat format) {
    return format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_FLT ||
           format == AV_SAMPLE_FMT_S16P || format == AV_SAMPLE_FMT_S16 ||
           format == AV_SAMPLE_FMT_S32P;
}

}  // namespace

bool AddToneAudioStream(CCapture& job, const ToneOptions& options, std::string* error) {
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    const AVCodec* codec = avcodec_find_encoder_by_name(options.encoder.c_str());
    if (!codec)
        return fail("the audio encoder " + options.encoder + " is not available");
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return fail("out of memory");
    AVCodecContext* c = context.get();
    c->sample_fmt = AV_SAMPLE_FMT_NONE;
    // Takes the first usable format in the encoder's own list. A missing list, or one without a
    // match, leaves AV_SAMPLE_FMT_NONE, which is refused below.
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (Supported(*f)) {
            c->sample_fmt = *f;
            break;
        }
    }
    if (c->sample_fmt == AV_SAMPLE_FMT_NONE)
        return fail(options.encoder + " takes no sample format the tone can give");
    c->sample_rate = options.sampleRate;
    av_channel_layout_default(&c->ch_layout, 2);
    c->bit_rate = options.bitRate;
    c->time_base = AVRational{1, options.sampleRate};
    if (job.FormatContext()->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0)
        return fail("cannot open " + options.encoder + ": " + AvErrorText(rc));

    FramePtr frame(av_frame_alloc());
    if (!frame)
        return fail("out of memory");
    frame->format = c->sample_fmt;
    frame->sample_rate = c->sample_rate;
    // The frame size is known only once the encoder is open. It is 0 for encoders that take frames
    // of any length, such as PCM; 1024 samples are used then.
    frame->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return fail("out of memory");

    auto source = std::make_unique<ToneAudio>(options.frequencyHz, std::move(frame));
    // The encoder context and the source pass to the job here, so `c` must not be relied on
    // afterwards.
    if (!job.AddStream(std::move(context), std::move(source), AVRational{1, options.sampleRate})) {
        return fail(job.LastError());
    }
    return true;
}

}  // namespace orvane
