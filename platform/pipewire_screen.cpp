// Threading: PipeWire's own loop thread runs every callback below; it writes the picture, the
// damage and the end state under `lock`, and the capture thread reads them under it.
#include "platform/pipewire_screen.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace orvane {

namespace {

// How long the stream may take to agree on a picture format after connecting.
constexpr auto kFormatTimeout = std::chrono::seconds(5);
// Damage regions a buffer can carry; more than that and the desktop sends the bounding box.
constexpr int kMaxDamageRegions = 16;

// `Open` can run more than once and from more than one thread; the once-flag makes later callers
// wait until the first `pw_init` has finished.
void InitPipeWireOnce() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

}  // namespace

// Everything one open stream owns. `Open` fills the PipeWire pointers one after another, so any of
// them may still be null when the destructor runs. From the start of the loop thread on, the
// callbacks hold a raw pointer to this struct, so it lives on the heap and does not move when its
// `unique_ptr` does.
struct PipeWireScreen::Impl {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    pw_registry* registry = nullptr;
    uint32_t node = 0;
    // The listener hooks are linked into PipeWire's own lists by address, so they have to live as
    // long as the objects they listen to.
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};
    int wakeFd = -1;
    // Atomic, so that `Ended` can be asked without taking `lock`.
    std::atomic<bool> ended{false};

    // Shared with the capture thread.
    mutable std::mutex lock;
    std::condition_variable formatKnown;
    // Zero until the first usable format arrives; `Open` takes a positive width as the sign that
    // the size is agreed.
    int width = 0, height = 0;
    bool swapRedBlue = false;      // RGBx/RGBA: swapped into BGRX while copying
    std::vector<uint8_t> picture;  // the newest picture, BGRX, stride width × 4
    ScreenRect damage;             // changed since the last take
    bool fresh = false;            // a picture arrived since the last take
    bool wholeNext = true;         // the next take reports all of it changed
    std::string endReason;

    // Stops the thread first, so that no callback runs beside the teardown, then destroys the
    // objects in reverse order of their creation. The loop lock must not be held here, because
    // stopping joins the thread. The descriptor is closed last, when nothing is left that could
    // write to it.
    ~Impl() {
        if (loop)
            pw_thread_loop_stop(loop);
        if (stream)
            pw_stream_destroy(stream);
        if (registry)
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        if (core)
            pw_core_disconnect(core);
        if (context)
            pw_context_destroy(context);
        if (loop)
            pw_thread_loop_destroy(loop);
        if (wakeFd >= 0)
            close(wakeFd);
    }

    // Adds one to the eventfd's counter, which makes it readable. Several wakes before a read
    // merge into one. The result can be ignored: a write fails for a full counter only when the
    // descriptor is readable already.
    void Wake() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
    }

    // PipeWire thread.
    void End(const std::string& why) {
        {
            std::lock_guard<std::mutex> guard(lock);
            // The first reason wins, so an "unconnected" state that follows a real error does not
            // hide it. It is written before `ended` is set, so whoever sees `Ended` return true
            // also finds the reason.
            if (endReason.empty())
                endReason = why;
        }
        ended.store(true, std::memory_order_release);
        formatKnown.notify_all();
        Wake();
    }

    // Runs for the first format and again at each change of size. Takes over the new size, starts
    // a black picture of that size, and answers with the kinds of buffer and metadata wanted. A
    // format that cannot be parsed leaves everything as it was.
    void OnFormat(const spa_pod* param) {
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0)
            return;
        // Checked before a byte is allocated for it: a size no monitor has ends the stream.
        if (info.size.width > uint32_t(kLargestStreamSide) ||
            info.size.height > uint32_t(kLargestStreamSide) ||
            !UsableStreamSize(int(info.size.width), int(info.size.height))) {
            // Called before `lock` is taken, because `End` takes it itself and the mutex is not
            // recursive.
            End("the screen stream reported an unusable picture size " +
                std::to_string(info.size.width) + "x" + std::to_string(info.size.height));
            return;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            width = int(info.size.width);
            height = int(info.size.height);
            swapRedBlue =
                info.format == SPA_VIDEO_FORMAT_RGBx || info.format == SPA_VIDEO_FORMAT_RGBA;
            picture.assign(size_t(width) * height * 4, 0);
            // The old damage is in the coordinates of the old size. It is dropped, and `wholeNext`
            // makes the next take report its whole area instead.
            damage = {};
            wholeNext = true;
        }
        formatKnown.notify_all();

        // Shared memory only, and the desktop's damage where it reports it.
        uint8_t buffer[512];
        // The builder lays the parameters out in `buffer`, and `params` points into it, so the
        // array has to stay in scope until the update call below.
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[3];
        // The value is a mask of memory types, one bit for each type. Both kinds can be read
        // through a plain pointer, which is what `CopyArea` needs.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
            SPA_POD_Int(int(sizeof(spa_meta_header)))));
        // The range reads default, smallest, largest: room for 16 regions is asked for, and a
        // desktop that offers as little as one region is accepted.
        params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(int(sizeof(spa_meta_region)) * kMaxDamageRegions,
                                     int(sizeof(spa_meta_region)),
                                     int(sizeof(spa_meta_region)) * kMaxDamageRegions)));
        pw_stream_update_params(stream, params, 3);
    }

    // Copies `r` (clipped already) of a source picture into ours. Lock held.
    void CopyArea(const uint8_t* src, int srcStride, const ScreenRect& r) {
        const size_t rowBytes = size_t(r.width) * 4;
        for (int y = r.y; y < r.y + r.height; ++y) {
            // The two pictures have separate strides. With a source stride of 7744 and a width of
            // 1920, the pixel x 10, y 2 is at byte 2 × 7744 + 40 = 15528 in the source and at (2 ×
            // 1920 + 10) × 4 = 15400 in ours.
            const uint8_t* s = src + size_t(y) * srcStride + size_t(r.x) * 4;
            uint8_t* d = picture.data() + (size_t(y) * width + r.x) * 4;
            if (!swapRedBlue) {
                std::memcpy(d, s, rowBytes);
                continue;
            }
            for (int x = 0; x < r.width; ++x, s += 4, d += 4) {
                // Swaps the first and third byte: 11 22 33 FF becomes 33 22 11 FF.
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = s[3];
            }
        }
    }

    // Brings one dequeued buffer into `picture` and adds what it changed to `damage`. On an early
    // return neither is touched and `fresh` keeps its value. The buffer is still the stream's, and
    // `OnProcess` hands it back in either case.
    void TakeBuffer(spa_buffer* buffer) {
        if (buffer->n_datas < 1)
            return;
        const spa_data& data = buffer->datas[0];
        if (!data.data || !data.chunk || data.chunk->size == 0 ||
            (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
            return;  // no picture in it (a cursor-only update, or a broken buffer)
        }
        if (auto* header = static_cast<spa_meta_header*>(
                spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
            header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED)) {
            return;
        }
        std::lock_guard<std::mutex> guard(lock);
        // A chunk that gives no stride is taken as tightly packed rows.
        const int stride = data.chunk->stride > 0 ? data.chunk->stride : width * 4;
        // Counted in 64 bits so that a large offset or stride cannot wrap before it is compared
        // with the mapped size. For 1920x1080 with stride 7680 and offset 0, the buffer must hold
        // 8294400 bytes.
        const uint64_t need = uint64_t(data.chunk->offset) + uint64_t(stride) * height;
        if (width <= 0 || height <= 0 || stride < width * 4 || need > data.maxsize)
            return;
        const auto* src = static_cast<const uint8_t*>(data.data) + data.chunk->offset;
        const ScreenRect whole{0, 0, width, height};

        ScreenRect drawn;
        bool exact = false;
        if (spa_meta* meta = spa_buffer_find_meta(buffer, SPA_META_VideoDamage)) {
            spa_meta_region* region;
            spa_meta_for_each(region, meta) {
                // An invalid region ends the list; the slots after it hold nothing.
                if (!spa_meta_region_is_valid(region))
                    break;
                const ScreenRect r =
                    IntersectRect({region->region.position.x, region->region.position.y,
                                   int(region->region.size.width), int(region->region.size.height)},
                                  whole);
                // Set before the clipped region is tested: a valid region that lies outside the
                // picture still means that the desktop reported its damage, so the whole picture
                // is not copied for it.
                exact = true;
                if (r.Empty())
                    continue;
                CopyArea(src, stride, r);
                drawn = UnionRect(drawn, r);
            }
        }
        // No metadata, or not one valid region in it: what changed is unknown, so all of it counts
        // as changed.
        if (!exact) {
            CopyArea(src, stride, whole);
            drawn = whole;
        }
        damage = UnionRect(damage, drawn);
        fresh = true;
    }

    // Only a broken connection, reported on the core object itself, ends the stream; other errors
    // are ignored here. `message` may be null.
    static void OnCoreError(void* self, uint32_t id, int, int res, const char* message) {
        if (id == PW_ID_CORE && res == -EPIPE) {
            static_cast<Impl*>(self)->End(std::string("PipeWire went away: ") +
                                          (message ? message : ""));
        }
    }

    // The screen's node going away is how the end of a cast shows: our stream only pauses.
    static void OnGlobalRemoved(void* self, uint32_t id) {
        Impl& impl = *static_cast<Impl*>(self);
        // The registry reports the removal of every object on the connection, so the id has to be
        // compared with the node being captured.
        if (id == impl.node)
            impl.End("the desktop stopped sharing the screen");
    }

    // Connecting, paused and streaming are ordinary states and pass without action; a paused
    // stream may go on later.
    static void OnStateChanged(void* self, pw_stream_state, pw_stream_state state,
                               const char* error) {
        if (state == PW_STREAM_STATE_ERROR) {
            static_cast<Impl*>(self)->End(std::string("the screen stream failed: ") +
                                          (error ? error : "unknown error"));
        } else if (state == PW_STREAM_STATE_UNCONNECTED) {
            static_cast<Impl*>(self)->End("the desktop stopped sharing the screen");
        }
    }

    // A null format means that the format was cleared. The last size and picture are then kept.
    static void OnParamChanged(void* self, uint32_t id, const spa_pod* param) {
        if (id == SPA_PARAM_Format && param)
            static_cast<Impl*>(self)->OnFormat(param);
    }

    // Goes through all the queued buffers, not just the newest: a buffer's damage is relative to
    // the one before it, so skipping one would leave old pixels in `picture`. The capture thread
    // is woken once for the whole batch; if no buffer held a picture, its take finds `fresh` unset
    // and returns false.
    static void OnProcess(void* self) {
        Impl& impl = *static_cast<Impl*>(self);
        bool any = false;
        while (pw_buffer* b = pw_stream_dequeue_buffer(impl.stream)) {
            impl.TakeBuffer(b->buffer);
            pw_stream_queue_buffer(impl.stream, b);
            any = true;
        }
        if (any)
            impl.Wake();
    }
};

