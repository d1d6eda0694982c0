#include "platform/x11_screen.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>

namespace orvane {

namespace {

// XCB allocates replies with malloc and leaves them to the caller, so they must be released with
// free, not delete.
template <typename T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

}  // namespace

struct X11Screen::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    // One shared-memory segment, reused for every copy and grown when a larger one is needed.
    xcb_shm_seg_t shmSeg = 0;
    uint8_t* shmData = nullptr;
    size_t shmBytes = 0;
    std::vector<uint8_t> plainImage;  // the GetImage path's buffer
    xcb_damage_damage_t damage = 0;
    xcb_xfixes_region_t region = 0;
    uint8_t damageEventBase = 0;
    uint8_t xfixesEventBase = 0;
    uint8_t randrEventBase = 0;
    bool randrAvailable = false;
    bool randrMonitors = false;  // the server speaks RandR 1.5
    bool screenWatched = false;  // RandR notifications selected
};

X11Screen::X11Screen(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<X11Screen> X11Screen::Open(const char* displayName, std::string* error) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(displayName, &screenNumber);
    // xcb_connect returns an object even when it fails, and that object must still be passed to
    // xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        if (error) {
            const char* name = displayName ? displayName : std::getenv("DISPLAY");
            *error = std::string("cannot connect to the X display ") +
                     (name ? name : "(DISPLAY is not set)");
        }
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->connection = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    impl->root = it.data->root;
    std::unique_ptr<X11Screen> screen(new X11Screen(std::move(impl)));
    screen->width_ = it.data->width_in_pixels;
    screen->height_ = it.data->height_in_pixels;

    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (ext && ext->present) {
        Reply<xcb_shm_query_version_reply_t> v(
            xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        screen->shmAvailable_ = v != nullptr;
    }
    ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (ext && ext->present) {
        Reply<xcb_xfixes_query_version_reply_t> v(xcb_xfixes_query_version_reply(
            c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr));
        // Regions came with XFixes 2, and the damage code cannot work without them. The version
        // query itself is also required, as the extension expects it before other requests.
        screen->xfixesAvailable_ = v && v->major_version >= 2;
        screen->impl_->xfixesEventBase = ext->first_event;
    }
    ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (ext && ext->present) {
        Reply<xcb_damage_query_version_reply_t> v(xcb_damage_query_version_reply(
            c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr));
        // DAMAGE alone is not enough: CollectEvents moves the damage into an XFixes region to read
        // its rectangles.
        screen->damageAvailable_ = v != nullptr && screen->xfixesAvailable_;
        screen->impl_->damageEventBase = ext->first_event;
    }
    ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (ext && ext->present) {
        Reply<xcb_randr_query_version_reply_t> v(
            xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        screen->impl_->randrAvailable = v != nullptr;
        // The monitor list needs RandR 1.5: 1.4 gives false, 1.5 and 2.0 give true. Screen change
        // events need only randrAvailable.
        screen->impl_->randrMonitors =
            v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5));
        screen->impl_->randrEventBase = ext->first_event;
    }
    return screen;
}

// The server objects and the segment are released by requests on the connection, so the disconnect
// has to come last.
X11Screen::~X11Screen() {
    xcb_connection_t* c = impl_->connection;
    if (impl_->damage)
        xcb_damage_destroy(c, impl_->damage);
    if (impl_->region)
        xcb_xfixes_destroy_region(c, impl_->region);
    DetachShm();
    xcb_disconnect(c);
}

std::vector<ScreenMonitor> X11Screen::Monitors() {
    std::vector<ScreenMonitor> monitors;
    xcb_connection_t* c = impl_->connection;
    Reply<xcb_randr_get_monitors_reply_t> reply(
        impl_->randrMonitors
            ? xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, impl_->root, 1), nullptr)
            : nullptr);
    if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t& m = *it.data;
            ScreenMonitor monitor;
            monitor.rect = {m.x, m.y, m.width, m.height};
            monitor.primary = m.primary != 0;
            Reply<xcb_get_atom_name_reply_t> name(
                xcb_get_atom_name_reply(c, xcb_get_atom_name(c, m.name), nullptr));
            if (name) {
                monitor.name.assign(xcb_get_atom_name_name(name.get()),
                                    size_t(xcb_get_atom_name_name_length(name.get())));
            }
            // The number counts the monitors kept so far, not those reported. If the first one
            // reported has an empty rectangle and is dropped, a nameless second one becomes
            // "monitor-0".
            if (monitor.name.empty())
                monitor.name = "monitor-" + std::to_string(monitors.size());
            if (!monitor.rect.Empty())
                monitors.push_back(std::move(monitor));
        }
    }
    // Reached without RandR 1.5, after a failed request, or when every reported rectangle was
    // empty. The list is therefore never empty, which the front() call below relies on.
    if (monitors.empty()) {
        RefreshGeometry();
        monitors.push_back({"screen", {0, 0, width_, height_}, true});
    }
    // A desktop that names no primary monitor: the first one is.
    if (std::none_of(monitors.begin(), monitors.end(), [](const auto& m) { return m.primary; }))
        monitors.front().primary = true;
    return monitors;
}

