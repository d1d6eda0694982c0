/*
 * Fills a job with the streams its recording mode calls for. The sound list opens the mix, the
 * mode then picks at most one source of pictures, and the device tracks are taken from the mix's
 * own audio source, so that source has to be added first. A step that fails ends the whole call
 * and leaves the streams added before it in the job.
 */
#include "camera/recording_streams.h"

#include "engine/capture.h"
#include "engine/encoding/audio_format.h"
#include "engine/encoding/device_track.h"
#include "engine/encoding/video_encoder.h"
#include "engine/sources/desktop_stream.h"

namespace orvane {

// INT32_MAX is turned away because adding one to it would overflow. A stored 0,0,1919,1079 becomes
// 0,0,1920,1080.
std::optional<RegionRect> RegionFromStored(const std::array<int32_t, 4>& r) {
    if (r[2] == INT32_MAX || r[3] == INT32_MAX)
        return std::nullopt;
    return RegionRect{r[0], r[1], r[2] + 1, r[3] + 1};
}

bool AddRecordingStreams(CCapture& job, const RecordingStreams& streams, std::string* error,
                         RecordingSources* sources) {
    // Takes the sources when the caller wants none, since the steps below write to and read from
    // out either way.
    RecordingSources unused;
    RecordingSources& out = sources ? *sources : unused;
    // The name also decides the bit rate of the device tracks further down, although those are
    // encoded with kDeviceTrackEncoder.
    const char* encoder = streams.mode == RecordMode::Audio ? "ac3" : "libmp3lame";
    if (!streams.sound.empty()) {
        if (!AddAudioStream(job, encoder, AudioBitRate(encoder, streams.audioQuality),
                            streams.sound, error, &out.audio)) {
            return false;
        }
    }
    if (streams.mode == RecordMode::Camera) {
        CameraModeOptions camera = streams.camera;
        camera.qp = QpFromSlider(streams.videoQuality);
        if (!AddCameraModeStream(job, camera, error, &out.camera))
            return false;
    }
    if (streams.mode == RecordMode::Desktop) {
        DesktopVideoOptions video;
        video.qp = QpFromSlider(streams.videoQuality);
        video.fps = streams.fps;
        video.recordMouse = streams.recordMouse;
        video.constantFrameRate = streams.constantFrameRate;
        video.region = streams.region;
        video.regionStored = streams.regionStored;
        video.monitor = streams.monitor;
        video.followMonitor = streams.followMonitor;
        if (!AddDesktopVideoStream(job, video, error, &out.display))
            return false;
    }
    // The devices' tracks come after the pictures, so that the mix and the pictures keep the
    // places every file has them in. AAC, which every editor reads, at the mix's bit rate.
    if (streams.separateTracks && out.audio &&
        !out.audio->AddDeviceTracks(job, kDeviceTrackEncoder,
                                    AudioBitRate(encoder, streams.audioQuality), error)) {
        return false;
    }
    return true;
}

}  // namespace orvane