PipeWireScreen::PipeWireScreen(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the `unique_ptr` needs the complete `Impl`, which the header
// only declares.
PipeWireScreen::~PipeWireScreen() = default;

// Builds the connection in steps, then waits for the loop thread to report a format. Each failure
// returns through `fail`, and the destructor of `Impl` releases whatever had been made by then.
std::unique_ptr<PipeWireScreen> PipeWireScreen::Open(int fd, uint32_t node, std::string* error) {
    InitPipeWireOnce();
    auto fail = [&](const std::string& why) -> std::unique_ptr<PipeWireScreen> {
        if (error)
            *error = why;
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    impl->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    impl->loop = pw_thread_loop_new("orvane-screen", nullptr);
    if (impl->wakeFd < 0 || !impl->loop) {
        // Until the connect call below, `fd` is still ours to close.
        close(fd);
        return fail("cannot set up the PipeWire thread");
    }
    impl->context = pw_context_new(pw_thread_loop_get_loop(impl->loop), nullptr, 0);
    if (!impl->context) {
        close(fd);
        return fail("cannot set up a PipeWire context");
    }
    if (pw_thread_loop_start(impl->loop) < 0) {
        close(fd);
        return fail("cannot start the PipeWire thread");
    }

    // PipeWire keeps the pointer to an event table instead of copying it, so the tables are
    // static.
    static const pw_core_events coreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.error = &Impl::OnCoreError;
        return e;
    }();
    static const pw_registry_events registryEvents = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global_remove = &Impl::OnGlobalRemoved;
        return e;
    }();
    static const pw_stream_events streamEvents = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &Impl::OnStateChanged;
        e.param_changed = &Impl::OnParamChanged;
        e.process = &Impl::OnProcess;
        return e;
    }();

    // The thread is running, so PipeWire objects may be touched only under the loop lock. It also
    // holds callbacks back until the setup is complete.
    pw_thread_loop_lock(impl->loop);
    std::string why;
    // The connection closes `fd` from here on, on failure too.
    impl->core = pw_context_connect_fd(impl->context, fd, nullptr, 0);
    if (!impl->core) {
        why = std::string("cannot connect to PipeWire: ") + std::strerror(errno);
    } else {
        pw_core_add_listener(impl->core, &impl->coreListener, &coreEvents, impl.get());
        // Set before the registry listener is added, since `OnGlobalRemoved` compares against it.
        impl->node = node;
        impl->registry = pw_core_get_registry(impl->core, PW_VERSION_REGISTRY, 0);
        // Without a registry the stream still opens; only the notice of the node's removal is
        // missing.
        if (impl->registry) {
            pw_registry_add_listener(impl->registry, &impl->registryListener, &registryEvents,
                                     impl.get());
        }
        impl->stream =
            pw_stream_new(impl->core, "Orvane screen",
                          pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                            "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!impl->stream) {
            why = "cannot create the PipeWire stream";
        } else {
            pw_stream_add_listener(impl->stream, &impl->streamListener, &streamEvents, impl.get());
            // A consumer that offers no video format is not linked to the screen.
            uint8_t buffer[1024];
            spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
            // The rectangles and fractions are preferred, smallest and largest values. The lowest
            // rate of 0/1 also admits a stream with a variable rate.
            const spa_rectangle defSize = SPA_RECTANGLE(1920, 1080);
            const spa_rectangle minSize = SPA_RECTANGLE(1, 1);
            const spa_rectangle maxSize = SPA_RECTANGLE(16384, 16384);
            const spa_fraction defRate = SPA_FRACTION(60, 1);
            const spa_fraction minRate = SPA_FRACTION(0, 1);
            const spa_fraction maxRate = SPA_FRACTION(360, 1);
            // The choice counts five entries for four formats, because the first entry is the
            // default and has to be listed again among the alternatives.
            const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
                SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                                       SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                                       SPA_VIDEO_FORMAT_RGBA),
                SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defSize, &minSize, &maxSize),
                SPA_FORMAT_VIDEO_framerate,
                SPA_POD_CHOICE_RANGE_Fraction(&defRate, &minRate, &maxRate)));
            // Mapping the buffers is what fills the `data` pointer that `TakeBuffer` reads.
            // Success here only means that the request went out; the format is agreed later, on
            // the loop thread.
            const int r = pw_stream_connect(
                impl->stream, PW_DIRECTION_INPUT, node,
                pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), &format,
                1);
            if (r < 0)
                why = std::string("cannot connect to the screen stream: ") + std::strerror(-r);
        }
    }
    // Released before the wait below, which depends on callbacks from the loop thread, and before
    // any failure return, which stops that thread.
    pw_thread_loop_unlock(impl->loop);
    if (!why.empty())
        return fail(why);

    std::unique_lock<std::mutex> guard(impl->lock);
    const bool agreed = impl->formatKnown.wait_for(guard, kFormatTimeout, [&] {
        return impl->width > 0 || impl->ended.load(std::memory_order_acquire);
    });
    // The width decides, not `agreed`: a stream that agreed on a size and ended right after is
    // still returned, and `Ended` tells the caller.
    if (impl->width <= 0) {
        why = !impl->endReason.empty() ? impl->endReason
              : agreed                 ? "the screen stream ended before it began"
                                       : "the screen stream agreed on no picture format in time";
        guard.unlock();
        return fail(why);
    }
    guard.unlock();
    return std::unique_ptr<PipeWireScreen>(new PipeWireScreen(std::move(impl)));
}

