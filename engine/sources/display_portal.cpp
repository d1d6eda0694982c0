// CDisplay's Wayland capture: the monitor lent by the desktop's screen-cast portal, read from
// its PipeWire stream. The PipeWire thread keeps the newest picture; the capture thread takes
// it when told that one arrived, crops it to the capture rectangle and hands it on like any
// damage-driven grab, so that the slot time rule, the pause and the stop apply unchanged.
#include <poll.h>

#include <algorithm>

#include "engine/capture.h"
#include "engine/sources/display.h"
#include "engine/sources/portal_crop.h"
#include "platform/log.h"
#include "platform/wayland_outputs.h"

namespace orvane {

namespace {

// Idle wait while paused or after the stream ended.
constexpr int64_t kIdleWait100ns = 10 * 10'000;
// A wait for a picture ends after this long to look at the stop and the pause again.
constexpr int kPictureWaitMs = 300;

}  // namespace

bool CDisplay::InitPortal(std::string* error) {
    // The desktop draws the cursor into the pictures when it is recorded: it offers no other
    // way on every desktop, and a pointer move then costs only the area it touched.
    portal_ = ScreenCastPortal::Open(recordMouse_, monitor_, error);
    if (!portal_)
        return false;
    pipewire_ = PipeWireScreen::Open(portal_->TakePipeWireFd(), portal_->Node(), error);
    if (!pipewire_) {
        portal_.reset();
        return false;
    }
    if (!PlacePortalStream(pipewire_->Width(), pipewire_->Height())) {
        const ScreenRect& p = sharedPlace_;
        const std::string where = "not on the monitor the desktop shares (" +
                                  std::to_string(p.width) + "x" + std::to_string(p.height) + "+" +
                                  std::to_string(p.x) + "+" + std::to_string(p.y) +
                                  " on the desktop)";
        // A region kept from an earlier recording no longer says what to record when the
        // desktop shares another monitor this time: the monitor it shares is recorded. A
        // region asked for now would record another part of the desktop: no recording.
        if (!regionStored_) {
            if (error)
                *error = "the region is " + where;
            pipewire_.reset();
            portal_.reset();
            return false;
        }
        notice_ = "the stored region is " + where + ": recording that whole monitor";
        Log(LogLevel::Warning, "screen: %s", notice_.c_str());
    }
    // The desktop's permission belongs to the monitor it shared: asking for that one again
    // brings it back without a dialog. Where the compositor does not tell which it shared, the
    // one asked for is the best guess.
    const std::string& sharedName = !sharedOutput_.empty() ? sharedOutput_ : monitor_;
    if (!sharedName.empty() && !portal_->Token().empty())
        ScreenCastPortal::SetRestoreToken(sharedName, portal_->Token());
    method_ = CaptureMethod::Portal;
    stats_.method = uint8_t(method_);
    return true;
}

bool CDisplay::PlacePortalStream(int width, int height) {
    monitorWidth_ = width;
    monitorHeight_ = height;
    // The portal names no output; the compositor's list, matched by picture size, does. Without
    // it the portal's own report of the place stands.
    const std::vector<WaylandOutput> outputs = ListWaylandOutputs(nullptr);
    const WaylandOutput* shown =
        StreamOutput(outputs, sharedOutput_.empty() ? monitor_ : sharedOutput_, width, height);
    sharedOutput_ = shown ? shown->name : std::string();
    sharedPlace_ = StreamLogicalPlace(shown, portal_->Place(), width, height);
    captureRect_ = LogicalRegionToStream(requested_, sharedPlace_, width, height);
    if (!captureRect_.Empty())
        return true;
    captureRect_ = {0, 0, width, height};
    return false;
}

void CDisplay::RunPortalCapture() {
    CCapture& job = *capture_;
    bool ended = false;
    while (job.CaptureRunning()) {
        if (pipewire_->Ended()) {
            // The desktop stopped sharing (or went away): no picture will come any more, and
            // the recording ends with what it has.
            if (!ended) {
                ended = true;
                job.StopBySource(CCapture::StopCause::DisplayLost, pipewire_->EndReason());
            }
            job.PacedWait(kIdleWait100ns);
            continue;
        }
        if (job.Clock().Paused()) {
            job.PacedWait(kIdleWait100ns);
            continue;
        }
        GrabPortal(kPictureWaitMs);
    }
    SubmitPending();
}

void CDisplay::GrabPortal(int timeoutMs) {
    CCapture& job = *capture_;
    pollfd fds[2] = {{pipewire_->WakeFd(), POLLIN, 0}, {job.StopSignal().Fd(), POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0 || !(fds[0].revents & POLLIN))
        return;
    // A picture drawn during a pause that began while we waited stays in the reader until
    // the recording resumes.
    if (!job.CaptureRunning() || pipewire_->Ended() || job.Clock().Paused())
        return;

    // A new monitor mode: the crop follows it, the encoder scales what no longer fits.
    const int w = pipewire_->Width(), h = pipewire_->Height();
    if (w != monitorWidth_ || h != monitorHeight_) {
        // A region the new layout leaves off the monitor: the recording goes on with all of it.
        PlacePortalStream(w, h);
        stats_.reinitialisations.fetch_add(1, std::memory_order_relaxed);
    }

    ScreenFrame* frame = AcquireFrame();
    if (!frame) {
        // The encoder is behind: the picture and its changes wait in the reader. Looking again
        // before a frame period has passed would only spin.
        job.PacedWait(frameTicks_ * 10'000'000 / job.Clock().Frequency());
        return;
    }
    const int64_t t = job.ElapsedTicks();
    ScreenRect changed;
    if (!pipewire_->TakePicture(captureRect_, frame->pixels.data(), &changed)) {
        RecycleFrame(frame);
        return;
    }
    const ScreenRect whole{0, 0, frame->width, frame->height};
    const bool sameSize =
        pending_ && pending_->width == frame->width && pending_->height == frame->height;
    if (sameSize && changed.Empty()) {
        RecycleFrame(frame);  // drawing outside the recorded region
        return;
    }
    if (!sameSize || changed.Empty())
        changed = whole;
    frame->changed = changed;
    frame->number = 0;  // a picture the damage history does not know
    const bool full = changed.width == whole.width && changed.height == whole.height;
    (full ? stats_.fullCopies : stats_.partialCopies).fetch_add(1, std::memory_order_relaxed);
    Publish(frame, nullptr, t, true);
}

}  // namespace orvane
