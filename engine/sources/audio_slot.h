// One opened sound device of a CAudio: its record stream, its format, the blocks it read
// and the encode thread's place on its timeline. Shared by the capture and encode sides.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "engine/sources/audio.h"

namespace orvane {

struct CAudio::Slot {
    AudioDeviceRequest request;
    std::unique_ptr<Event> event;  // set by the sound server's thread when data is ready
    // Null for injected devices. Replaced by the capture thread when the device comes back
    // after it went away; `streamLock` guards that swap against SetDeviceVolume.
    std::unique_ptr<PulseRecordStream> stream;
    SpinLock streamLock;
    // What the stream was opened with, to open it again.
    std::string source;
    // The default output: it records the sink that is the default now (`sink`), and moves
    // to the next when the desktop switches.
    bool followsDefault = false;
    std::string sink;
    PulseStreamFormat format{};
    std::atomic<int> volume{100};
    int64_t bufferDuration100ns = 30000;
    int bufferFrames = 0;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;  // packed
    int sampleRate = 0;
    int blockAlign = 0;
    uint64_t channelMask = 0;
    int channels = 0;

    SpinLock capturedLock;
    IntrusiveList<AudioChunk> captured;
    SpinLock spareLock;
    IntrusiveList<AudioChunk> spare;

    // Capture thread only.
    bool timeNeeded = true;
    int64_t readTicks = -1;  // when the last block taken in ended
    // The device went away: the encode side fills it with silence until it comes back.
    bool gone = false;
    int64_t lastReopenTry = 0;  // SystemClock ticks

    // Encode thread only.
    SwrContext* resampler = nullptr;
    AVFilterContext* filterInput = nullptr;
    double samplesPerTick = 0;
    int64_t position = 0;
    int64_t dropCount = 0;
    int64_t mixedPosition = 0;  // samples handed to the mixer
    // The device's first blocks, held until the earliest start their read times give is
    // known (reads are late by varying amounts; the least late says where the device began).
    bool placed = false;
    IntrusiveList<AudioChunk> held;
    int64_t heldSamples = 0;
    std::optional<int64_t> heldStart;  // once a held block had a read time
    int64_t heldSince = 0;  // recording ticks when the first block was held
};

}  // namespace orvane
