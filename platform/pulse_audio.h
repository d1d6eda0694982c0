// The sound-server side of recording: PulseAudio (also PipeWire's PulseAudio server).
// Speakers are sinks, recorded through their monitor source; microphones are sources that
// are not monitors. A device is read through a record stream of our own, whose volume is
// the device's recording volume.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pulse_loop.h"
#include "platform/wait.h"

struct pa_context;
struct pa_stream;

namespace orvane {

enum class AudioFlow { Render, Capture };  // speakers, microphones

// The speaker that is whatever the desktop plays through its default output: what the sound
// server itself calls its default sink. Recording it follows the desktop when it switches.
inline constexpr char kDefaultOutputId[] = "@DEFAULT_SINK@";

struct AudioEndpoint {
    std::string id;    // the server's device name
    std::string name;  // its description, shown to the user
    bool isDefault = false;

    bool operator==(const AudioEndpoint&) const = default;
};

// Sample formats the server and our pipeline can both carry.
enum class PulseSampleFormat { U8, S16, S32, Float32 };

struct PulseStreamFormat {
    PulseSampleFormat format = PulseSampleFormat::S16;
    uint32_t rate = 48000;
    uint32_t channels = 2;
    uint64_t channelMask = 0x3;  // speaker positions, one bit each (front left = bit 0 …)
};

// One connection to the sound server, with its own event thread.
class PulseConnection {
  public:
    // Null when no server answers; `error` says why.
    static std::unique_ptr<PulseConnection> Connect(const char* clientName, std::string* error);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // The devices of one kind: the default one first, then the others in the server's order.
    bool EnumerateEndpoints(AudioFlow flow, std::vector<AudioEndpoint>& endpoints,
                            std::string* error);
    // The server's default sink now; false when it has none.
    bool DefaultSink(std::string& name);
    // The source to record for a device: a sink's monitor, or the source itself.
    bool RecordSourceOf(AudioFlow flow, const std::string& id, std::string& source);
    // The native format of a source: its sample format, rate and channels. `mapTold`, when
    // given, says whether the mask tells the source's channel map in full; when it does not
    // (positions without a mask bit, or one position twice), `format` holds mono or stereo
    // instead, for the server to mix the source down to.
    bool SourceFormat(const std::string& source, PulseStreamFormat& format,
                      bool* mapTold = nullptr);

    // Calls `changed` on the connection's event thread whenever a device comes or goes or the
    // server's defaults change; replaces an earlier one. Not for a change of volume or state.
    // False when the server would not take the subscription.
    bool WatchDevices(std::function<void()> changed);

    // True once the connection broke after it was made (the server quit or was killed):
    // nothing more comes through it, and a new connection is needed.
    bool Lost() const { return lost_.load(std::memory_order_acquire); }

    PulseLoop& Loop() const { return *loop_; }
    pa_context* Context() const { return context_; }

  private:
    PulseConnection() = default;
    std::unique_ptr<PulseLoop> loop_;
    pa_context* context_ = nullptr;
    std::atomic<bool> lost_{false};
    std::function<void()> devicesChanged_;  // under the loop's lock
};

// True when a source whose own format is `source` can be recorded in `format`: the server
// converts sample formats and rates, but the channels must be the source's own (count and
// positions). The server would mix any channel map into any other, and so invent channels
// the source does not have or spread one channel over several.
bool PulseCanCarry(const PulseStreamFormat& format, const PulseStreamFormat& source);

// A record stream on one source. Created corked; Start() lets data flow. The server's event
// thread sets `dataReady` once a fragment (`fragmentFrames`) or more can be read, and again
// only after a Reading.
class PulseRecordStream {
  public:
    static std::unique_ptr<PulseRecordStream> Open(PulseConnection& connection,
                                                   const std::string& source,
                                                   const PulseStreamFormat& format,
                                                   uint32_t fragmentFrames, Event* dataReady,
                                                   std::string* error);
    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    bool Start();

    // Reading what waits, under one hold of the connection's lock for the whole read: taking
    // the lock for each piece wakes the server's event thread for each, which cost more than
    // the sound it carried. Keep a Reading short; the server's thread waits meanwhile.
    class Reading {
      public:
        explicit Reading(PulseRecordStream& stream);
        ~Reading();  // releases the last piece, then the lock
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

        // Bytes waiting, holes included, and when (SystemClock) the newest of them arrived.
        size_t Waiting(int64_t* newestAt) const;
        // The next piece (null data with a size: a hole, the server lost data there), the one
        // before released; false when nothing more waits.
        bool Next(const void** data, size_t* bytes);

      private:
        PulseRecordStream& stream_;
        bool peeked_ = false;
    };
    // The least that wakes the reader.
    size_t WakeBytes() const { return wakeBytes_; }

    // The recording volume, 0 to 100 (linear amplitude).
    bool SetVolume(int percent);

    // True once the server ended the stream: its device went away (a stream is never moved
    // to another device), or the connection broke. No data follows.
    bool Lost() const;

  private:
    PulseRecordStream(PulseConnection& connection) : connection_(connection) {}
    PulseConnection& connection_;
    pa_stream* stream_ = nullptr;
    uint32_t channels_ = 0;
    Event* dataReady_ = nullptr;
    size_t wakeBytes_ = 0;
    // Guarded by the connection's lock.
    int64_t newestAt_ = 0;
    bool woken_ = false;  // the reader was woken and has not read since
};

}  // namespace orvane
