// CCamera on the streaming thread: from a raw sample to the BGRA picture, mirrored if asked,
// and on to the recording and the listeners; and the device's going away.
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "camera/camera.h"

namespace orvane {

namespace {

bool IsBgr32(int format) {
    return format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_BGR0;
}

}  // namespace

void CCamera::OnSample(const uint8_t* data, size_t length) {
    if (!decoder_) {
        // A sample shorter than the mode says (a damaged transfer) would be read past its end.
        if (!converter_ || length < size_t(connected_.bytesPerLine) * height_)
            return;
        const uint8_t* const source[1] = {data};
        const int sourceStride[1] = {connected_.bytesPerLine};
        uint8_t* const target[1] = {frameBuffer_.data()};
        const int targetStride[1] = {width_ * 4};
        sws_scale(converter_, source, sourceStride, 0, height_, target, targetStride);
        DeliverFrame();
        return;
    }
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = int(length);
    const int rc = avcodec_send_packet(decoder_.get(), packet_);
    packet_->data = nullptr;
    packet_->size = 0;
    if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
        return;
    if (avcodec_receive_frame(decoder_.get(), decodedFrame_.get()) < 0)
        return;
    const bool stored = StoreDecoded(*decodedFrame_);
    av_frame_unref(decodedFrame_.get());
    if (stored)
        DeliverFrame();
}

void CCamera::OnStreamLost() {
    deviceGone_.store(true, std::memory_order_release);
    StopRecordingForLoss();
    listenersLock_.Lock();
    for (FrameListener* l = listeners_.First(); l; l = listeners_.Next(l)) {
        if (l->goneCallback)
            l->goneCallback(l->context);
    }
    listenersLock_.Unlock();
}

bool CCamera::StoreDecoded(const AVFrame& picture) {
    // A picture of another size than the mode's would not fit the picture buffer.
    if (picture.width != width_ || picture.height != height_)
        return false;
    if (frameBuffer_.empty())
        frameBuffer_.assign(size_t(width_) * height_ * 4, 0);
    if (IsBgr32(picture.format)) {
        av_image_copy_plane(frameBuffer_.data(), width_ * 4, picture.data[0], picture.linesize[0],
                            width_ * 4, height_);
        return true;
    }
    // Made from the first picture; a camera that changes its JPEG sampling midway gets a
    // converter for the new layout rather than one reading the wrong planes.
    if (!converter_ || converterSource_ != picture.format) {
        sws_freeContext(converter_);
        converterSource_ = AVPixelFormat(picture.format);
        converter_ = sws_getContext(width_, height_, converterSource_, width_, height_,
                                    AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!converter_)
            return false;
    }
    uint8_t* const target[1] = {frameBuffer_.data()};
    const int targetStride[1] = {width_ * 4};
    sws_scale(converter_, picture.data, picture.linesize, 0, height_, target, targetStride);
    return true;
}

void CCamera::DeliverFrame() {
    if (mirror_.load(std::memory_order_relaxed)) {
        for (int y = 0; y < height_; ++y) {
            uint8_t* row = frameBuffer_.data() + size_t(y) * width_ * 4;
            for (int i = 0, j = width_ - 1; i < j; ++i, --j) {
                uint8_t pixel[4];
                std::memcpy(pixel, row + 4 * i, 4);
                std::memcpy(row + 4 * i, row + 4 * j, 4);
                std::memcpy(row + 4 * j, pixel, 4);
            }
        }
    }
    HandOffToRecording();
    const CameraPictureSize size{width_, height_};
    listenersLock_.Lock();
    for (FrameListener* l = listeners_.First(); l; l = listeners_.Next(l)) {
        if (l->callback)
            l->callback(l->context, frameBuffer_.data(), size);
    }
    listenersLock_.Unlock();
    picturesDelivered_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace orvane
