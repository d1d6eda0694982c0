// CCamera's recording side. The camera pushes pictures (they are not pulled at a fixed rate),
// so each one is converted for the encoder on the streaming thread and held back; it goes to
// the encode thread when the next one arrives, which fixes its time stamp, or at the stop.
//
// Time stamps, in clock ticks: the first picture takes the recording clock. A later one that
// arrives after the held one's stamp is stamped at least one nominal frame interval after it;
// one that arrives at or before that stamp replaces the held picture and keeps its stamp. So
// a camera faster than its rate loses its surplus, a slow or stalled one makes larger steps,
// and no picture is ever repeated.
#include <algorithm>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "camera/camera.h"
#include "engine/capture.h"
#include "engine/encoding/hw_frames.h"

namespace orvane {

bool CCamera::HasRecording() {
    std::lock_guard<SpinLock> guard(recordLock_);
    return recordJob_ != nullptr;
}

void CCamera::DetachRecording() {
    std::lock_guard<SpinLock> guard(recordLock_);
    sws_freeContext(encodeConverter_);
    encodeConverter_ = nullptr;
    encodeSourceWidth_ = encodeSourceHeight_ = 0;
    recordStream_ = nullptr;
    recordJob_ = nullptr;
}

void CCamera::AppendPending(AVFrame* frame) {
    frame->opaque = nullptr;
    *pendingTail_ = frame;
    pendingTail_ = reinterpret_cast<AVFrame**>(&frame->opaque);
}

void CCamera::HandOffToRecording() {
    std::lock_guard<SpinLock> guard(recordLock_);
    if (!attached_.load(std::memory_order_acquire) || !recordJob_ || !recordStream_)
        return;
    const RecordingClock& clock = recordJob_->Clock();
    // No picture is taken while paused; `Paused` is read before the clock.
    if (clock.Paused())
        return;
    const int64_t t = clock.ElapsedTicks();
    // Pictures taken after the stop are not part of the recording.
    if (clock.Stopped() && t > clock.StopTicks())
        return;

    FramePtr frame(av_frame_alloc());
    if (!frame)
        return;
    frame->format = encodeFormat_;
    frame->width = encodeWidth_;
    frame->height = encodeHeight_;
    if (av_frame_get_buffer(frame.get(), 0) < 0 || !FillEncodeFrame(*frame))
        return;

    if (!heldFrame_) {
        frame->pts = t;
        heldFrame_ = frame.release();
    } else if (heldFrame_->pts < t) {
        frame->pts = std::max(heldFrame_->pts + frameTicks_, t);
        pendingLock_.Lock();
        AppendPending(heldFrame_);
        heldFrame_ = frame.release();
        pendingLock_.Unlock();
        recordStream_->wakeEvent->Set();
    } else {
        frame->pts = heldFrame_->pts;
        av_frame_free(&heldFrame_);
        heldFrame_ = frame.release();
    }
}

void CCamera::StopRecordingForLoss() {
    const std::string why =
        "the camera '" + (device_ ? device_->Name() : std::string()) + "' went away";
    // Under the lock: the job cannot be detached and destroyed meanwhile.
    std::lock_guard<SpinLock> guard(recordLock_);
    if (attached_.load(std::memory_order_acquire) && recordJob_)
        recordJob_->StopBySource(CCapture::StopCause::CameraLost, why);
}

bool CCamera::FillEncodeFrame(AVFrame& frame) {
    const uint8_t* const source[1] = {frameBuffer_.data()};
    const int sourceStride[1] = {width_ * 4};
    if (IsBgr32(encodeFormat_) && encodeWidth_ == width_ && encodeHeight_ == height_) {
        av_image_copy_plane(frame.data[0], frame.linesize[0], source[0], sourceStride[0],
                            width_ * 4, height_);
        return true;
    }
    if (!encodeConverter_ || encodeSourceWidth_ != width_ || encodeSourceHeight_ != height_) {
        sws_freeContext(encodeConverter_);
        encodeConverter_ =
            sws_getContext(width_, height_, AV_PIX_FMT_BGRA, encodeWidth_, encodeHeight_,
                           encodeFormat_, SWS_BICUBIC, nullptr, nullptr, nullptr);
        encodeSourceWidth_ = width_;
        encodeSourceHeight_ = height_;
        if (!encodeConverter_)
            return false;
    }
    sws_scale(encodeConverter_, source, sourceStride, 0, height_, frame.data, frame.linesize);
    return true;
}

void CCamera::RunRecordingCapture(CaptureStream& s) {
    CCapture& job = *s.owner;
    {
        // Attach targets: the streaming thread uses them only once `attached_` is set.
        std::lock_guard<SpinLock> guard(recordLock_);
        recordStream_ = &s;
        recordJob_ = &job;
        encodeWidth_ = s.codec->width;
        encodeHeight_ = s.codec->height;
        encodeFormat_ = MemoryFormatOf(s.codec.get());
        const AVRational rate = s.codec->framerate;
        frameTicks_ = job.Clock().Frequency() * rate.den / rate.num;
    }
    if (!job.WaitAtStartGate(s))
        return;
    bool gone = false;
    {
        // Under the lock, so that a loss the streaming thread reports meanwhile is seen
        // either there (attached) or here (gone).
        std::lock_guard<SpinLock> guard(recordLock_);
        attached_.store(true, std::memory_order_release);
        gone = DeviceGone();
    }
    if (gone)
        StopRecordingForLoss();
    while (job.CaptureRunning())
        job.PacedWait(kInfinite);
    attached_.store(false, std::memory_order_release);
    {
        std::lock_guard<SpinLock> record(recordLock_);
        std::lock_guard<SpinLock> pending(pendingLock_);
        if (heldFrame_) {
            AppendPending(heldFrame_);
            heldFrame_ = nullptr;
        }
    }
    s.wakeEvent->Set();
}

void CCamera::RunRecordingEncode(CaptureStream& s) {
    CCapture& job = *s.owner;
    const RecordingClock& clock = job.Clock();
    int64_t lastPts = 0;
    bool anyPts = false;
    for (;;) {
        WaitOne(*s.wakeEvent, kInfinite);
        pendingLock_.Lock();
        AVFrame* chain = pendingHead_;
        pendingHead_ = nullptr;
        pendingTail_ = &pendingHead_;
        pendingLock_.Unlock();
        if (!chain) {
            if (job.EncodeRunning())
                continue;
            break;
        }
        // Read after the start gate opened: the muxer may have refined it in the header.
        const AVRational tb = s.stream->time_base;
        while (AVFrame* frame = chain) {
            chain = static_cast<AVFrame*>(frame->opaque);
            frame->opaque = nullptr;
            // Stamps a frame interval apart can round to one unit in a coarse time base; the
            // encoder and the muxer refuse a repeated one.
            int64_t pts = clock.TicksToUnits(frame->pts, tb.num, tb.den);
            if (anyPts && pts <= lastPts)
                pts = lastPts + 1;
            lastPts = pts;
            anyPts = true;
            frame->pts = pts;
            SendPicture(s.codec.get(), frame);
            heldPacket_.Drain(s, true);
            av_frame_free(&frame);
        }
    }
    avcodec_send_frame(s.codec.get(), nullptr);
    heldPacket_.Drain(s, false);
    const AVRational tb = s.stream->time_base;
    heldPacket_.Finish(s, clock.TicksToUnits(clock.StopTicks(), tb.num, tb.den));
}

}  // namespace orvane
