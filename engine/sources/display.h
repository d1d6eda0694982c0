// CDisplay: the screen source of a desktop recording. Its capture thread copies the screen
// (or a rectangle of it) only when the content changed, records pointer motion as small
// cursor patches, and stamps everything with the recording clock; its encode thread turns
// those pictures into H.264 packets, one output picture per patch.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "engine/encoding/encoder_drain.h"
#include "engine/encoding/picture_encoder.h"
#include "engine/ffmpeg_ptr.h"
#include "engine/sources/changed_blocks.h"
#include "engine/sources/screen_frame.h"
#include "engine/sources/screen_history.h"
#include "engine/spin_lock.h"
#include "engine/stream_source.h"
#include "platform/pipewire_screen.h"
#include "platform/screencast_portal.h"
#include "platform/x11_screen.h"

namespace orvane {

class CCapture;

// How the screen is read.
enum class CaptureMethod : uint8_t {
    None = 0,
    // Copies of the capture rectangle at the frame rate, compared with the previous picture.
    Polled = 1,
    // Driven by the server's damage reports: only drawing inside the rectangle copies, and
    // only what was drawn. Needs the DAMAGE extension.
    Damage = 2,
    // A Wayland desktop's screen through its screen-cast portal: pictures arrive only when the
    // screen changed, with the desktop's own account of where.
    Portal = 3,
};

// What the caller allows; Auto takes the portal in a Wayland session that offers one, else
// Damage where the X server offers it.
enum class MethodPreference : uint8_t { Auto, PolledOnly };

// A wanted rectangle in screen pixels, right and bottom exclusive. All zero: whole screen.
struct RegionRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The capture rectangle for a wanted one on a `screenWidth` × `screenHeight` screen: clipped
// to the screen; an empty or off-screen request captures the whole screen in that direction.
ScreenRect EffectiveCaptureRect(const RegionRect& requested, int screenWidth, int screenHeight);

// Counters of the capture and encode threads, for status lines, tests and benchmarks.
struct DisplayStats {
    std::atomic<uint64_t> framesSubmitted{0};
    std::atomic<uint64_t> patchesSubmitted{0};
    std::atomic<uint64_t> fullCopies{0};     // whole capture rectangle read from the server
    std::atomic<uint64_t> partialCopies{0};  // only a damaged part read
    std::atomic<uint64_t> picturesEncoded{0};
    std::atomic<uint64_t> reinitialisations{0};
    std::atomic<uint8_t> method{0};  // CaptureMethod in use
};

class CDisplay final : public StreamSource {
  public:
    CDisplay();
    ~CDisplay() override;

    // Connects to the display and fixes the capture rectangle. False, with `error`, when the
    // screen cannot be read.
    bool Init(bool recordMouse, const RegionRect& requested, MethodPreference preference,
              std::string* error);

    // Before Init: the monitor recorded (see DesktopVideoOptions::monitor).
    void SetMonitor(const std::string& name, bool follow) {
        monitor_ = name;
        followMonitor_ = follow;
    }

    // Before Init: the region is a stored one (see DesktopVideoOptions::regionStored).
    void SetRegionStored(bool stored) { regionStored_ = stored; }
    // After Init: what was recorded instead of what was asked, in words; empty when nothing.
    const std::string& Notice() const { return notice_; }

    // The capture size: the encoder is opened for it.
    int Width() const { return captureRect_.width; }
    int Height() const { return captureRect_.height; }
    ScreenRect CaptureRect() const { return captureRect_; }
    CaptureMethod Method() const { return method_; }
    // On a Wayland desktop: the output the portal shares, when the compositor's outputs tell
    // which it is; empty otherwise.
    const std::string& SharedOutput() const { return sharedOutput_; }

    // Allocates the encoder-side pictures once the stream's encoder is open.
    bool PrepareEncoder(const AVCodecContext* codec, std::unique_ptr<PictureEncoder> encoder);

    void RunCapture(CaptureStream& stream) override;
    void RunEncode(CaptureStream& stream) override;

    const DisplayStats& Stats() const { return stats_; }

  private:
    struct CursorState {
        bool visible = false;
        int x = 0, y = 0;  // patch position relative to the capture rectangle
        uint32_t serial = 0;
        bool operator==(const CursorState&) const = default;
    };