int PipeWireScreen::Width() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->width;
}

int PipeWireScreen::Height() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->height;
}

// Needs no lock: the descriptor does not change after `Open`.
int PipeWireScreen::WakeFd() const {
    return impl_->wakeFd;
}

bool PipeWireScreen::Ended() const {
    return impl_->ended.load(std::memory_order_acquire);
}

std::string PipeWireScreen::EndReason() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->endReason;
}

bool PipeWireScreen::TakePicture(const ScreenRect& area, uint8_t* out, ScreenRect* changed) {
    uint64_t count = 0;
    // Emptied before `fresh` is looked at, so a picture that arrives later makes the descriptor
    // readable again. The wake sent by `End` is consumed here as well, so a false result should be
    // followed by a look at `Ended`.
    [[maybe_unused]] ssize_t n = read(impl_->wakeFd, &count, sizeof count);
    Impl& s = *impl_;
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.fresh)
        return false;
    const ScreenRect inside = IntersectRect(area, {0, 0, s.width, s.height});
    // `fresh` and `damage` stay set, so the picture is still there for a later take with another
    // area.
    if (inside.Empty())
        return false;
    // Outside the picture (it shrank since `area` was chosen) stays black.
    if (inside.width != area.width || inside.height != area.height)
        std::memset(out, 0, size_t(area.width) * area.height * 4);
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        // For an area at 100,50 that is 200 wide, in a picture 1920 wide, row 52 goes from byte
        // (52 × 1920 + 100) × 4 = 399760 to byte 2 × 200 × 4 = 1600.
        std::memcpy(out + (size_t(y - area.y) * area.width + (inside.x - area.x)) * 4,
                    s.picture.data() + (size_t(y) * s.width + inside.x) * 4,
                    size_t(inside.width) * 4);
    }
    // Damage of 20x10 at 110,60 in an area at 100,50 is reported as 20x10 at 10,10. Damage
    // entirely outside the area still gives true, with nothing marked as changed.
    ScreenRect touched = s.wholeNext ? area : IntersectRect(s.damage, area);
    touched.x -= area.x;
    touched.y -= area.y;
    *changed = touched;
    // Reset under the same lock as the copy, so a picture that comes in next starts a new count
    // and none falls between the two.
    s.damage = {};
    s.fresh = false;
    s.wholeNext = false;
    return true;
}

}  // namespace orvane
