/*
 * Obtains a monitor's picture stream by a fixed run of D-Bus calls on one connection:
 * CreateSession, SelectSources, Start, then OpenPipeWireRemote for the descriptor. The first three
 * go through Impl::Request, which sends the call and waits until OnResponse has filled an Answer;
 * Open takes the session handle, node and token from there. Impl holds the session handle and
 * closes the session when destroyed, so an early return from Open ends it too. Restore tokens are
 * shared between objects in one map behind a mutex: Open reads one before SelectSources and files
 * the new one after Start.
 */
#include "platform/screencast_portal.h"

#include "platform/portal_bus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace orvane {

namespace {

constexpr const char* kPortalTitle = "screen-cast portal";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";

// A Response comes when the desktop has decided. Start may show the user a dialog, which gets
// longer; nothing waits without end.
constexpr uint64_t kAnswerTimeoutUs = 10'000'000;
constexpr uint64_t kStartAnswerTimeoutUs = 120'000'000;

// Source types and cursor modes of the ScreenCast interface.
constexpr uint32_t kSourceMonitor = 1;
constexpr uint32_t kCursorHidden = 1;
constexpr uint32_t kCursorEmbedded = 2;
// Persist until the user revokes it, so that the desktop does not ask again.
constexpr uint32_t kPersistUntilRevoked = 2;

// The desktop's permissions, per monitor name ("" the newest), kept for the life of the process.
std::mutex tokenLock;
// Guarded by tokenLock; the accessors hand out copies, so no reference into the map outlives the
// lock.
std::map<std::string, std::string> restoreTokens;

std::string BusError(const char* what, int r, const sd_bus_error* e) {
    return PortalBusError(kPortalTitle, what, r, e);
}

// What a Request's Response carried that we use.
struct Answer {
    // Set by OnResponse even when the rest cannot be read, since this is what ends the wait in
    // Request. The other fields then keep their defaults, which is why Open tests sessionHandle
    // and hasNode.
    bool arrived = false;
    uint32_t code = 0;
    std::string sessionHandle;
    std::string restoreToken;
    uint32_t node = 0;
    bool hasNode = false;
    int streams = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// Reads the array of (node, properties) with `m` standing just before it, and leaves `m` just
// after it. Negative on a read error, in sd-bus's manner.
int ReadStreams(sd_bus_message* m, Answer& a) {
    int r = sd_bus_message_enter_container(m, 'a', "(ua{sv})");
    if (r < 0)
        return r;
    // Only the first stream: we ask for one monitor.
    bool first = true;
    // Entering gives 0 at the end of the array and a negative value on an error; both end the
    // loop, and the check after it tells them apart.
    while ((r = sd_bus_message_enter_container(m, 'r', "ua{sv}")) > 0) {
        uint32_t node = 0;
        if ((r = sd_bus_message_read(m, "u", &node)) < 0)
            return r;
        if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0)
            return r;
        while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
            const char* key = nullptr;
            if ((r = sd_bus_message_read(m, "s", &key)) < 0)
                return r;
            if (first && std::strcmp(key, "size") == 0) {
                r = sd_bus_message_read(m, "v", "(ii)", &a.width, &a.height);
            } else if (first && std::strcmp(key, "position") == 0) {
                r = sd_bus_message_read(m, "v", "(ii)", &a.x, &a.y);
            } else {
                // Unwanted values must still be stepped over: a container cannot be left while
                // part of it is unread.
                r = sd_bus_message_skip(m, "v");
            }
            if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0)
                return r;
        }
        // Two levels to leave here: the property array, then the struct around it.
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0 ||
            (r = sd_bus_message_exit_container(m)) < 0) {
            return r;
        }
        // The node counts only once its whole entry was read, so hasNode is not set by a broken
        // first entry.
        if (first) {
            a.node = node;
            a.hasNode = true;
        }
        first = false;
        ++a.streams;
    }
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

