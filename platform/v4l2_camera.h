// V4l2Camera: a camera behind a V4L2 video node (/dev/videoN). Capture modes and controls
// come from the V4L2 ioctls; samples are captured with memory-mapped streaming buffers on a
// thread of our own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/camera_device.h"
#include "platform/wait.h"
#include "platform/worker_thread.h"

namespace orvane {

class V4l2Camera final : public CameraDevice {
  public:
    // The card name of `node` when it is a device that captures video by streaming; nothing
    // for every other node (metadata nodes, output devices, things that are no device).
    static std::optional<std::string> QueryCard(const std::string& node);
    // Opens `node`. Null when it cannot be opened or does not capture video; `result` then
    // says why.
    static std::unique_ptr<V4l2Camera> Open(const std::string& node, int32_t* result);
    ~V4l2Camera() override;

    const std::string& Name() const override { return name_; }
    bool Probe() override;
    int32_t Capabilities(std::vector<CameraFormat>* formats) override;
    int32_t SetFormat(const CameraFormat& format) override;
    int32_t CurrentFormat(CameraFormat* format) override;
    int32_t StartStreaming(CameraSampleSink& sink) override;
    void StopStreaming() override;
    std::vector<CameraControl> Controls() override;
    bool SetControl(uint32_t id, int32_t value) override;
    bool GetControl(uint32_t id, int32_t* value) override;

  private:
    struct MappedBuffer {
        void* start = nullptr;
        size_t length = 0;
    };

    V4l2Camera(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    // The ioctl, repeated when a signal interrupts it. -1 with errno set on failure.
    int Ioctl(unsigned long request, void* arg) const;
    void RunStreaming(CameraSampleSink* sink);
    bool StreamUntilStopped(CameraSampleSink* sink);
    void ReleaseBuffers();

    const int fd_;
    const std::string name_;
    std::vector<MappedBuffer> buffers_;
    std::unique_ptr<Event> stop_;  // manual-reset: ends the streaming thread
    WorkerThread thread_;
};

}  // namespace orvane
