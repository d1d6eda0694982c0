// The capture side of CDisplay: choosing how to read the screen, the capture thread, the two
// ways of grabbing, cursor patches, and the lists shared with the encode thread.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/capture.h"
#include "engine/sources/display.h"
#include "engine/sources/pixel_ops.h"
#include "platform/screen_rect.h"

namespace orvane {

namespace {

// Idle wait while paused or while no capture method can be set up. Long enough to cost
// nothing, short enough that a resume loses no picture worth speaking of.
constexpr int64_t kIdleWait100ns = 10 * 10'000;
// A damage-driven grab waits at most this long for something to happen.
constexpr int kDamageWaitMs = 300;

}  // namespace

ScreenRect EffectiveCaptureRect(const RegionRect& requested, int screenWidth, int screenHeight) {
    ScreenRect r;
    const int right = std::min(requested.right, screenWidth);
    if (requested.left < right) {
        r.x = requested.left;
        r.width = right - requested.left;
    } else {
        r.x = 0;
        r.width = screenWidth;
    }
    const int bottom = std::min(requested.bottom, screenHeight);
    if (requested.top < bottom) {
        r.y = requested.top;
        r.height = bottom - requested.top;
    } else {
        r.y = 0;
        r.height = screenHeight;
    }
    return r;
}

CDisplay::CDisplay() = default;

CDisplay::~CDisplay() {
    // Both threads have ended: whatever is still listed belongs to nobody else.
    if (pending_)
        RecycleFrame(pending_);
    while (ScreenFrame* f = readyList_.PopFront())
        RecycleFrame(f);
    while (ScreenFrame* f = freeFrames_.PopFront())
        delete f;
    while (CursorPatch* p = freePatches_.PopFront())
        delete p;
    sws_freeContext(scaler_);
}

bool CDisplay::Init(bool recordMouse, const RegionRect& requested, MethodPreference preference,
                    std::string* error) {
    requested_ = requested;
    requested_.right = std::max(requested_.right, requested_.left);
    requested_.bottom = std::max(requested_.bottom, requested_.top);
    recordMouse_ = recordMouse;
    preference_ = preference;
    // On a Wayland desktop an X client sees only other X clients: the screen comes from the
    // desktop's portal. An X server (or Xwayland without a portal) is read directly. A
    // Wayland desktop's outputs may lie left of or above its origin; an X screen's may not.
    if (preference_ == MethodPreference::Auto && WaylandSession() &&
        ScreenCastPortal::Available()) {
        return InitPortal(error);
    }
    requested_.left = std::max(0, requested_.left);
    requested_.top = std::max(0, requested_.top);
    requested_.right = std::max(requested_.right, requested_.left);
    requested_.bottom = std::max(requested_.bottom, requested_.top);
    screen_ = X11Screen::Open(nullptr, error);
    if (!screen_) {
        if (error && WaylandSession())
            *error += "; this Wayland desktop offers no screen-cast portal to record it through";
        return false;
    }
    if (!SelectMethod(error))
        return false;
    if (!FindMonitor()) {
        if (error)
            *error = "the monitor " + monitor_ + " is not there";
        return false;
    }
    captureRect_ = EffectiveCaptureRect(requested_, screen_->Width(), screen_->Height());
    return true;
}

bool CDisplay::FindMonitor() {
    if (monitor_.empty())
        return true;
    for (const ScreenMonitor& m : screen_->Monitors()) {
        if (m.name != monitor_)
            continue;
        if (followMonitor_) {
            requested_ = {m.rect.x, m.rect.y, m.rect.x + m.rect.width, m.rect.y + m.rect.height};
        }
        return true;
    }
    return false;
}

bool CDisplay::SelectMethod(std::string* error) {
    method_ = CaptureMethod::None;
    if (screen_->Width() <= 0 || screen_->Height() <= 0) {
        if (error)
            *error = "the X screen has no size";
        return false;
    }
    if (preference_ == MethodPreference::Auto && screen_->WatchDamage()) {
        method_ = CaptureMethod::Damage;
    } else {
        screen_->WatchCursorAndScreen();
        method_ = CaptureMethod::Polled;
    }
    stats_.method = uint8_t(method_);
    return true;
}

bool CDisplay::Reinitialise() {
    stats_.reinitialisations.fetch_add(1, std::memory_order_relaxed);
    SubmitPending();
    method_ = CaptureMethod::None;
    if (!screen_ || screen_->ConnectionLost()) {
        screen_ = X11Screen::Open(nullptr, nullptr);
        if (!screen_)
            return false;
    } else if (!screen_->RefreshGeometry()) {
        return false;
    }
    if (!SelectMethod(nullptr))
        return false;
    if (!FindMonitor()) {
        monitorGone_ = true;
        return false;
    }
    generation_ = capture_->displayGeneration.load();
    captureRect_ = EffectiveCaptureRect(requested_, screen_->Width(), screen_->Height());
    needFullCopy_ = true;
    cursorKnown_ = false;
    cursorImage_ = CursorImage{};
    return true;
}

void CDisplay::RunCapture(CaptureStream& s) {
    capture_ = s.owner;
    stream_ = &s;
    CCapture& job = *s.owner;
    if (!job.WaitAtStartGate(s))
        return;
    const AVRational rate = s.codec->framerate;
    frameTicks_ = job.Clock().Frequency() * rate.den / rate.num;
    if (method_ == CaptureMethod::Portal) {
        RunPortalCapture();
        return;
    }
    generation_ = job.displayGeneration.load();
    int64_t prevTicks = 0;

    bool displayLost = false;
    bool stopAsked = false;
    while (job.CaptureRunning()) {
        if (screen_ && screen_->ConnectionLost()) {
            // The X server went away: the session whose screen this recorded has ended, and
            // a server that comes up on the same display is another one. The recording ends
            // with what it has.
            if (!displayLost) {
                displayLost = true;
                job.StopBySource(CCapture::StopCause::DisplayLost,
                                 "the connection to the X display was lost");
            }
            job.PacedWait(kIdleWait100ns);
            continue;
        }
        if (monitorGone_) {
            // The monitor recorded was unplugged or turned off: what the user wanted in the
            // picture is no longer anywhere. The recording ends with what it has.
            if (!stopAsked) {
                stopAsked = true;
                job.StopBySource(CCapture::StopCause::MonitorLost,
                                 "the recorded monitor " + monitor_ + " is gone");
            }
            job.PacedWait(kIdleWait100ns);
            continue;
        }
        if (job.displayGeneration.load() != generation_ || method_ == CaptureMethod::None) {
            if (!Reinitialise()) {
                job.PacedWait(kIdleWait100ns);
                continue;
            }
        }
        if (job.Clock().Paused()) {
            job.PacedWait(kIdleWait100ns);
            continue;
        }
        if (method_ == CaptureMethod::Polled) {
            const int64_t t = job.ElapsedTicks();
            GrabPolled(t);
            const int64_t remaining = frameTicks_ - (t - prevTicks);
            if (remaining > 0)
                job.PacedWait(remaining * 10'000'000 / job.Clock().Frequency());
            prevTicks = t;
        } else {
            // With the cursor recorded the pointer is looked at once a picture period.
            const int frameMs = int(std::max<int64_t>(1, 1000 * rate.den / rate.num));
            GrabDamage(recordMouse_ ? std::min(frameMs, kDamageWaitMs) : kDamageWaitMs);
        }
    }
    SubmitPending();
}

void CDisplay::GrabPolled(int64_t t) {
    // Screen changes (size, rotation) arrive as events; a zero wait just collects them.
    ScreenEvents events;
    if (!screen_->WaitForEvents(0, -1, events)) {
        method_ = CaptureMethod::None;
        return;
    }
    if (events.screenChanged) {
        method_ = CaptureMethod::None;  // re-initialised on the next turn
        return;
    }
    const uint8_t* image = screen_->GetImage(captureRect_);
    if (!image) {
        if (screen_->ConnectionLost())
            method_ = CaptureMethod::None;
        return;
    }
    const size_t bytes = size_t(captureRect_.width) * captureRect_.height * 4;
    const bool changed = !pending_ || needFullCopy_ || pending_->width != captureRect_.width ||
                         pending_->height != captureRect_.height ||
                         FramesDiffer(pending_->pixels.data(), image, bytes);
    ScreenFrame* frame = nullptr;
    if (changed) {
        frame = AcquireFrame();
        if (!frame)
            return;
        std::memcpy(frame->pixels.data(), image, bytes);
        frame->number = 0;  // a picture the damage history does not know
        frame->changed = {0, 0, frame->width, frame->height};
        stats_.fullCopies.fetch_add(1, std::memory_order_relaxed);
        needFullCopy_ = false;
    }
    if (!recordMouse_) {
        if (frame)
            Publish(frame, nullptr, t, false);
        return;
    }
    CursorState cursor;
    if (!ReadCursorState(true, cursor)) {
        if (!frame)
            return;
        cursor = CursorState{};  // the picture changed: record it with a hidden cursor
    }
    if (!frame && cursorKnown_ && cursor == lastCursor_)
        return;
    PublishWithCursor(frame, cursor, t, false);
}

void CDisplay::GrabDamage(int timeoutMs) {
    CCapture& job = *capture_;
    ScreenEvents events;
    if (!screen_->WaitForEvents(timeoutMs, job.StopSignal().Fd(), events)) {
        method_ = CaptureMethod::None;
        return;
    }
    if (events.screenChanged) {
        method_ = CaptureMethod::None;
        return;
    }
    if (!job.CaptureRunning())
        return;
    const int64_t t = job.ElapsedTicks();

    ScreenRect touched;
    for (const ScreenRect& r : events.damage) {
        if (r.Overlaps(captureRect_))
            touched = UnionRect(touched, IntersectRect(r, captureRect_));
    }
    const bool damaged = !touched.Empty();
    const bool changed = damaged || !pending_ || needFullCopy_;

    CursorState cursor;
    bool cursorRead = false, cursorMoved = false;
    if (recordMouse_) {
        cursorRead = ReadCursorState(events.cursorShapeChanged, cursor);
        cursorMoved = cursorRead && (!cursorKnown_ || !(cursor == lastCursor_));
    }
    if (!changed && !cursorMoved)
        return;

    ScreenFrame* frame = nullptr;
    if (changed) {
        frame = AcquireFrame();
        if (!frame) {
            needFullCopy_ = true;
            return;
        }
        const bool partial = damaged && pending_ && !needFullCopy_ &&
                             pending_->width == frame->width && pending_->height == frame->height;
        const ScreenRect area = partial ? touched : captureRect_;
        const uint8_t* image = screen_->GetImage(area);
        if (!image) {
            RecycleFrame(frame);
            needFullCopy_ = true;
            if (screen_->ConnectionLost())
                method_ = CaptureMethod::None;
            return;
        }
        if (partial) {
            // The new picture is the previous one with the drawn area read again.
            BringUpToDate(*frame, *pending_);
            CopyRect(image, area.width, area.height, 0, 0, frame->pixels.data(), frame->width,
                     frame->height, area.x - captureRect_.x, area.y - captureRect_.y, area.width,
                     area.height, 0);
            frame->changed = {area.x - captureRect_.x, area.y - captureRect_.y, area.width,
                              area.height};
            stats_.partialCopies.fetch_add(1, std::memory_order_relaxed);
        } else {
            std::memcpy(frame->pixels.data(), image, frame->ByteSize());
            frame->changed = {0, 0, frame->width, frame->height};
            stats_.fullCopies.fetch_add(1, std::memory_order_relaxed);
        }
        frame->number = history_.Taken(frame->changed, !partial);
        frame->drawnOn = {};
        needFullCopy_ = false;
    }
    if (!recordMouse_) {
        Publish(frame, nullptr, t, true);
        return;
    }
    if (!cursorRead)
        cursor = CursorState{};
    PublishWithCursor(frame, cursor, t, true);
}

// Makes `frame`, a buffer back from the encoder, show what `newest` shows. Only where they can
// differ is copied when the history knows the picture the buffer holds: typing costs a few
// glyphs a picture rather than the whole screen.
void CDisplay::BringUpToDate(ScreenFrame& frame, const ScreenFrame& newest) {
    stale_.clear();
    if (newest.number != history_.Newest() || !history_.ChangedSince(frame.number, &stale_)) {
        std::memcpy(frame.pixels.data(), newest.pixels.data(), frame.ByteSize());
        return;
    }
    stale_.push_back(frame.drawnOn);
    for (const ScreenRect& r : stale_) {
        if (!r.Empty())
            CopyRect(newest.pixels.data(), newest.width, newest.height, r.x, r.y,
                     frame.pixels.data(), frame.width, frame.height, r.x, r.y, r.width, r.height,
                     0);
    }
}

void CDisplay::PublishWithCursor(ScreenFrame* frame, const CursorState& cursor, int64_t t,
                                 bool slotRule) {
    CursorPatch* patch = MakePatch(cursor, frame ? *frame : *pending_);
    if (!patch) {
        // Nothing to draw the cursor with: skip this grab, copy everything again next time.
        if (frame)
            RecycleFrame(frame);
        needFullCopy_ = true;
        return;
    }
    lastCursor_ = cursor;
    cursorKnown_ = true;
    Publish(frame, patch, t, slotRule);
}

bool CDisplay::ReadCursorState(bool shapeMayHaveChanged, CursorState& state) {
    int px = 0, py = 0;
    if (shapeMayHaveChanged || cursorImage_.argb.empty()) {
        if (!screen_->ReadCursor(cursorImage_))
            return false;
        px = cursorImage_.pointerX;
        py = cursorImage_.pointerY;
    } else if (!screen_->QueryPointer(px, py)) {
        return false;
    }
    state.serial = cursorImage_.serial;
    state.x = px - cursorImage_.xhot - captureRect_.x;
    state.y = py - cursorImage_.yhot - captureRect_.y;
    const ScreenRect square{state.x, state.y, cursorImage_.width, cursorImage_.height};
    state.visible = cursorImage_.width > 0 && cursorImage_.height > 0 &&
                    square.Overlaps({0, 0, captureRect_.width, captureRect_.height});
    if (!state.visible)
        state.x = state.y = 0;
    return true;
}

CursorPatch* CDisplay::MakePatch(const CursorState& state, const ScreenFrame& source) {
    CursorPatch* patch = AcquirePatch(cursorImage_.width, cursorImage_.height);
    if (!patch)
        return nullptr;
    patch->visible = state.visible;
    patch->x = state.x;
    patch->y = state.y;
    patch->rows = RowOrder::TopDown;
    if (state.visible) {
        const int mode = source.rows == RowOrder::BottomUp ? kSourceBottomUp : 0;
        CopyRect(source.pixels.data(), source.width, source.height, state.x, state.y,
                 patch->pixels.data(), patch->width, patch->height, 0, 0, patch->width,
                 patch->height, mode);
        BlendCursor(cursorImage_.argb.data(), cursorImage_.width, cursorImage_.height,
                    patch->pixels.data(), patch->width, patch->height, 0, 0);
    }
    return patch;
}

int64_t CDisplay::PreviousTicks(uint8_t* sequence) const {
    if (!pending_) {
        *sequence = 0;
        return 0;
    }
    if (CursorPatch* last = pending_->patches.Last()) {
        *sequence = last->sequence;
        return last->ticks;
    }
    *sequence = 1;
    return pending_->ticks;
}

// Hands a grab's result on. `frame` is a new screen picture or null (only the cursor moved);
// `patch` the cursor picture when the cursor is recorded. With `slotRule` (damage-driven
// grabs, which can come faster than the frame rate) a picture is never stamped less than a
// frame period after its predecessor, and a newer picture replaces one that has not been
// submitted yet, keeping its slot.
void CDisplay::Publish(ScreenFrame* frame, CursorPatch* patch, int64_t t, bool slotRule) {
    uint8_t prevSeq = 0;
    const int64_t prevTicks = PreviousTicks(&prevSeq);
    const bool replaces = slotRule && pending_ && t <= prevTicks;
    const int64_t slotted = slotRule && pending_ ? std::max(t, prevTicks + frameTicks_) : t;

    if (!patch) {
        if (replaces) {
            // The replaced picture never reaches the encoder: its changes become this one's.
            frame->changed = UnionRect(frame->changed, pending_->changed);
            RecycleFrame(pending_);
            pending_ = nullptr;
        }
        frame->ticks = replaces ? prevTicks : slotted;
        frame->rows = RowOrder::TopDown;
        SubmitPending();
        pending_ = frame;
        return;
    }

    if (!frame) {
        if (replaces) {
            RecyclePatch(pending_->patches.PopBack());
            patch->ticks = prevTicks;
            patch->sequence = prevSeq;
        } else {
            patch->ticks = slotted;
            patch->sequence = uint8_t(prevSeq + 1);
        }
        pending_->patches.PushBack(patch);
        if (patch->sequence >= kMaxPatchesPerFrame)
            SubmitPending();
        return;
    }

    int64_t time = t;
    if (pending_) {
        if (replaces) {
            RecyclePatch(pending_->patches.PopBack());
            if (pending_->patches.Empty()) {
                frame->changed = UnionRect(frame->changed, pending_->changed);
                RecycleFrame(pending_);
                pending_ = nullptr;
            }
            time = prevTicks;
        } else {
            time = slotted;
        }
    }
    patch->ticks = time;
    patch->sequence = 1;
    frame->rows = RowOrder::TopDown;
    frame->ticks = time;
    frame->patches.PushBack(patch);
    SubmitPending();
    pending_ = frame;
}

void CDisplay::SubmitFrame(ScreenFrame* frame) {
    uint64_t patches = 0;
    for (CursorPatch* p = frame->patches.First(); p; p = frame->patches.Next(p))
        ++patches;
    readyLock_.Lock();
    readyList_.PushBack(frame);
    readyLock_.Unlock();
    stats_.framesSubmitted.fetch_add(1, std::memory_order_relaxed);
    stats_.patchesSubmitted.fetch_add(patches, std::memory_order_relaxed);
    stream_->wakeEvent->Set();
}

void CDisplay::SubmitPending() {
    if (!pending_)
        return;
    SubmitFrame(pending_);
    pending_ = nullptr;
}

ScreenFrame* CDisplay::AcquireFrame() {
    const int w = captureRect_.width, h = captureRect_.height;
    ScreenFrame* frame = nullptr;
    freeFramesLock_.Lock();
    // Frames of an earlier screen size are of no more use.
    while ((frame = freeFrames_.PopFront()) && (frame->width != w || frame->height != h)) {
        freeFramesLock_.Unlock();
        delete frame;
        --framesAlive_;
        freeFramesLock_.Lock();
    }
    freeFramesLock_.Unlock();
    if (frame)
        return frame;
    // An encoder that falls behind would otherwise make us hold one screen after another;
    // past a few, the newest change waits for a free picture instead.
    if (framesAlive_ >= kMaxScreenFrames)
        return nullptr;
    try {
        frame = new ScreenFrame;
        frame->width = w;
        frame->height = h;
        frame->pixels.resize(frame->ByteSize());
        ++framesAlive_;
    } catch (const std::bad_alloc&) {
        delete frame;
        return nullptr;
    }
    return frame;
}

CursorPatch* CDisplay::AcquirePatch(int width, int height) {
    freePatchesLock_.Lock();
    CursorPatch* patch = freePatches_.PopFront();
    freePatchesLock_.Unlock();
    try {
        if (!patch)
            patch = new CursorPatch;
        patch->width = width;
        patch->height = height;
        // Only grows: a patch keeps the largest buffer a cursor ever needed.
        if (patch->pixels.size() < size_t(width) * height * 4)
            patch->pixels.resize(size_t(width) * height * 4);
    } catch (const std::bad_alloc&) {
        delete patch;
        return nullptr;
    }
    return patch;
}

void CDisplay::RecycleFrame(ScreenFrame* frame) {
    while (CursorPatch* p = frame->patches.PopFront()) {
        // The encoder draws each cursor into the frame (and takes all but the last away).
        if (p->visible)
            frame->drawnOn = UnionRect(frame->drawnOn, {p->x, p->y, p->width, p->height});
        RecyclePatch(p);
    }
    freeFramesLock_.Lock();
    freeFrames_.PushBack(frame);
    freeFramesLock_.Unlock();
}

void CDisplay::RecyclePatch(CursorPatch* patch) {
    freePatchesLock_.Lock();
    freePatches_.PushBack(patch);
    freePatchesLock_.Unlock();
}

}  // namespace orvane