int OnResponse(sd_bus_message* m, void* userdata, sd_bus_error*) {
    Answer& a = *static_cast<Answer*>(userdata);
    a.arrived = true;
    if (sd_bus_message_read(m, "u", &a.code) < 0 || a.code != 0)
        return 0;
    ReadPortalResults(m, {{"session_handle",
                           [&](sd_bus_message* v) {
                               const char* value = nullptr;
                               // `value` points into the message, which goes away after the
                               // callback, so the text is copied into the Answer.
                               const int r = ReadHandleVariant(v, &value);
                               if (r >= 0 && value)
                                   a.sessionHandle = value;
                               return r;
                           }},
                          {"restore_token",
                           [&](sd_bus_message* v) {
                               const char* value = nullptr;
                               const int r = sd_bus_message_read(v, "v", "s", &value);
                               if (r >= 0 && value)
                                   a.restoreToken = value;
                               return r;
                           }},
                          {"streams", [&](sd_bus_message* v) {
                               int r = sd_bus_message_enter_container(v, 'v', "a(ua{sv})");
                               if (r >= 0 && (r = ReadStreams(v, a)) >= 0)
                                   r = sd_bus_message_exit_container(v);
                               return r;
                           }}});
    return 0;
}

// One entry of an a{sv} options dictionary.
template <typename T>
int AppendOption(sd_bus_message* m, const char* key, const char* type, T value) {
    // The value travels as a C variadic argument, so T must be exactly what `type` reads: uint32_t
    // for "u", int for "b", a char pointer for "s". A wrong type compiles and is misread at run
    // time.
    return sd_bus_message_append(m, "{sv}", key, type, value);
}

}  // namespace

bool WaylandSession() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    // A WAYLAND_DISPLAY that is set but empty does not count; then XDG_SESSION_TYPE decides.
    return (display && *display) || (type && std::strcmp(type, "wayland") == 0);
}

struct ScreenCastPortal::Impl {
    PortalBus portal;
    // Another name for portal.bus, so it follows whatever Connect stores there. It must stay
    // declared after `portal`.
    sd_bus*& bus = portal.bus;
    std::string session;

    ~Impl() {
        // The session stays empty until CreateSession has succeeded, so there is nothing to close
        // before that. `portal` is destroyed after this body, so its connection can still carry
        // the call.
        if (bus && !session.empty()) {
            sd_bus_error e = SD_BUS_ERROR_NULL;
            sd_bus_call_method(bus, kPortalName, session.c_str(), kPortalSession, "Close", &e,
                               nullptr, "");
            sd_bus_error_free(&e);
        }
    }

    bool Connect(std::string* error) { return portal.Connect(kPortalTitle, error); }

    // Calls a method that answers with a Request, and waits for its Response. The Response is
    // subscribed to before the call, at the path the portal will use, so that it cannot be
    // missed. `fill` appends the arguments before the options; `addOptions` adds to them.
    template <typename Fill, typename Options>
    bool Request(const char* method, const char* what, Fill fill, Options addOptions,
                 uint64_t answerTimeoutUs, Answer& answer, std::string* error) {
        const std::string token = PortalBus::NewToken();
        // The same token names the path subscribed to and goes out as handle_token below; were
        // they to differ, the Response would come on a path nobody listens to.
        const std::string path = portal.RequestPath(token);
        sd_bus_slot* slot = nullptr;
        // The match keeps a pointer to the caller's `answer`, so the slot has to be released
        // before Request returns; `finish` does that.
        int r = sd_bus_match_signal(bus, &slot, portal.owner.c_str(), path.c_str(), kPortalRequest,
                                    "Response", OnResponse, &answer);
        if (r < 0) {
            *error = BusError(method, r, nullptr);
            return false;
        }
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error e = SD_BUS_ERROR_NULL;
        // Each return from here on goes through this. The unrefs accept null, so it also serves
        // when building the call failed halfway.
        auto finish = [&](bool ok) {
            sd_bus_message_unref(call);
            sd_bus_message_unref(reply);
            sd_bus_error_free(&e);
            sd_bus_slot_unref(slot);
            return ok;
        };
        r = sd_bus_message_new_method_call(bus, &call, kPortalName, kPortalPath, kScreenCast,
                                           method);
        // Each step runs only if the ones before it succeeded, so `r` holds the first failure for
        // the one check after the call.
        if (r >= 0)
            r = fill(call);
        if (r >= 0)
            r = sd_bus_message_open_container(call, 'a', "{sv}");
        if (r >= 0)
            r = AppendOption(call, "handle_token", "s", token.c_str());
        if (r >= 0)
            r = addOptions(call);
        if (r >= 0)
            r = sd_bus_message_close_container(call);
        // The reply only says that the request was taken, and is not read; the outcome comes in
        // the Response.
        if (r >= 0)
            r = sd_bus_call(bus, call, kPortalCallTimeoutUs, &e, &reply);
        if (r < 0) {
            *error = BusError(method, r, &e);
            return finish(false);
        }
        const std::string waited = std::string(method);
        // The wait takes a point in time, not a length, and it is counted from the reply to the
        // call: the time the call took is not subtracted.
        if (!portal.WaitUntil([&answer] { return answer.arrived; }, MonotonicUs() + answerTimeoutUs,
                              kPortalTitle, waited.c_str(), error)) {
            return finish(false);
        }
        // For Start, code 2 gives "the desktop's screen-cast portal failed to start the screen
        // cast"; code 1 gives kScreenShareRefused word for word, because callers look for that
        // text.
        if (answer.code != 0) {
            // 1: the user (or the desktop's policy) said no; anything else: it went wrong.
            *error = answer.code == 1
                         ? std::string(kScreenShareRefused)
                         : "the desktop's screen-cast portal failed to " + std::string(what);
            return finish(false);
        }
        return finish(true);
    }
};

