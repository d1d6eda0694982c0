// CAudio: the sound source of a recording. Its capture thread reads every chosen speaker
// and microphone from the sound server and stamps what it reads with the recording clock;
// its encode thread places each device's samples on the recording timeline (filling holes
// with silence, dropping overlaps), mixes the devices, and encodes whole encoder frames no
// faster than the clock, ending exactly at the stop time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libswresample/swresample.h>
}

#include "engine/ffmpeg_ptr.h"
#include "engine/intrusive_list.h"
#include "engine/spin_lock.h"
#include "engine/stream_source.h"
#include "platform/pulse_audio.h"

namespace orvane {

class CCapture;
class DeviceTrack;

// One device to record: speakers first, then microphones, as the panels tick them.
struct AudioDeviceRequest {
    AudioFlow kind = AudioFlow::Render;
    std::string id;    // the sound server's device name
    int volume = 100;  // 0..100
    int row = 0;       // the caller's tag for SetDeviceVolume
    std::string name{};  // what users see, naming the device's own track (empty: `id`)
};

// A block of one device's samples in the device's format. The first block of each read
// carries the clock time at which the read ended; `timed` says that the block must be placed
// by that time (after a pause, after lost data). A device's first blocks are held and placed
// by the earliest time any of them gives.
struct AudioChunk : ListLink {
    FramePtr frame;
    int64_t clockTicks = 0;
    bool hasTime = false;
    bool timed = false;
};

// A block in the encoder's format waiting to be encoded, and where it goes back to.
struct MixedFrame : ListLink {
    enum class Origin { Device, Resampler, Filter };
    Origin origin = Origin::Device;
    AVFrame* frame = nullptr;
    AudioChunk* chunk = nullptr;  // Origin::Device: the chunk that holds `frame`
    int device = 0;
    FramePtr owned;  // Resampler and Filter: the frame itself
};

class CAudio final : public StreamSource {
  public:
    static constexpr int kMaxDevices = 63;

    // One opened device (engine/sources/audio_slot.h).
    struct Slot;

    CAudio();
    ~CAudio() override;

    // Connects to the sound server and opens every requested device in its own channels, at
    // a sample format and rate close to what `encoder` wants. False, with `error` naming the
    // device, when one cannot be opened.
    bool OpenDevices(const AVCodecContext* encoder, const std::vector<AudioDeviceRequest>& requests,
                     std::string* error);
    // The channel mask with the most channels among the opened devices.
    uint64_t WidestDeviceMask() const;
    // Builds the mixing stage for the opened encoder and starts the devices.
    bool SetUpMixing(CaptureStream& stream, std::string* error);

    // Adds, after the streams the file has so far, one track per device holding that device's
    // sound alone, encoded with `encoderName` at `bitRate` and named after the device; the mix
    // stays the stream players play. Before the recording starts; false, with `error`, when
    // a track cannot be made.
    bool AddDeviceTracks(CCapture& job, const char* encoderName, int64_t bitRate,
                         std::string* error);
    size_t TrackCount() const { return tracks_.size(); }

    // Changes a device's recording volume (0..100) at once; false when no device has `row`.
    bool SetDeviceVolume(int row, int volume);

    void RunCapture(CaptureStream& stream) override;
    void RunEncode(CaptureStream& stream) override;

    size_t DeviceCount() const { return slots_.size(); }
    // The graph description used when several devices are mixed (empty for one device).
    const std::string& MixGraph() const { return mixGraph_; }

    // Devices without a sound server, fed only through InjectChunk: lets tests drive the
    // mixing stage with blocks of their own making.
    bool OpenInjectedDevices(const std::vector<PulseStreamFormat>& formats, int bufferFrames);
    // Hands a block to device `d` as if the capture thread had read it. `samples` holds
    // `count` frames in the device's format.
    void InjectChunk(int d, const void* samples, int count, int64_t clockTicks, bool timed);

  private:
    // Capture side (audio_capture.cpp).
    bool OpenDevice(Slot& slot, const AVCodecContext* encoder, std::string* error);
    AudioChunk* AcquireChunk(Slot& slot);
    void RecycleChunk(Slot& slot, AudioChunk* chunk);
    void DiscardPending();
    // Opens again, now and then, the devices that went away: one plugged in again records on
    // from where it comes back.
    void ReopenGoneDevices();
    // The desktop switched its default output: the default-output device records the new one.
    // True when what the old stream still held was handed on.
    bool FollowDefaultOutput();
    // Records `slot` from `source` from now on, in its format; false when it cannot be opened.
    bool SwitchStream(Slot& slot, const std::string& source);
    bool ReadDevices(bool everything);

    // Encode side (audio_mix.cpp).
    int MixFrame(int d, AudioChunk* chunk);
    int PlaceChunk(int d, AudioChunk* chunk, bool timed, int64_t start);
    void HoldChunk(int d, AudioChunk* chunk, int64_t start, int64_t now);
    int ReleaseHeld(int d);
    int EncodeMixed();
    bool SendToEncoder(AVFrame* frame);
    void FeedSilence(int d, int64_t samples);
    void ReturnMixed(MixedFrame* mixed);
    MixedFrame* NewMixed();
    int EncodeTracks(int64_t elapsedTicks);
    int FinishTracks();

    std::unique_ptr<PulseConnection> pulse_;
    std::vector<std::unique_ptr<Slot>> slots_;
    // Set by the server's thread when its defaults may have changed.
    std::atomic<bool> defaultsChanged_{false};
    CCapture* capture_ = nullptr;
    CaptureStream* stream_ = nullptr;

    // Mixing stage, encode thread only.
    AVFilterGraph* filterGraph_ = nullptr;
    AVFilterContext* filterSink_ = nullptr;
    std::string mixGraph_;
    // One per device, in slot order, when the devices get tracks of their own.
    std::vector<std::unique_ptr<DeviceTrack>> tracks_;
    int outputCapacity_ = 0;
    IntrusiveList<MixedFrame> mixed_;
    IntrusiveList<MixedFrame> freeMixed_;  // nodes whose frames are ready for reuse
    FramePtr partial_;
    uint64_t target_ = 0;
    uint64_t sent_ = 0;
    double encoderSamplesPerTick_ = 0;
};

// Opens `encoderName` for the devices of `requests`, adds the stream with its two threads
// and starts the devices. False, with `error`, when any step fails. On success `audio` (if
// given) points at the source, owned by the job.
bool AddAudioStream(CCapture& job, const char* encoderName, int64_t bitRate,
                    const std::vector<AudioDeviceRequest>& requests, std::string* error,
                    CAudio** audio = nullptr);

// The same with the devices opened by `openDevices` (for instance injected ones), which is
// given the encoder context as far as it is known before opening.
using AudioDeviceOpener = std::function<bool(CAudio&, const AVCodecContext*, std::string*)>;
bool AddAudioStreamWith(CCapture& job, const char* encoderName, int64_t bitRate,
                        const AudioDeviceOpener& openDevices, std::string* error,
                        CAudio** audio = nullptr);

}  // namespace orvane
