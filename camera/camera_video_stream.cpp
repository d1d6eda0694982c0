#include "camera/camera_video_stream.h"

#include "camera/camera.h"
#include "engine/capture.h"

namespace orvane {

namespace {

// The camera side of a camera stream: both thread bodies run on the camera, which the stream
// keeps alive.
class CameraVideoSource final : public StreamSource {
  public:
    explicit CameraVideoSource(CCamera& camera) : camera_(camera) { camera_.AddRef(); }
    // The job's threads have ended; the camera may go on running for its window.
    ~CameraVideoSource() override {
        camera_.DetachRecording();
        camera_.Release();
    }

    void RunCapture(CaptureStream& stream) override { camera_.RunRecordingCapture(stream); }
    void RunEncode(CaptureStream& stream) override { camera_.RunRecordingEncode(stream); }

  private:
    CCamera& camera_;
};

}  // namespace

bool AddCameraVideoStream(CCapture& job, int qp, const BitRates& bitrates, CCamera& camera,
                          std::string* error) {
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    const int fps = camera.Fps();
    if (fps <= 0 || camera.Width() <= 0 || camera.Height() <= 0)
        return fail("the camera is not running");
    std::string why;
    CodecContextPtr codec = OpenVideoEncoder(job.FormatContext()->oformat, qp, &bitrates, fps,
                                             camera.Width(), camera.Height(), &why);
    if (!codec)
        return fail(why);
    if (!job.AddStream(std::move(codec), std::make_unique<CameraVideoSource>(camera),
                       kVideoTimeBase)) {
        return fail(job.LastError());
    }
    return true;
}

}  // namespace orvane