ScreenCastPortal::ScreenCastPortal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ScreenCastPortal::~ScreenCastPortal() {
    // Closes the descriptor only if nobody took it; the session is closed afterwards, when impl_
    // is destroyed.
    if (pipeWireFd_ >= 0)
        close(pipeWireFd_);
}

int ScreenCastPortal::TakePipeWireFd() {
    const int fd = pipeWireFd_;
    // Forgetting the descriptor is what hands it over: otherwise the destructor would close it
    // under its new owner.
    pipeWireFd_ = -1;
    return fd;
}

void ScreenCastPortal::SetRestoreToken(const std::string& monitor, const std::string& token) {
    std::lock_guard<std::mutex> lock(tokenLock);
    if (token.empty())
        restoreTokens.erase(monitor);
    else
        restoreTokens[monitor] = token;
}

std::string ScreenCastPortal::RestoreToken(const std::string& monitor) {
    std::lock_guard<std::mutex> lock(tokenLock);
    // Looked up with find, not [], which would add an empty entry for RestoreTokens to report.
    const auto found = restoreTokens.find(monitor);
    return found == restoreTokens.end() ? std::string() : found->second;
}

std::map<std::string, std::string> ScreenCastPortal::RestoreTokens() {
    std::lock_guard<std::mutex> lock(tokenLock);
    return restoreTokens;
}

bool ScreenCastPortal::Available() {
    PortalBus portal;
    std::string error;
    // Uses a short-lived connection of its own and opens no session, so the user is not asked
    // anything. Version 0 means that the interface is not offered.
    return portal.Connect(kPortalTitle, &error) &&
           portal.Version(kScreenCast, kPortalTitle, nullptr) > 0;
}

