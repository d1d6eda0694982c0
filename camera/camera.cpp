// CCamera: finding and binding the device, the bring-up steps, closing and references.
#include "camera/camera.h"

#include <algorithm>
#include <cctype>

#include "platform/camera_device_list.h"

namespace orvane {

namespace {

// A mode whose device names no frame interval is taken to run at the usual camera rate.
constexpr int kFpsWhenUnknown = 30;

// Device names are UTF-8; letters outside ASCII compare as they are.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsBgr32(int format) {
    return format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_BGR0;
}

}  // namespace

CCamera* CCamera::Create(std::string_view name, std::string_view node) {
    CCamera* camera = new CCamera();
    bool ready = false;
    for (const CameraDeviceInfo& info : ListCameraDevices()) {
        if (!SameNameIgnoringCase(info.name, name) || (!node.empty() && info.node != node))
            continue;
        camera->device_ = OpenCameraDevice(info, nullptr);
        ready = camera->device_ && camera->PrepareFilters();
        break;
    }
    if (!ready) {
        camera->Close(true);
        camera->Release();
        return nullptr;
    }
    return camera;
}

CCamera::~CCamera() {
    Close(true);
    // A recording that never reached its end leaves its pictures here.
    av_frame_free(&heldFrame_);
    while (AVFrame* frame = pendingHead_) {
        pendingHead_ = static_cast<AVFrame*>(frame->opaque);
        av_frame_free(&frame);
    }
}

void CCamera::Release() {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool CCamera::PrepareFilters() {
    graphBuilt_ = false;
    return device_ && device_->Probe();
}

bool CCamera::BuildGraph() {
    graphBuilt_ = device_ && device_->Probe();
    return graphBuilt_;
}

int32_t CCamera::Start() {
    if (!device_ || !graphBuilt_)
        return kCameraFailed;
    // A second Start without a Close in between must not leak the first one's objects.
    device_->StopStreaming();
    FreeDecoding();

    CameraFormat format;
    const int32_t rc = device_->CurrentFormat(&format);
    if (rc != kCameraOk)
        return rc;
    if ((format.fourcc != kFourCcYuyv && format.fourcc != kFourCcMjpg) || format.width <= 0 ||
        format.height <= 0) {
        return kCameraFailed;
    }
    connected_ = format;
    fps_ = format.interval100ns > 0
               ? std::max(1, int(10'000'000.0 / double(format.interval100ns) + 0.5))
               : kFpsWhenUnknown;
    width_ = format.width;
    height_ = format.height;

    if (format.fourcc == kFourCcMjpg) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        if (!codec)
            return kCameraFailed;
        decoder_.reset(avcodec_alloc_context3(codec));
        if (!decoder_)
            return kCameraFailed;
        // A decoder that can hand out BGRA saves the conversion.
        for (const AVPixelFormat* f = codec->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f) {
            if (IsBgr32(*f)) {
                decoder_->pix_fmt = *f;
                break;
            }
        }
        if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) {
            decoder_.reset();
            return kCameraFailed;
        }
        decodedFrame_.reset(av_frame_alloc());
        packet_ = av_packet_alloc();
        if (!decodedFrame_ || !packet_)
            return kCameraFailed;
        // The converter and the picture come with the first decoded picture.
    } else {
        if (connected_.bytesPerLine < width_ * 2)
            connected_.bytesPerLine = (width_ + 1) / 2 * 4;
        converter_ = sws_getContext(width_, height_, AV_PIX_FMT_YUYV422, width_, height_,
                                    AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
        converterSource_ = AV_PIX_FMT_YUYV422;
        if (!converter_)
            return kCameraFailed;
        frameBuffer_.assign(size_t(width_) * height_ * 4, 0);
    }
    deviceGone_.store(false, std::memory_order_release);
    return device_->StartStreaming(*this);
}

void CCamera::Close(bool full) {
    if (device_)
        device_->StopStreaming();
    graphBuilt_ = false;
    if (full)
        device_.reset();
    FreeDecoding();
    if (!full)
        return;
    listenersLock_.Lock();
    while (FrameListener* listener = listeners_.PopFront())
        delete listener;
    listenersLock_.Unlock();
    DetachRecording();
}

void CCamera::FreeDecoding() {
    decoder_.reset();
    av_packet_free(&packet_);
    decodedFrame_.reset();
    sws_freeContext(converter_);
    converter_ = nullptr;
    converterSource_ = AV_PIX_FMT_NONE;
    frameBuffer_.clear();
    frameBuffer_.shrink_to_fit();
}

void CCamera::AddListener(FrameListener* listener) {
    listenersLock_.Lock();
    listeners_.PushBack(listener);
    listenersLock_.Unlock();
}

}  // namespace orvane