// On failure the previous width and height stay as they were.
bool X11Screen::RefreshGeometry() {
    xcb_connection_t* c = impl_->connection;
    Reply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, impl_->root), nullptr));
    if (!g)
        return false;
    width_ = g->width;
    height_ = g->height;
    return true;
}

bool X11Screen::ConnectionLost() const {
    return xcb_connection_has_error(impl_->connection) != 0;
}

// Replaces the current segment with one of at least the given size. The old one goes first, so
// after a failure there is no segment and shmBytes is 0.
bool X11Screen::AttachShm(size_t bytes) {
    DetachShm();
    xcb_connection_t* c = impl_->connection;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    // We only read the pixels, so our mapping is read-only. The server writes them, which is why
    // its attach request below passes 0 for read-only.
    void* data = shmat(id, nullptr, SHM_RDONLY);
    if (data == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    impl_->shmSeg = xcb_generate_id(c);
    // The checked request waits for the server's answer. The server has therefore attached, or
    // refused, before the segment is marked for removal.
    xcb_generic_error_t* err =
        xcb_request_check(c, xcb_shm_attach_checked(c, impl_->shmSeg, id, 0));
    // Marked for removal at once: the segment goes away with the last process attached to
    // it, even if we crash.
    shmctl(id, IPC_RMID, nullptr);
    if (err) {
        std::free(err);
        shmdt(data);
        impl_->shmSeg = 0;
        return false;
    }
    impl_->shmData = static_cast<uint8_t*>(data);
    impl_->shmBytes = bytes;
    return true;
}

// Also ends the life of the pointer that GetImage returned from this segment. Does nothing when no
// segment is attached.
void X11Screen::DetachShm() {
    if (!impl_->shmData)
        return;
    xcb_shm_detach(impl_->connection, impl_->shmSeg);
    // The detach request has no reply to wait for, so without a flush it could sit in the output
    // buffer and the server would keep the memory.
    xcb_flush(impl_->connection);
    shmdt(impl_->shmData);
    impl_->shmData = nullptr;
    impl_->shmBytes = 0;
    impl_->shmSeg = 0;
}

void X11Screen::DisableShm() {
    DetachShm();
    shmAvailable_ = false;
}

const uint8_t* X11Screen::GetImage(const ScreenRect& r) {
    xcb_connection_t* c = impl_->connection;
    const size_t bytes = size_t(r.width) * r.height * 4;
    if (r.Empty())
        return nullptr;
    if (shmAvailable_) {
        // The segment only grows: after a 1920 × 1080 copy (8,294,400 bytes), an 800 × 600 copy
        // (1,920,000 bytes) reuses it from its start. AttachShm runs only when the rectangle does
        // not fit.
        if (bytes > impl_->shmBytes && !AttachShm(bytes)) {
            shmAvailable_ = false;  // no segment to be had: the plain path from now on
        } else {
            Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
                c,
                xcb_shm_get_image(c, impl_->root, int16_t(r.x), int16_t(r.y), uint16_t(r.width),
                                  uint16_t(r.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, impl_->shmSeg,
                                  0),
                nullptr));
            // A refused copy, such as a rectangle reaching outside the root window, gives null
            // without falling through to the plain path. Shared memory stays enabled until
            // DisableShm is called.
            return reply ? impl_->shmData : nullptr;
        }
    }
    Reply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, impl_->root, int16_t(r.x),
                                          int16_t(r.y), uint16_t(r.width), uint16_t(r.height), ~0u),
                            nullptr));
    // Callers read four bytes per pixel. A root window stored with 16 bits per pixel would deliver
    // about half of that, so it is reported as a failure instead of being read past its end.
    if (!reply || size_t(xcb_get_image_data_length(reply.get())) < bytes)
        return nullptr;
    // The reply is freed on return, so the pixels move to a buffer that outlives it.
    impl_->plainImage.assign(xcb_get_image_data(reply.get()),
                             xcb_get_image_data(reply.get()) + bytes);
    return impl_->plainImage.data();
}

bool X11Screen::QueryPointer(int& x, int& y) {
    xcb_connection_t* c = impl_->connection;
    Reply<xcb_query_pointer_reply_t> p(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, impl_->root), nullptr));
    // On another screen the coordinates would not refer to our root window. x and y are left
    // untouched then.
    if (!p || !p->same_screen)
        return false;
    x = p->root_x;
    y = p->root_y;
    return true;
}

