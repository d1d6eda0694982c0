/*
 * Generates numbered pictures in step with the recording clock and encodes them as H.264. The
 * capture side draws nothing: it queues the clock time of each due picture and wakes the encode
 * side, which paints one reused frame per time, stamps it and sends it to the encoder. The locked
 * queue and the wake event are what join the two sides. Setup opens the encoder and allocates the
 * frame before the job receives both, and at the end the encoder is flushed before the stream is
 * finished at the stop time.
 */
#include "engine/sources/test_pattern_video.h"

#include <array>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "engine/capture.h"
#include "engine/encoding/encoder_drain.h"
#include "engine/spin_lock.h"
#include "engine/encoding/video_encoder.h"

namespace orvane {

namespace {

// Capture times waiting for the encode thread. The encoder keeps up easily at the sizes this
// source is used with; should it fall behind, the oldest slot is dropped, never a new one.
class PendingTicks {
  public:
    // A ring in which first_ is the oldest entry. When full with first_ = 5, dropping the oldest
    // makes first_ 6 and count_ 63, so the new time goes to (6 + 63) % 64 = 5, the place just
    // freed.
    void Add(int64_t ticks) {
        lock_.Lock();
        if (count_ == slots_.size()) {
            first_ = (first_ + 1) % slots_.size();
            --count_;
        }
        slots_[(first_ + count_) % slots_.size()] = ticks;
        ++count_;
        lock_.Unlock();
    }
    // Moves everything pending into `out`; returns how many.
    size_t TakeAll(std::array<int64_t, 64>& out) {
        lock_.Lock();
        size_t n = count_;
        // Copied oldest first, so that the encode side sees rising times. `out` has as many places
        // as the ring, so everything fits.
        for (size_t i = 0; i < n; ++i)
            out[i] = slots_[(first_ + i) % slots_.size()];
        first_ = count_ = 0;
        lock_.Unlock();
        return n;
    }

  private:
    SpinLock lock_;
    std::array<int64_t, 64> slots_{};
    size_t first_ = 0;
    size_t count_ = 0;
};

class TestPatternVideo final : public StreamSource {
  public:
    TestPatternVideo(int fps, FramePtr frame) : fps_(fps), frame_(std::move(frame)) {}

    void RunCapture(CaptureStream& s) override {
        CCapture& job = *s.owner;
        if (!job.WaitAtStartGate(s))
            return;
        const int64_t frequency = job.Clock().Frequency();
        int64_t nextSlot = 0;  // the picture number due next
        while (job.CaptureRunning()) {
            const int64_t now = job.ElapsedTicks();
            const int64_t due = SlotTicks(nextSlot, frequency);
            if (now >= due) {
                pending_.Add(now);
                s.wakeEvent->Set();
                // Counts from the actual time, not from the last slot, so a late wake skips
                // pictures instead of sending a burst. At 20 fps and 1000 ticks a second, waking
                // at 260 makes slot 6 the next, due at 300.
                nextSlot = now * fps_ / frequency + 1;
            }
            // While paused the clock stands still; waking once a picture period is enough.
            int64_t wait = SlotTicks(nextSlot, frequency) - now;
            if (wait <= 0 || job.Clock().Paused())
                wait = frequency / fps_;
            // Ticks become 100 ns units; the extra one makes up for the truncated division, which
            // could end the wait just before the slot.
            job.PacedWait(wait * 10'000'000 / frequency + 1);
        }
    }

    void RunEncode(CaptureStream& s) override {
        CCapture& job = *s.owner;
        std::array<int64_t, 64> ticks{};
        for (;;) {
            WaitOne(*s.wakeEvent, kInfinite);
            size_t n = pending_.TakeAll(ticks);
            if (n == 0) {
                // An empty queue ends the loop only once encoding is no longer running, so times
                // still queued at the stop are encoded first.
                if (job.EncodeRunning())
                    continue;
                break;
            }
            for (size_t i = 0; i < n; ++i)
                Encode(s, ticks[i]);
        }
        // A null frame tells libavcodec that the input has ended; the encoder then releases the
        // pictures it was still holding, and the drain below collects them.
        avcodec_send_frame(s.codec.get(), nullptr);
        drain_.Drain(s, false);
        const AVRational tb = s.stream->time_base;
        drain_.Finish(s, job.Clock().TicksToUnits(job.Clock().StopTicks(), tb.num, tb.den));
    }

