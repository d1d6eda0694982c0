// CCamera: one open camera. It binds a device of the camera list by name, runs it in one of
// its YUYV or MJPEG modes, turns every sample into a BGRA picture (optionally mirrored) on the
// device's streaming thread, and hands that picture to an attached camera-mode recording and
// to its frame listeners. Reference-counted: the camera window and a recording share it.
//
// Threads and locks:
// - Create, PrepareFilters, BuildGraph, Start and Close run on one thread at a time (the
//   window's opening thread or the UI thread). Close stops the streaming thread before it
//   frees what that thread uses, so no sample is in flight while those change.
// - The streaming thread runs OnSample: conversion, mirror, the recording hand-off under
//   `recordLock_`, then the listeners under `listenersLock_`.
// - A recording attaches through the two thread bodies of its camera stream (see
//   camera_recording.cpp). Lock order: `recordLock_` before `pendingLock_`; the recording
//   clock's lock is taken as reader inside `recordLock_`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "camera/frame_listener.h"
#include "engine/encoding/encoder_drain.h"
#include "engine/ffmpeg_ptr.h"
#include "engine/intrusive_list.h"
#include "engine/spin_lock.h"
#include "platform/camera_device.h"

namespace orvane {

class CCapture;
struct CaptureStream;

class CCamera final : public CameraSampleSink {
  public:
    // Binds the first camera of the list whose name equals `name` ignoring case (later
    // cameras of the same name are never tried) and prepares it. Null when there is no such
    // camera or it cannot be bound. The caller holds the one reference.
    static CCamera* Create(std::string_view name, std::string_view node = {});

    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    void AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the camera (closing it fully) when the last reference goes.
    void Release();

    // The bring-up steps. PrepareFilters checks that the bound device still captures;
    // BuildGraph readies it for Start (a format chosen with SelectFormat in between is the
    // one it will run in). Both also bring a camera back after Close(false).
    bool PrepareFilters();
    bool BuildGraph();
    // Reads the device's current mode, prepares decoding and conversion for it and starts
    // streaming. kCameraOk once pictures flow; kCameraCannotCue when another program holds
    // the device; kCameraFailed for a mode other than YUYV or MJPEG.
    int32_t Start();
    // Stops streaming and frees the decoding objects and the picture. With `full` also
    // releases the device, frees every listener and detaches the recording; without, the
    // device stays bound so that the steps above can restart it in another mode.
    void Close(bool full);

    // Appends a listener; the camera owns it from now on.
    void AddListener(FrameListener* listener);

    // Mirrors every picture left-right before anyone sees it (recording and listeners).
    void SetMirror(bool on) { mirror_.store(on, std::memory_order_relaxed); }
    bool Mirror() const { return mirror_.load(std::memory_order_relaxed); }

    // The running mode (valid once Start succeeded).
    int Fps() const { return fps_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t PixelFormat() const { return connected_.fourcc; }
    // The bound device: its modes and controls (the property dialog). Null once fully closed.
    CameraDevice* Device() const { return device_.get(); }
    // Pictures handed on so far.
    uint64_t PicturesDelivered() const {
        return picturesDelivered_.load(std::memory_order_relaxed);
    }
    // The device went away while streaming: no picture comes any more, and an attached
    // recording stops by itself (its file ends with the last picture it had). Cleared by the
    // next Start.
    bool DeviceGone() const { return deviceGone_.load(std::memory_order_acquire); }

    // Recording side (camera_recording.cpp). Detaches a recording: called when its camera
    // stream goes away, and by Close(true).
    void DetachRecording();
    // A recording takes this camera's pictures: closing it fully would cut them off.
    bool HasRecording();
    // The two thread bodies of a camera stream: the capture side marks the camera attached
    // from the opening of the start gate until the stop; the encode side encodes the pictures
    // the streaming thread hands over.
    void RunRecordingCapture(CaptureStream& stream);
    void RunRecordingEncode(CaptureStream& stream);

    // The streaming thread's entries: one raw sample of the running mode; the device's end,
    // passed on to the listeners.
    void OnSample(const uint8_t* data, size_t length) override;
    void OnStreamLost() override;

  private:
    CCamera() = default;
    ~CCamera();

    // camera_frames.cpp
    bool StoreDecoded(const AVFrame& picture);
    void DeliverFrame();
    void FreeDecoding();

    // camera_recording.cpp
    void HandOffToRecording();
    void StopRecordingForLoss();
    bool FillEncodeFrame(AVFrame& frame);
    void AppendPending(AVFrame* frame);

    std::atomic<int32_t> refCount_{1};
    std::unique_ptr<CameraDevice> device_;
    bool graphBuilt_ = false;

    IntrusiveList<FrameListener> listeners_;
    SpinLock listenersLock_;  // guards `listeners_` and the callback calls
    std::atomic<bool> mirror_{false};
    std::atomic<uint64_t> picturesDelivered_{0};
    std::atomic<bool> deviceGone_{false};

    // The running mode and what turns its samples into `frameBuffer_`.
    CameraFormat connected_;
    int fps_ = 0;
    int width_ = 0;
    int height_ = 0;
    CodecContextPtr decoder_;  // MJPEG only
    AVPacket* packet_ = nullptr;
    FramePtr decodedFrame_;
    SwsContext* converter_ = nullptr;
    AVPixelFormat converterSource_ = AV_PIX_FMT_NONE;
    // The current picture: BGRA, rows of width × 4 bytes, top row first.
    std::vector<uint8_t> frameBuffer_;

    // Recording members, all empty while no recording is attached.
    SpinLock recordLock_;  // guards the hand-off against attach and detach
    CaptureStream* recordStream_ = nullptr;
    CCapture* recordJob_ = nullptr;
    // True from the opening of the start gate until the capture side sees the stop.
    std::atomic<bool> attached_{false};
    int encodeWidth_ = 0;
    int encodeHeight_ = 0;
    AVPixelFormat encodeFormat_ = AV_PIX_FMT_NONE;
    SwsContext* encodeConverter_ = nullptr;
    int encodeSourceWidth_ = 0;
    int encodeSourceHeight_ = 0;
    // One nominal frame interval of the encoder, in clock ticks.
    int64_t frameTicks_ = 0;
    // The newest converted picture, not yet given to the encoder; `pts` in clock ticks.
    AVFrame* heldFrame_ = nullptr;
    // Pictures released to the encode thread, oldest first, linked through `opaque`.
    SpinLock pendingLock_;
    AVFrame* pendingHead_ = nullptr;
    AVFrame** pendingTail_ = &pendingHead_;
    // Encode thread only.
    HeldPacketDrain heldPacket_;
};

}  // namespace orvane