    // Capture side (display_capture.cpp; the portal's in display_portal.cpp).
    bool InitPortal(std::string* error);
    // The capture loop once RunCapture has passed the start gate.
    void RunPortalCapture();
    void GrabPortal(int timeoutMs);
    // Where the stream of `width` × `height` lies on the desktop, and so what is cropped.
    // False when the wanted region is not on it (the whole stream is taken then).
    bool PlacePortalStream(int width, int height);
    bool SelectMethod(std::string* error);
    bool Reinitialise();
    // Looks the recorded monitor up (X11): false when it is gone; with followMonitor_ the
    // wanted rectangle becomes its rectangle.
    bool FindMonitor();
    void GrabPolled(int64_t t);
    void GrabDamage(int timeoutMs);
    bool ReadCursorState(bool shapeMayHaveChanged, CursorState& state);
    CursorPatch* MakePatch(const CursorState& state, const ScreenFrame& source);
    void PublishWithCursor(ScreenFrame* frame, const CursorState& cursor, int64_t t, bool slotRule);
    void Publish(ScreenFrame* frame, CursorPatch* patch, int64_t t, bool slotRule);
    int64_t PreviousTicks(uint8_t* sequence) const;
    void SubmitFrame(ScreenFrame* frame);
    void SubmitPending();
    ScreenFrame* AcquireFrame();
    void BringUpToDate(ScreenFrame& frame, const ScreenFrame& newest);
    CursorPatch* AcquirePatch(int width, int height);
    void RecycleFrame(ScreenFrame* frame);
    void RecyclePatch(CursorPatch* patch);
    int64_t FrameTicks() const { return frameTicks_; }

    // Encode side (display_encode.cpp).
    enum class Conversion : uint8_t {
        ByRects,  // YUV 4:2:0 of the same size: only what changed is converted
        Copy,     // the encoder takes BGRA of the same size
        Scale,    // anything else: the whole picture through the scaler
    };
    bool EncodeFrame(CaptureStream& s, ScreenFrame& frame);
    bool SetUpConversion(const AVCodecContext* codec, const ScreenFrame& frame);
    void MarkDirty(const ScreenFrame& frame, const ScreenRect& rect);
    bool UpdatePicture(const ScreenFrame& frame);
    // Returns false when the picture lies after the stop: the rest of the frame is dropped.
    bool Emit(CaptureStream& s, const ScreenFrame& frame, int64_t ticks, const ScreenRect& cursor);

    std::unique_ptr<X11Screen> screen_;
    // The portal session outlives the stream it lent.
    std::unique_ptr<ScreenCastPortal> portal_;
    std::unique_ptr<PipeWireScreen> pipewire_;
    int monitorWidth_ = 0, monitorHeight_ = 0;
    // The portal's stream: the output it shows (when the compositor tells) and its place on
    // the desktop in logical coordinates, in which a region is asked for.
    std::string sharedOutput_;
    ScreenRect sharedPlace_;
    RegionRect requested_;
    std::string monitor_;
    bool followMonitor_ = false;
    bool regionStored_ = false;
    std::string notice_;
    bool monitorGone_ = false;
    ScreenRect captureRect_;
    bool recordMouse_ = false;
    MethodPreference preference_ = MethodPreference::Auto;
    CaptureMethod method_ = CaptureMethod::None;
    CCapture* capture_ = nullptr;
    CaptureStream* stream_ = nullptr;
    int64_t frameTicks_ = 0;
    uint16_t generation_ = 0;
    bool needFullCopy_ = false;
    ScreenFrame* pending_ = nullptr;
    ScreenHistory history_;
    std::vector<ScreenRect> stale_;  // BringUpToDate's list, kept to spare an allocation a grab
    // Screen pictures in existence (capture thread), at most kMaxScreenFrames: the one
    // pending, a few waiting for the encoder, the one it converts.
    static constexpr int kMaxScreenFrames = 4;
    int framesAlive_ = 0;
    CursorImage cursorImage_;
    CursorState lastCursor_;
    bool cursorKnown_ = false;

    SpinLock readyLock_;
    IntrusiveList<ScreenFrame> readyList_;
    SpinLock freeFramesLock_;
    IntrusiveList<ScreenFrame> freeFrames_;
    SpinLock freePatchesLock_;
    IntrusiveList<CursorPatch> freePatches_;

    // Encode thread only. `picture_` is the encoder's input and, when converting by
    // rectangles, also the memory of what it last showed: `dirty_` lists where the screen
    // picture now differs from it, `pictureCursor_` where it shows a cursor.
    FramePtr picture_;
    Conversion conversion_ = Conversion::Scale;
    bool pictureValid_ = false;
    int pictureSourceWidth_ = 0, pictureSourceHeight_ = 0;
    ScreenRect pictureCursor_;
    std::vector<ScreenRect> dirty_;
    // Where the picture differs from the one the encoder was last given: pictures updated but
    // not sent (two within one unit of time) add up here.
    ChangedBlocks changed_;
    std::unique_ptr<PictureEncoder> encoder_;
    SwsContext* scaler_ = nullptr;
    // Where the scaler draws in the encoder's picture: all of it, or the part a screen of
    // another shape fills (the rest black).
    ScreenRect scaledRect_;
    const uint8_t* sourceData_ = nullptr;
    int sourceStride_ = 0;
    std::vector<uint8_t> background_;
    int64_t lastPts_ = -1;
    HeldPacketDrain drain_;

    DisplayStats stats_;
};

}  // namespace orvane