  private:
    // Rounds up, so that the division in Encode gives the same slot back. With 1000 ticks a second
    // and 30 fps, slot 1 is due at 34: 34 * 30 / 1000 is 1, while tick 33 would still give 0.
    int64_t SlotTicks(int64_t slot, int64_t frequency) const {
        return (slot * frequency + fps_ - 1) / fps_;
    }

    void Encode(CaptureStream& s, int64_t ticks) {
        const RecordingClock& clock = s.owner->Clock();
        // Pictures taken after the stop are not part of the recording.
        if (clock.Stopped() && ticks > clock.StopTicks())
            return;
        // The encoder may still hold a reference to the buffers of the last picture sent, so they
        // must not be painted over before this call succeeds. On failure this picture is left out.
        if (!PrepareForOverwrite(frame_.get()))
            return;
        const int64_t number = ticks * fps_ / clock.Frequency();
        Paint(number);
        const AVRational tb = s.stream->time_base;
        const int64_t pts = clock.TicksToUnits(ticks, tb.num, tb.den);
        // Timestamps must rise strictly for the encoder. Starting from -1 lets a first picture at
        // 0 through.
        if (pts <= lastPts_)
            return;  // two captures in one unit of the time base
        lastPts_ = pts;
        frame_->pts = pts;
        avcodec_send_frame(s.codec.get(), frame_.get());
        drain_.Drain(s, true);
    }

    // Grey background, a white bar that moves 8 pixels a picture, the number code on top.
    void Paint(int64_t number) {
        AVFrame* f = frame_.get();
        const int w = f->width, h = f->height;
        for (int y = 0; y < h; ++y)
            std::memset(f->data[0] + y * f->linesize[0], 96, w);
        for (int y = 0; y < h / 2; ++y) {
            std::memset(f->data[1] + y * f->linesize[1], 128, w / 2);
            std::memset(f->data[2] + y * f->linesize[2], 128, w / 2);
        }
        // The 16-pixel bar stays inside the row: at width 640 its position runs modulo 624, so
        // picture 78 is back at 0. It starts below row 32, clear of the number code.
        const int barX = int((number * 8) % (w - 16));
        for (int y = kCodeBlock * 2; y < h; ++y)
            std::memset(f->data[0] + y * f->linesize[0] + barX, 235, 16);
        for (int bit = 0; bit < kCodeBits; ++bit) {
            // Block 0 holds bit 15, so number 5 whitens blocks 13 and 15. Only the low 16 bits are
            // shown; the code repeats after 65536 pictures.
            const bool one = (number >> (kCodeBits - 1 - bit)) & 1;
            for (int y = 0; y < kCodeBlock; ++y) {
                std::memset(f->data[0] + y * f->linesize[0] + bit * kCodeBlock, one ? 235 : 16,
                            kCodeBlock);
            }
        }
    }

    const int fps_;
    FramePtr frame_;
    PendingTicks pending_;
    HeldPacketDrain drain_;
    int64_t lastPts_ = -1;
};

}  // namespace

bool AddTestPatternVideoStream(CCapture& job, const TestPatternOptions& options,
                               std::string* error) {
    // Returns false so that each failure is a single return statement; `error` may be null.
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return fail("the H.264 encoder libx264 is not available");
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return fail("out of memory");
    AVCodecContext* c = context.get();
    // 4:2:0 chroma planes have half the width and height, so odd sizes are rounded down: 641
    // becomes 640.
    c->width = options.width & ~1;
    c->height = options.height & ~1;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = kVideoTimeBase;
    c->framerate = AVRational{options.fps, 1};
    c->gop_size = options.fps * 10;
    // Without B-frames packets leave the encoder in presentation order, so each packet's
    // duration can reach to the next one.
    c->max_b_frames = 0;
    // Such containers keep the codec headers once in the file header instead of in the stream. The
    // flag must be set before the encoder is opened.
    if (job.FormatContext()->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    av_opt_set_int(c->priv_data, "crf", options.crf, 0);
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0)
        return fail("cannot open libx264: " + AvErrorText(rc));

    FramePtr frame(av_frame_alloc());
    if (!frame)
        return fail("out of memory");
    // av_frame_get_buffer sizes the planes from these three fields, so they are set first.
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return fail("out of memory");

    auto source = std::make_unique<TestPatternVideo>(options.fps, std::move(frame));
    if (!job.AddStream(std::move(context), std::move(source), kVideoTimeBase)) {
        return fail(job.LastError());
    }
    return true;
}

}  // namespace orvane