std::unique_ptr<ScreenCastPortal> ScreenCastPortal::Open(bool embedCursor,
                                                         const std::string& monitor,
                                                         std::string* error) {
    // The steps below write their reason here without a null check, so the caller may pass a null
    // `error`; `fail` copies it out when there is somewhere to put it.
    std::string why;
    auto fail = [&]() -> std::unique_ptr<ScreenCastPortal> {
        if (error)
            *error = why;
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    if (!impl->Connect(&why))
        return fail();
    sd_bus* bus = impl->bus;
    const uint32_t version = impl->portal.Version(kScreenCast, kPortalTitle, &why);
    if (version == 0)
        return fail();

    auto noArgs = [](sd_bus_message*) { return 0; };
    Answer created;
    const std::string sessionToken = PortalBus::NewToken();
    if (!impl->Request(
            "CreateSession", "open a session", noArgs,
            [&](sd_bus_message* m) {
                return AppendOption(m, "session_handle_token", "s", sessionToken.c_str());
            },
            kAnswerTimeoutUs, created, &why)) {
        return fail();
    }
    // A Response can report success and still lack the handle; without one the later calls have no
    // object path to name.
    if (created.sessionHandle.empty()) {
        why = "the screen-cast portal gave no session";
        return fail();
    }
    // Stored at once: from here on each failing return closes the session through ~Impl. The
    // pointer taken next stays valid because this string is not changed again.
    impl->session = created.sessionHandle;
    const char* session = impl->session.c_str();
    auto sessionArg = [session](sd_bus_message* m) {
        return sd_bus_message_append(m, "o", session);
    };

    // A copy, so the lock is not held during the calls below. Empty when nothing is kept for this
    // monitor; the option is then left out and only persist_mode is sent.
    const std::string token = RestoreToken(monitor);
    Answer selected;
    if (!impl->Request(
            "SelectSources", "select the monitor", sessionArg,
            [&](sd_bus_message* m) {
                int rr = AppendOption(m, "types", "u", kSourceMonitor);
                if (rr >= 0)
                    rr = AppendOption(m, "multiple", "b", 0);
                if (rr >= 0)
                    rr = AppendOption(m, "cursor_mode", "u",
                                      embedCursor ? kCursorEmbedded : kCursorHidden);
                // Restoring a permission came with version 4 of the interface.
                if (rr >= 0 && version >= 4) {
                    rr = AppendOption(m, "persist_mode", "u", kPersistUntilRevoked);
                    if (rr >= 0 && !token.empty())
                        rr = AppendOption(m, "restore_token", "s", token.c_str());
                }
                return rr;
            },
            kAnswerTimeoutUs, selected, &why)) {
        return fail();
    }

    Answer started;
    if (!impl->Request(
            "Start", "start the screen cast",
            [session](sd_bus_message* m) { return sd_bus_message_append(m, "os", session, ""); },
            [](sd_bus_message*) { return 0; }, kStartAnswerTimeoutUs, started, &why)) {
        return fail();
    }
    if (!started.hasNode) {
        why = "the screen-cast portal started no stream";
        return fail();
    }
    // Which monitor it is for only the caller can tell (the dialog may have given another than
    // `monitor`): it files it under that one's name.
    if (!started.restoreToken.empty())
        SetRestoreToken("", started.restoreToken);

    sd_bus_message* reply = nullptr;
    sd_bus_error e = SD_BUS_ERROR_NULL;
    // Answers directly with the descriptor, with no Request or Response, so it does not go through
    // Impl::Request. The final 0 is the entry count of an empty options dictionary.
    int r = sd_bus_call_method(bus, kPortalName, kPortalPath, kScreenCast, "OpenPipeWireRemote", &e,
                               &reply, "oa{sv}", session, 0);
    int fd = -1;
    if (r >= 0) {
        int borrowed = -1;
        r = sd_bus_message_read(reply, "h", &borrowed);
        // The descriptor read belongs to the reply and is closed with it, so a duplicate is made
        // before the unref below. The 3 keeps the duplicate clear of the standard streams, and
        // close-on-exec keeps it out of programs started later.
        if (r >= 0 && (fd = fcntl(borrowed, F_DUPFD_CLOEXEC, 3)) < 0)
            r = -errno;
    }
    sd_bus_message_unref(reply);
    if (r < 0) {
        why = BusError("OpenPipeWireRemote", r, &e);
        sd_bus_error_free(&e);
        return fail();
    }
    std::unique_ptr<ScreenCastPortal> portal(new ScreenCastPortal(std::move(impl)));
    portal->pipeWireFd_ = fd;
    portal->node_ = started.node;
    // Checked before anyone uses it: a size or place no monitor has is no report at all.
    const ScreenRect place{started.x, started.y, started.width, started.height};
    // A stream reported without a size gives 0 x 0 and fails here, so place_ stays empty; 1920 x
    // 1080 at (1920, 0) passes. The stream is used either way.
    if (PlausibleStreamPlace(place))
        portal->place_ = place;
    portal->streams_ = started.streams;
    portal->token_ = started.restoreToken;
    return portal;
}

}  // namespace orvane
