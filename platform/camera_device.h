// CameraDevice: one opened camera as the operating-system layer offers it — its capture
// modes, the mode it is set to, its controls, and streaming of raw samples on a thread of its
// own. V4L2 nodes and the synthetic test cameras both come through this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// Results of the camera calls, in the numbering the camera window shows to the user.
inline constexpr int32_t kCameraOk = 0;
// The device exists but cannot deliver, because another program is using it.
inline constexpr int32_t kCameraCannotCue = 0x00040268;
inline constexpr int32_t kCameraFailed = int32_t(0x80004005u);
// A device call that failed with the system error `err`.
constexpr int32_t CameraErrorResult(int err) {
    return int32_t(0x80070000u | (uint32_t(err) & 0xFFFFu));
}

// Four-character pixel format codes, as V4L2 writes them.
constexpr uint32_t FourCc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t kFourCcYuyv = FourCc('Y', 'U', 'Y', 'V');
inline constexpr uint32_t kFourCcMjpg = FourCc('M', 'J', 'P', 'G');
// "YUYV", "MJPG" …; unprintable bytes become '?'.
std::string FourCcText(uint32_t fourcc);

// Frame interval in 100-ns units for `num`/`den` seconds (truncated, as cameras state it).
int64_t Interval100ns(uint32_t num, uint32_t den);

// One capture mode: pixel format, size and frame interval. The interval is kept as the device
// states it (`intervalNum`/`intervalDen` seconds, so that it can be set back exactly) and in
// 100-ns units (what the format list compares and sorts by); 0 when the device names none.
struct CameraFormat {
    uint32_t fourcc = 0;
    int width = 0;
    int height = 0;
    uint32_t intervalNum = 0;
    uint32_t intervalDen = 0;
    int64_t interval100ns = 0;
    // Bytes from one row of a raw sample to the next; 0 when not known (capture modes).
    int bytesPerLine = 0;

    static CameraFormat Make(uint32_t fourcc, int width, int height, uint32_t intervalNum,
                             uint32_t intervalDen);
};

// A device setting of the property dialog (brightness, contrast …).
struct CameraControl {
    enum class Type : uint8_t { Integer, Boolean, Menu, Button };
    struct MenuEntry {
        int32_t index = 0;
        std::string name;
    };
    uint32_t id = 0;
    std::string name;
    Type type = Type::Integer;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t step = 1;
    int32_t defaultValue = 0;
    int32_t value = 0;
    std::vector<MenuEntry> menu;  // Menu controls only
};

// Receives the raw samples of a streaming device on the device's streaming thread. A sample
// is valid only during the call.
class CameraSampleSink {
  public:
    virtual void OnSample(const uint8_t* data, size_t length) = 0;
    // The device went away while streaming (unplugged, or its stream broke for good): no
    // sample follows until the device is opened afresh. Called once, on the streaming thread,
    // as it ends; never for a stop that StopStreaming asked for.
    virtual void OnStreamLost() = 0;

  protected:
    ~CameraSampleSink() = default;
};

class CameraDevice {
  public:
    CameraDevice() = default;
    CameraDevice(const CameraDevice&) = delete;
    CameraDevice& operator=(const CameraDevice&) = delete;
    // Stops streaming first.
    virtual ~CameraDevice() = default;

    // The name the camera list shows (a V4L2 device's card name).
    virtual const std::string& Name() const = 0;
    // True while the device is present and can capture by streaming.
    virtual bool Probe() = 0;
    // Every capture mode the device offers, in the device's order, whatever the pixel format.
    virtual int32_t Capabilities(std::vector<CameraFormat>* formats) = 0;
    // Sets the capture mode; kCameraOk only when the device took it as given.
    virtual int32_t SetFormat(const CameraFormat& format) = 0;
    // The mode the device will stream in, with the stride of its samples.
    virtual int32_t CurrentFormat(CameraFormat* format) = 0;
    // Starts delivering samples to `sink` on the device's own thread. kCameraCannotCue when
    // another program holds the device. A device that goes away ends the thread by itself
    // and tells the sink; StopStreaming is still what gives the buffers back.
    virtual int32_t StartStreaming(CameraSampleSink& sink) = 0;
    // Ends the streaming thread (no sample is delivered once this returns) and gives the
    // buffers back. Does nothing when not streaming.
    virtual void StopStreaming() = 0;

    virtual std::vector<CameraControl> Controls() = 0;
    // The device may adjust the value to its range and step.
    virtual bool SetControl(uint32_t id, int32_t value) = 0;
    virtual bool GetControl(uint32_t id, int32_t* value) = 0;
};

}  // namespace orvane
