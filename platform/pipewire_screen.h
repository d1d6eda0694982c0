// The pictures of a screen-cast stream, read with libpipewire on its own thread. That thread
// keeps the newest picture of the monitor and where it changed since it was last taken; the
// capture thread takes it when the wake descriptor becomes readable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/screen_rect.h"

namespace orvane {

class PipeWireScreen {
  public:
    // Connects over `fd` (taken over, closed on failure too) to the stream of `node`, and
    // waits until the stream's picture size is agreed. Null, with `error`, on failure.
    static std::unique_ptr<PipeWireScreen> Open(int fd, uint32_t node, std::string* error);
    ~PipeWireScreen();
    PipeWireScreen(const PipeWireScreen&) = delete;
    PipeWireScreen& operator=(const PipeWireScreen&) = delete;

    // The stream's picture size now (it can change while streaming).
    int Width() const;
    int Height() const;
    // Readable when a new picture arrived or the stream ended; TakePicture empties it.
    int WakeFd() const;
    // True once the stream ended (the desktop stopped sharing, or PipeWire went away).
    bool Ended() const;
    // Why it ended.
    std::string EndReason() const;

    // When a picture arrived since the last take: copies `area` of the newest picture as BGRX
    // (stride area.width × 4) into `out`, sets `changed` to where it differs from what the
    // previous take saw (relative to `area`; all of it for the first take or after a size
    // change), and returns true. False when nothing new arrived or `area` lies outside.
    bool TakePicture(const ScreenRect& area, uint8_t* out, ScreenRect* changed);

  private:
    struct Impl;
    explicit PipeWireScreen(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane
