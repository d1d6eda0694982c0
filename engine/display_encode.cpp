// The encode side of CDisplay: one output picture per screen frame, or per cursor patch when
// the cursor is recorded, converted to the encoder's format and stamped from the recording
// clock in the stream's time base.
#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "engine/capture.h"
#include "engine/display.h"
#include "engine/pixel_ops.h"

namespace orvane {

namespace {

// The two formats share one byte layout and differ only in whether the fourth byte means alpha, so
// rows can be copied between them unchanged.
bool IsBgr32(AVPixelFormat f) {
    return f == AV_PIX_FMT_BGRA || f == AV_PIX_FMT_BGR0;
}

}  // namespace

// Allocates the ring of pictures that Emit fills, in the encoder's own format and size, so both
// must be set in the codec context before this call. Returns false when an allocation fails.
bool CDisplay::PrepareEncoder(const AVCodecContext* codec) {
    for (FramePtr& out : outFrames_) {
        out.reset(av_frame_alloc());
        if (!out)
            return false;
        out->format = codec->pix_fmt;
        out->width = codec->width;
        out->height = codec->height;
        if (av_frame_get_buffer(out.get(), 0) < 0)
            return false;
    }
    return true;
}

void CDisplay::RunEncode(CaptureStream& s) {
    CCapture& job = *s.owner;
    IntrusiveList<ScreenFrame> taken;
    for (;;) {
        WaitOne(*s.wakeEvent, kInfinite);
        readyLock_.Lock();
        // Moving the whole list at once keeps the lock short; conversion and encoding then run
        // without holding it.
        taken.SpliceBack(readyList_);
        readyLock_.Unlock();
        // The running flag is looked at only when nothing was taken, so frames already queued at
        // the stop are still encoded before the loop ends.
        if (taken.Empty()) {
            if (job.EncodeRunning())
                continue;
            break;
        }
        while (ScreenFrame* frame = taken.PopFront()) {
            EncodeFrame(s, *frame);
            RecycleFrame(frame);
        }
    }
    // A null frame puts the encoder into flushing, and the drain after it collects the packets it
    // was still holding back.
    avcodec_send_frame(s.codec.get(), nullptr);
    drain_.Drain(s, false);
    const AVRational tb = s.stream->time_base;
    drain_.Finish(s, job.Clock().TicksToUnits(job.Clock().StopTicks(), tb.num, tb.den));
    sws_freeContext(scaler_);
    scaler_ = nullptr;
}

bool CDisplay::SetUpConversion(const AVCodecContext* codec, const ScreenFrame& frame) {
    // With equal size and a 32-bit BGR encoder no scaler is needed. Emit takes a null scaler_ as
    // the sign to copy rows, so one left from an earlier frame size must be freed here.
    if (IsBgr32(codec->pix_fmt) && codec->width == frame.width && codec->height == frame.height) {
        sws_freeContext(scaler_);
        scaler_ = nullptr;
        return true;
    }
    // Only the source size is compared, since the encoder's side stays the same. After a failed
    // set-up scaler_ is null, so the next frame tries again.
    if (scaler_ && scalerSourceWidth_ == frame.width && scalerSourceHeight_ == frame.height)
        return true;
    sws_freeContext(scaler_);
    const AVPixelFormat source = IsBgr32(codec->pix_fmt) ? codec->pix_fmt : AV_PIX_FMT_BGRA;
    scaler_ = sws_getContext(frame.width, frame.height, source, codec->width, codec->height,
                             codec->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    scalerSourceWidth_ = frame.width;
    scalerSourceHeight_ = frame.height;
    return scaler_ != nullptr;
}

bool CDisplay::EncodeFrame(CaptureStream& s, ScreenFrame& frame) {
    if (!SetUpConversion(s.codec.get(), frame))
        return false;
    const int stride = frame.width * 4;
    // The top row is stored last here, so reading starts there and steps backwards. At 1920x1080
    // the stride is 7680 and the start lies 1079 * 7680 = 8286720 bytes in.
    if (frame.rows == RowOrder::BottomUp) {
        sourceData_ = frame.pixels.data() + size_t(frame.height - 1) * stride;
        sourceStride_ = -stride;
    } else {
        sourceData_ = frame.pixels.data();
        sourceStride_ = stride;
    }
    if (frame.patches.Empty())
        return Emit(s, frame, frame.ticks);

    const int frameMode = frame.rows == RowOrder::BottomUp ? 1 : 0;
    uint8_t* pixels = frame.pixels.data();
    bool saved = false;
    int savedX = 0, savedY = 0, savedW = 0, savedH = 0;
    for (CursorPatch* p = frame.patches.First(); p; p = frame.patches.Next(p)) {
        // The previous cursor has to go before the next background is saved, or the saved copy
        // would contain it.
        if (saved) {
            CopyRect(background_.data(), savedW, savedH, 0, 0, pixels, frame.width, frame.height,
                     savedX, savedY, savedW, savedH, frameMode * kDestinationBottomUp);
            saved = false;
        }
        // Nothing is drawn over the last patch in this frame, so its background need not be kept.
        const bool last = frame.patches.Next(p) == nullptr;
        if (p->visible && !last) {
            // Keep what the cursor covers, to take it away before the next patch is drawn.
            const size_t bytes = size_t(p->width) * p->height * 4;
            if (background_.size() < bytes)
                background_.resize(bytes);
            CopyRect(pixels, frame.width, frame.height, p->x, p->y, background_.data(), p->width,
                     p->height, 0, 0, p->width, p->height, frameMode * kSourceBottomUp);
            saved = true;
            savedX = p->x, savedY = p->y, savedW = p->width, savedH = p->height;
        }
        if (p->visible) {
            const int mode = (p->rows == RowOrder::BottomUp ? kSourceBottomUp : 0) |
                             frameMode * kDestinationBottomUp;
            CopyRect(p->pixels.data(), p->width, p->height, 0, 0, pixels, frame.width, frame.height,
                     p->x, p->y, p->width, p->height, mode);
        }
        // An invisible patch still yields a picture, without the cursor. Emit returns false only
        // for a time past the stop, which ends the frame's remaining patches.
        if (!Emit(s, frame, p->ticks))
            break;
    }
    return true;
}

bool CDisplay::Emit(CaptureStream& s, const ScreenFrame& frame, int64_t ticks) {
    const RecordingClock& clock = s.owner->Clock();
    // Pictures taken after the stop are not part of the recording.
    if (clock.Stopped() && ticks > clock.StopTicks())
        return false;
    AVFrame* out = outFrames_[ring_].get();
    if (!PrepareForOverwrite(out))
        return true;
    if (scaler_) {
        sws_scale(scaler_, &sourceData_, &sourceStride_, 0, frame.height, out->data, out->linesize);
    } else {
        // Row by row, because the encoder frame's rows may be padded beyond width * 4 and the
        // source stride may be negative.
        av_image_copy_plane(out->data[0], out->linesize[0], sourceData_, sourceStride_,
                            frame.width * 4, frame.height);
    }
    const AVRational tb = s.stream->time_base;
    const int64_t pts = clock.TicksToUnits(ticks, tb.num, tb.den);
    // Two pictures within one unit of the time base: the later one would be refused.
    if (pts <= lastPts_)
        return true;
    lastPts_ = pts;
    out->pts = pts;
    avcodec_send_frame(s.codec.get(), out);
    drain_.Drain(s, true);
    // The ring advances only after a picture was sent, because the encoder may still hold a
    // reference to it. A picture dropped for its time leaves its buffer to the next one.
    ring_ = (ring_ + 1) % kOutFrames;
    stats_.picturesEncoded.fetch_add(1, std::memory_order_relaxed);
    return true;
}

}  // namespace orvane
