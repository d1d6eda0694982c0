/*
 * Opens a session-bus connection, finds out who owns the portal's name, and gives clients the
 * paths, waits and result readers for its requests. `Connect` comes first: it sets the bus that
 * `Version` and `WaitUntil` use and the sender part that `RequestPath` needs. Answers arrive as
 * messages, which `WaitUntil` dispatches on the calling thread until the caller's condition holds.
 * Failures come back as negative errno values and are turned into text that names the portal.
 */
#include "platform/portal_bus.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace orvane {

namespace {
// Shared by all connections of the process, so two of them cannot produce the same token.
std::atomic<int> tokenCounter{0};
}  // namespace

// Microseconds of a clock that setting the system time does not move, so deadlines hold: 2 s and
// 5000999 ns give 2005000.
uint64_t MonotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000 + uint64_t(ts.tv_nsec) / 1000;
}

std::string PortalBusError(const char* portal, const char* what, int r, const sd_bus_error* e) {
    std::string text = std::string("the ") + portal + ": " + what + " failed: ";
    // The bus's own error says more than the errno, so it goes first; `r` must be negative for the
    // fallback.
    if (e && sd_bus_error_is_set(e))
        text += e->message ? e->message : e->name;
    else
        text += std::strerror(-r);
    return text;
}

int ReadPortalResults(sd_bus_message* m, std::initializer_list<PortalResult> fields) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0)
        return r;
    // Positive for each entry, zero at the end of the array, negative for a malformed message.
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0)
            return r;
        const PortalResult* field = nullptr;
        for (const PortalResult& f : fields) {
            if (std::strcmp(f.key, key) == 0)
                field = &f;
        }
        // A reader has to consume the whole variant, or leaving the entry fails.
        r = field ? field->read(m) : sd_bus_message_skip(m, "v");
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0)
            return r;
    }
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

int ReadHandleVariant(sd_bus_message* m, const char** value) {
    *value = nullptr;
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, &type, &contents);
    if (r < 0)
        return r;
    // The peeked contents are the signature inside the variant. The string read belongs to the
    // message and is valid only as long as it is.
    if (contents && (std::strcmp(contents, "s") == 0 || std::strcmp(contents, "o") == 0))
        return sd_bus_message_read(m, "v", contents, value);
    return sd_bus_message_skip(m, "v");
}

PortalBus::~PortalBus() {
    if (bus)
        sd_bus_flush_close_unref(bus);
}

bool PortalBus::Connect(const char* portal, std::string* error) {
    int r = sd_bus_open_user(&bus);
    if (r < 0) {
        bus = nullptr;
        *error = PortalBusError(portal, "connecting to the session bus", r, nullptr);
        return false;
    }
    sd_bus_set_method_call_timeout(bus, kPortalCallTimeoutUs);
    const char* unique = nullptr;
    if ((r = sd_bus_get_unique_name(bus, &unique)) < 0) {
        *error = PortalBusError(portal, "asking the bus for our name", r, nullptr);
        return false;
    }
    // Request paths leave out the colon and turn dots into underscores: ":1.42" becomes "1_42".
    senderPart = unique[0] == ':' ? unique + 1 : unique;
    for (char& c : senderPart) {
        if (c == '.')
            c = '_';
    }
    return true;
}

uint32_t PortalBus::Version(const char* interface, const char* portal, std::string* error) {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    uint32_t version = 0;
    // Reading the property starts the portal when the bus activates it on demand.
    int r = sd_bus_get_property_trivial(bus, kPortalName, kPortalPath, interface, "version", &e,
                                        'u', &version);
    sd_bus_message* reply = nullptr;
    if (r >= 0) {
        // Asked only after the property was read, when the portal is running and its name has an
        // owner.
        r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "GetNameOwner", &e, &reply, "s",
                               kPortalName);
    }
    const char* unique = nullptr;
    if (r >= 0)
        r = sd_bus_message_read(reply, "s", &unique);
    if (r >= 0 && unique)
        owner = unique;
    if (r < 0 && error) {
        *error = std::string("the desktop offers no ") + portal + ": " +
                 (sd_bus_error_is_set(&e) && e.message ? e.message : std::strerror(-r));
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&e);
    return r < 0 ? 0 : version;
}

std::string PortalBus::NewToken() {
    // The first token of process 4711 is "orvane4711_1".
    return "orvane" + std::to_string(getpid()) + "_" +
           std::to_string(tokenCounter.fetch_add(1) + 1);
}

std::string PortalBus::RequestPath(const std::string& token) const {
    return std::string(kPortalPath) + "/request/" + senderPart + "/" + token;
}

bool PortalBus::WaitUntil(const std::function<bool()>& done, uint64_t deadlineUs,
                          const char* portal, const char* what, std::string* error) const {
    while (!done()) {
        int r = sd_bus_process(bus, nullptr);
        if (r < 0) {
            *error = PortalBusError(portal, what, r, nullptr);
            return false;
        }
        // One message was handled; `done` is tested again before the next, and the queue is
        // emptied before any wait.
        if (r > 0)
            continue;
        const uint64_t now = MonotonicUs();
        if (now >= deadlineUs) {
            *error = std::string("the ") + portal + " did not answer " + what + " in time";
            return false;
        }
        // The check above keeps the unsigned difference positive. With a deadline of 5000000 and
        // now at 4200000, it sleeps for at most 800000 µs; an early return just goes round again.
        if ((r = sd_bus_wait(bus, deadlineUs - now)) < 0) {
            *error = PortalBusError(portal, what, r, nullptr);
            return false;
        }
    }
    return true;
}

}  // namespace orvane
