// One sound device's own track beside the mix: the device's samples exactly as they were
// placed on the recording timeline for the mixer, converted to the track's encoder and
// encoded no faster than the clock, ending with the mix at the stop. Editors then get every
// speaker and microphone on a track of its own, lined up with the mix and the pictures.
//
// It has no threads: the sound stream's encode thread feeds and encodes it, and it reaches the
// file through a stream the job adds for it (CCapture::AddFedStream).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include "engine/capture_stream.h"
#include "engine/ffmpeg_ptr.h"

namespace orvane {

class CCapture;
class RecordingClock;

// What device tracks are encoded with.
inline constexpr char kDeviceTrackEncoder[] = "aac";

// The format of a device's placed samples (packed).
struct PlacedFormat {
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    int sampleRate = 0;
    uint64_t channelMask = 0;
};

// What a device track is encoded with: its encoder's format for a device, and the bit rate.
struct TrackEncoding {
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    int sampleRate = 0;
    uint64_t channelMask = 0;
    int64_t bitRate = 0;
};

// The encoder settings of a track for a device of `device` format: the encoder's first usable
// sample format, `preferredRate` when the encoder takes it (else its highest rate), the
// encoder's layout closest to the device's, and `bitRate` limited to what the encoder can put
// in a frame of that many channels. Sample format NONE when the encoder cannot take it.
TrackEncoding ChooseTrackEncoding(const AVCodec* codec, const PlacedFormat& device,
                                  int preferredRate, int64_t bitRate);

class DeviceTrack {
  public:
    // Opens `encoderName` for a device of `device` format and adds its stream to `job`, named
    // `title` (its handler name, which MP4 readers show as the track's name, and its title
    // where the container keeps one) and not played by default. Null, with `error`, on
    // failure.
    static std::unique_ptr<DeviceTrack> Add(CCapture& job, const char* encoderName,
                                            int64_t bitRate, int preferredRate,
                                            const PlacedFormat& device, const std::string& title,
                                            std::string* error);
    ~DeviceTrack();
    DeviceTrack(const DeviceTrack&) = delete;
    DeviceTrack& operator=(const DeviceTrack&) = delete;

    // Takes placed samples of the device (its format, `frame->nb_samples` of them).
    bool Append(const AVFrame& placed);
    // Encodes the whole frames that the clock allows: up to `elapsedTicks` while recording,
    // up to the stop time once stopped. False when the encoder failed.
    bool Encode(const RecordingClock& clock, int64_t elapsedTicks);
    // At the stop: encodes what is left up to the stop time (silence where the device fell
    // short) and flushes the encoder.
    bool Finish(const RecordingClock& clock);

    const CaptureStream& Stream() const { return *stream_; }
    // Samples handed to the encoder so far.
    uint64_t Sent() const { return sent_; }

  private:
    DeviceTrack() = default;
    uint64_t StopPosition(const RecordingClock& clock) const;
    bool SendFrame(int samples);

    CaptureStream* stream_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    FramePtr converted_;  // the resampler's output, grown as needed
    FramePtr frame_;      // one encoder frame
    int frameSize_ = 0;
    uint64_t sent_ = 0;
};

}  // namespace orvane