bool X11Screen::ReadCursor(CursorImage& cursor) {
    if (!xfixesAvailable_)
        return false;
    xcb_connection_t* c = impl_->connection;
    Reply<xcb_xfixes_get_cursor_image_reply_t> r(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!r)
        return false;
    cursor.pointerX = r->x;
    cursor.pointerY = r->y;
    cursor.width = r->width;
    cursor.height = r->height;
    cursor.xhot = r->xhot;
    cursor.yhot = r->yhot;
    cursor.serial = r->cursor_serial;
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(r.get());
    // One 32-bit value per pixel with no row padding: a 24 × 24 cursor gives 576 entries.
    cursor.argb.assign(pixels, pixels + size_t(r->width) * r->height);
    return true;
}

void X11Screen::WatchCursorAndScreen() {
    xcb_connection_t* c = impl_->connection;
    if (xfixesAvailable_) {
        xcb_xfixes_select_cursor_input(c, impl_->root,
                                       XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    }
    // Once per connection: selecting again makes the server send a screen change at once
    // when the screen changed since this client last asked about it, which a recorder
    // re-initialising after each change would take for a new change, without end.
    if (impl_->randrAvailable && !impl_->screenWatched) {
        impl_->screenWatched = true;
        // A monitor turned on, off or to another mode need not change the root window's
        // size: its CRTC's notification says so. (Not the outputs': reading the monitors
        // makes some drivers probe their outputs, which would notify again and again.)
        xcb_randr_select_input(
            c, impl_->root,
            XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    }
    xcb_flush(c);
}

bool X11Screen::WatchDamage() {
    if (!damageAvailable_)
        return false;
    xcb_connection_t* c = impl_->connection;
    // The damage id doubles as the "already set up" mark, so a second call only repeats the
    // subscriptions. It is set back to 0 on failure, so that CollectEvents and the destructor
    // leave it alone.
    if (!impl_->damage) {
        impl_->region = xcb_generate_id(c);
        xcb_xfixes_create_region(c, impl_->region, 0, nullptr);
        impl_->damage = xcb_generate_id(c);
        // Non-empty level: one event when the damage region becomes non-empty; we then take
        // the whole region at once, however many drawing operations made it.
        xcb_generic_error_t* err =
            xcb_request_check(c, xcb_damage_create_checked(c, impl_->damage, impl_->root,
                                                           XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY));
        if (err) {
            std::free(err);
            impl_->damage = 0;
            return false;
        }
    }
    WatchCursorAndScreen();
    return true;
}

bool X11Screen::CollectEvents(ScreenEvents& events) {
    xcb_connection_t* c = impl_->connection;
    bool damaged = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        const uint8_t type = e->response_type & 0x7F;
        if (impl_->damage && type == impl_->damageEventBase + XCB_DAMAGE_NOTIFY) {
            damaged = true;
        } else if (xfixesAvailable_ && type == impl_->xfixesEventBase + XCB_XFIXES_CURSOR_NOTIFY) {
            events.cursorShapeChanged = true;
        } else if (impl_->randrAvailable &&
                   (type == impl_->randrEventBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                    type == impl_->randrEventBase + XCB_RANDR_NOTIFY)) {
            events.screenChanged = true;
        }
        std::free(e);
    }
    if (damaged) {
        // Move the accumulated damage into our region and read its rectangles.
        xcb_damage_subtract(c, impl_->damage, XCB_NONE, impl_->region);
        Reply<xcb_xfixes_fetch_region_reply_t> r(
            xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, impl_->region), nullptr));
        if (r) {
            const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(r.get());
            const int n = xcb_xfixes_fetch_region_rectangles_length(r.get());
            for (int i = 0; i < n; ++i) {
                events.damage.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
            }
        }
    }
    return !ConnectionLost();
}

// True with nothing set in `events` means a time-out or a wake-up. The caller must pass in cleared
// events, since leftover ones make it return without waiting.
bool X11Screen::WaitForEvents(int timeoutMs, int wakeFd, ScreenEvents& events) {
    xcb_connection_t* c = impl_->connection;
    xcb_flush(c);
    // Events that xcb already read from the socket (while waiting for a reply) would not wake
    // poll(): take those first.
    if (!CollectEvents(events))
        return false;
    if (!events.damage.empty() || events.cursorShapeChanged || events.screenChanged)
        return true;
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // The result is not needed: time-out, signal, wake-up and X data all lead to the same
    // collection. A negative wakeFd is left out by the count, and a negative timeout waits without
    // limit. wakeFd is not read here, so resetting it is up to the caller.
    poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
    return CollectEvents(events);
}

}  // namespace orvane
