// What feeds one output stream of a recording: a capture side that acquires pictures or
// sound, and an encode side that turns them into packets. The job runs each side on a
// thread of its own and owns both threads.
#pragma once

namespace orvane {

struct CaptureStream;

class StreamSource {
  public:
    virtual ~StreamSource() = default;

    // Capture thread body. Calls CCapture::WaitAtStartGate once before its first capture,
    // then captures until CCapture::CaptureRunning() turns false, pacing itself with
    // CCapture::PacedWait so that the stop wakes it at once. Hands its data to the encode
    // side and sets the stream's wakeEvent.
    virtual void RunCapture(CaptureStream& stream) = 0;

    // Encode thread body. Waits on the stream's wakeEvent; once CCapture::EncodeRunning()
    // is false and no input is left, flushes the encoder, pushes the last packets into the
    // job's queue and returns.
    virtual void RunEncode(CaptureStream& stream) = 0;
};

}  // namespace orvane
