// SyntheticCamera: a camera for machines without one. It offers the capture modes of its
// configuration and streams a moving test picture (with its picture number readable in the
// picture) as YUYV or MJPEG samples, at the mode's rate, on a thread of its own — through the
// same interface as a V4L2 device. Like a V4L2 device, one node streams to one user at a time,
// and a node can be unplugged (see SetSyntheticCameraPlugged).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/camera_device.h"
#include "platform/synthetic_camera_config.h"
#include "platform/wait.h"
#include "platform/worker_thread.h"

struct AVCodecContext;

namespace orvane {

class SyntheticCamera final : public CameraDevice {
  public:
    // `node` names the device in the camera list; cameras opened on the same node are one
    // device. The first mode of the configuration is the current one.
    SyntheticCamera(SyntheticCameraConfig config, std::string node);
    ~SyntheticCamera() override;

    const std::string& Name() const override { return config_.name; }
    bool Probe() override { return !Gone(); }
    int32_t Capabilities(std::vector<CameraFormat>* formats) override;
    int32_t SetFormat(const CameraFormat& format) override;
    int32_t CurrentFormat(CameraFormat* format) override;
    int32_t StartStreaming(CameraSampleSink& sink) override;
    void StopStreaming() override;
    std::vector<CameraControl> Controls() override;
    bool SetControl(uint32_t id, int32_t value) override;
    bool GetControl(uint32_t id, int32_t* value) override;

    // While off, the camera goes on streaming but delivers nothing, as a camera that was
    // unplugged or stalls.
    void SetDelivering(bool on) { delivering_.store(on, std::memory_order_relaxed); }
    // Samples delivered since streaming last started.
    uint64_t SamplesDelivered() const { return delivered_.load(std::memory_order_relaxed); }

  private:
    struct CodecDeleter {
        void operator()(AVCodecContext* context) const;
    };

    void Run(CameraSampleSink* sink, CameraFormat format);
    // The device this object opened was unplugged (it may have been plugged in again since:
    // that is another device, as for a V4L2 node).
    bool Gone() const;
    bool OpenJpegEncoder(const CameraFormat& format);
    std::atomic<int32_t>* ControlValue(uint32_t id);

    const SyntheticCameraConfig config_;
    const std::string node_;
    const uint64_t plugging_;  // which plugging-in of the node this object opened
    CameraFormat current_;
    bool holdsNode_ = false;
    std::atomic<int32_t> brightness_{128};
    std::atomic<int32_t> contrast_{128};
    std::atomic<bool> delivering_{true};
    std::atomic<uint64_t> delivered_{0};
    std::unique_ptr<AVCodecContext, CodecDeleter> jpegEncoder_;
    std::unique_ptr<Event> stop_;  // manual-reset: ends the streaming thread
    WorkerThread thread_;
};

// Tests only: unplugs the synthetic camera of `node` ("synthetic:0" …) or plugs it in again,
// as a USB camera is. While it is unplugged, opening it fails. An object opened before the
// unplug is gone for good, as an open V4L2 node of a removed device is: its stream ends and
// tells its sink, Probe is false and every call fails, also once the camera is back.
void SetSyntheticCameraPlugged(const std::string& node, bool plugged);
// Whether `node` is plugged in now; the unplug file the environment names, if any, is read
// first (see kSyntheticCameraUnpluggedVariable).
bool SyntheticCameraPlugged(const std::string& node);

}  // namespace orvane
