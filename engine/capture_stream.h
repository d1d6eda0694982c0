// One output stream of a recording: its source, its opened encoder, its muxer stream and
// the two threads that feed it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/ffmpeg_ptr.h"
#include "engine/stream_source.h"
#include "platform/wait.h"
#include "platform/worker_thread.h"

namespace orvane {

class CCapture;

struct CaptureStream {
    CCapture* owner = nullptr;
    std::unique_ptr<StreamSource> source;
    AVStream* stream = nullptr;  // owned by the job's format context
    CodecContextPtr codec;
    std::unique_ptr<Event> wakeEvent;  // auto-reset: wakes the encode thread
    // Declared after the source so that, should the job's stop sequence be skipped, the
    // threads are joined before the source they run on goes away.
    WorkerThread encodeThread;
    WorkerThread captureThread;
    // Set once the capture thread has counted itself at the start gate.
    std::atomic<bool> reachedGate{false};
    // Packets this stream's encoder handed to the queue.
    std::atomic<uint64_t> packetsPushed{0};
};

}  // namespace orvane
