// The encode side of CDisplay: one output picture per screen frame, or per cursor patch when
// the cursor is recorded, converted to the encoder's format and stamped from the recording
// clock in the stream's time base. The encoder's picture is kept between pictures, so a
// screen that barely changed costs only the conversion of what did.
#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "engine/capture.h"
#include "engine/encoding/hw_frames.h"
#include "engine/encoding/letterbox.h"
#include "engine/encoding/screen_convert.h"
#include "engine/encoding/video_encoder.h"
#include "engine/sources/display.h"
#include "engine/sources/pixel_ops.h"

namespace orvane {

bool CDisplay::PrepareEncoder(const AVCodecContext* codec,
                              std::unique_ptr<PictureEncoder> encoder) {
    encoder_ = std::move(encoder);
    picture_.reset(av_frame_alloc());
    if (!picture_)
        return false;
    picture_->format = MemoryFormatOf(codec);
    picture_->width = codec->width;
    picture_->height = codec->height;
    pictureValid_ = false;
    changed_.Reset(codec->width, codec->height);
    return av_frame_get_buffer(picture_.get(), 0) >= 0;
}

void CDisplay::RunEncode(CaptureStream& s) {
    CCapture& job = *s.owner;
    IntrusiveList<ScreenFrame> taken;
    for (;;) {
        WaitOne(*s.wakeEvent, kInfinite);
        readyLock_.Lock();
        taken.SpliceBack(readyList_);
        readyLock_.Unlock();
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
    const AVRational tb = s.stream->time_base;
    const int64_t end =
        encoder_->EndStream(job.Clock().TicksToUnits(job.Clock().StopTicks(), tb.num, tb.den));
    drain_.Drain(s, false, encoder_.get());
    drain_.Finish(s, end);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    // The encoder's pictures are most of the recording's memory; the stop's copy into a
    // standard file comes next and needs none of it.
    encoder_.reset();
    picture_.reset();
}

bool CDisplay::SetUpConversion(const AVCodecContext* codec, const ScreenFrame& frame) {
    const AVPixelFormat format = MemoryFormatOf(codec);
    Conversion wanted = Conversion::Scale;
    if (frame.rows == RowOrder::TopDown && CanConvertByRects(*picture_, frame.width, frame.height))
        wanted = Conversion::ByRects;
    else if (IsBgr32(format) && codec->width == frame.width && codec->height == frame.height)
        wanted = Conversion::Copy;
    const bool sameSource =
        pictureSourceWidth_ == frame.width && pictureSourceHeight_ == frame.height;
    if (wanted != conversion_ || !sameSource)
        pictureValid_ = false;
    conversion_ = wanted;
    pictureSourceWidth_ = frame.width;
    pictureSourceHeight_ = frame.height;
    if (wanted != Conversion::Scale) {
        sws_freeContext(scaler_);
        scaler_ = nullptr;
        return true;
    }
    if (scaler_ && sameSource)
        return true;
    sws_freeContext(scaler_);
    const AVPixelFormat source = IsBgr32(format) ? format : AV_PIX_FMT_BGRA;
    // A screen whose size changed during the recording keeps its shape: stretched to the
    // recording's size it would be a plainly wrong picture.
    scaledRect_ = FitKeepingAspect(frame.width, frame.height, codec->width, codec->height);
    scaler_ = sws_getContext(frame.width, frame.height, source, scaledRect_.width,
                             scaledRect_.height, format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    return scaler_ != nullptr;
}

void CDisplay::MarkDirty(const ScreenFrame& frame, const ScreenRect& rect) {
    const ScreenRect inside = IntersectRect(rect, {0, 0, frame.width, frame.height});
    if (!inside.Empty())
        dirty_.push_back(inside);
}

bool CDisplay::EncodeFrame(CaptureStream& s, ScreenFrame& frame) {
    if (!SetUpConversion(s.codec.get(), frame))
        return false;
    const int stride = frame.width * 4;
    if (frame.rows == RowOrder::BottomUp) {
        sourceData_ = frame.pixels.data() + size_t(frame.height - 1) * stride;
        sourceStride_ = -stride;
    } else {
        sourceData_ = frame.pixels.data();
        sourceStride_ = stride;
    }
    // What the encoder's picture shows that this frame does not: the frame's own changes and
    // the cursor drawn into the picture for the previous one.
    MarkDirty(frame, frame.changed);
    MarkDirty(frame, pictureCursor_);
    if (frame.patches.Empty())
        return Emit(s, frame, frame.ticks, {});

    const int frameMode = frame.rows == RowOrder::BottomUp ? 1 : 0;
    uint8_t* pixels = frame.pixels.data();
    bool saved = false;
    ScreenRect savedRect;
    for (CursorPatch* p = frame.patches.First(); p; p = frame.patches.Next(p)) {
        if (saved) {
            CopyRect(background_.data(), savedRect.width, savedRect.height, 0, 0, pixels,
                     frame.width, frame.height, savedRect.x, savedRect.y, savedRect.width,
                     savedRect.height, frameMode * kDestinationBottomUp);
            MarkDirty(frame, savedRect);
            saved = false;
        }
        const ScreenRect patchRect{p->x, p->y, p->width, p->height};
        const bool last = frame.patches.Next(p) == nullptr;
        if (p->visible && !last) {
            // Keep what the cursor covers, to take it away before the next patch is drawn.
            const size_t bytes = size_t(p->width) * p->height * 4;
            if (background_.size() < bytes)
                background_.resize(bytes);
            CopyRect(pixels, frame.width, frame.height, p->x, p->y, background_.data(), p->width,
                     p->height, 0, 0, p->width, p->height, frameMode * kSourceBottomUp);
            saved = true;
            savedRect = patchRect;
        }
        if (p->visible) {
            const int mode = (p->rows == RowOrder::BottomUp ? kSourceBottomUp : 0) |
                             frameMode * kDestinationBottomUp;
            CopyRect(p->pixels.data(), p->width, p->height, 0, 0, pixels, frame.width, frame.height,
                     p->x, p->y, p->width, p->height, mode);
            MarkDirty(frame, patchRect);
        }
        if (!Emit(s, frame, p->ticks, p->visible ? patchRect : ScreenRect{}))
            break;
    }
    return true;
}

// Brings the encoder's picture up to the screen picture as it stands. False when no memory
// could be had for it; the picture is then converted whole next time.
bool CDisplay::UpdatePicture(const ScreenFrame& frame) {
    AVFrame* out = picture_.get();
    if (conversion_ != Conversion::ByRects) {
        if (!PrepareForOverwrite(out))
            return false;
        changed_.MarkAll();
        if (scaler_) {
            uint8_t* planes[4];
            if (scaledRect_.width != out->width || scaledRect_.height != out->height)
                FillBlack(*out);
            PlanesAt(*out, scaledRect_, planes);
            sws_scale(scaler_, &sourceData_, &sourceStride_, 0, frame.height, planes,
                      out->linesize);
        } else {
            av_image_copy_plane(out->data[0], out->linesize[0], sourceData_, sourceStride_,
                                frame.width * 4, frame.height);
        }
        return true;
    }
    // An encoder still holding the last picture gets it copied away, content and all.
    if (av_frame_make_writable(out) < 0)
        return false;
    if (!pictureValid_) {
        dirty_.assign(1, ScreenRect{0, 0, frame.width, frame.height});
        pictureValid_ = true;
    }
    for (const ScreenRect& r : dirty_) {
        ConvertRectToI420(sourceData_, sourceStride_, frame.width, frame.height, r, *out);
        changed_.Mark(r);
    }
    return true;
}

bool CDisplay::Emit(CaptureStream& s, const ScreenFrame& frame, int64_t ticks,
                    const ScreenRect& cursor) {
    const RecordingClock& clock = s.owner->Clock();
    // Pictures taken after the stop are not part of the recording.
    if (clock.Stopped() && ticks > clock.StopTicks()) {
        pictureValid_ = false;
        return false;
    }
    const bool updated = UpdatePicture(frame);
    dirty_.clear();
    pictureCursor_ = cursor;
    if (!updated) {
        pictureValid_ = false;
        changed_.MarkAll();
        return true;
    }
    const AVRational tb = s.stream->time_base;
    const int64_t pts = clock.TicksToUnits(ticks, tb.num, tb.den);
    // Two pictures within one unit of the time base: the later one would be refused.
    if (pts <= lastPts_)
        return true;
    lastPts_ = pts;
    AVFrame* out = picture_.get();
    out->pts = pts;
    encoder_->Send(out, &changed_);
    changed_.Clear();
    drain_.Drain(s, true, encoder_.get());
    stats_.picturesEncoded.fetch_add(1, std::memory_order_relaxed);
    return true;
}

}  // namespace orvane
