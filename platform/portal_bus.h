// What every client of the desktop's portals (org.freedesktop.portal.Desktop on the session bus)
// does the same way: a connection of its own, the Request objects whose Response carries a
// method's answer, waits that end at a deadline, and errors that say which portal failed.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace orvane {

inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kPortalRequest = "org.freedesktop.portal.Request";
inline constexpr const char* kPortalSession = "org.freedesktop.portal.Session";
// A portal method answers at once; what it decides comes later in the Response.
inline constexpr uint64_t kPortalCallTimeoutUs = 5'000'000;

uint64_t MonotonicUs();

// "the <portal>: <what> failed: <the bus's message>".
std::string PortalBusError(const char* portal, const char* what, int r, const sd_bus_error* e);

// A field of the results (a{sv}) a Response carries: its key, and what reads its variant.
struct PortalResult {
    const char* key;
    std::function<int(sd_bus_message*)> read;
};
// Reads the results of a Response whose code has been read: each listed key's variant with
// its reader, any other key's skipped. A negative sd-bus error when the message is malformed.
int ReadPortalResults(sd_bus_message* m, std::initializer_list<PortalResult> fields);
// Reads a variant that holds a string or an object path (portals send handles as either)
// into `value`; a variant of another type is skipped and leaves `value` null.
int ReadHandleVariant(sd_bus_message* m, const char** value);

struct PortalBus {
    sd_bus* bus = nullptr;
    std::string senderPart;  // our unique name as request and session paths spell it
    // The portal's unique name, from Version on: only its messages are believed.
    std::string owner;

    PortalBus() = default;
    ~PortalBus();
    PortalBus(const PortalBus&) = delete;
    PortalBus& operator=(const PortalBus&) = delete;

    // Connects to the session bus. `portal` names the portal in the error.
    bool Connect(const char* portal, std::string* error);
    // The interface's version property, and the portal's owner; 0 (with `error`, naming
    // `portal`) when the portal does not offer the interface.
    uint32_t Version(const char* interface, const char* portal, std::string* error);
    // A token no other request or session of this process uses, and the path of the Request
    // object the portal makes for it (subscribed to before the call, so that its Response
    // cannot be missed).
    static std::string NewToken();
    std::string RequestPath(const std::string& token) const;
    // Handles what arrives until `done` says so; false (with `error`, naming `what`) when the
    // bus fails or `deadlineUs` (monotonic) passes first.
    bool WaitUntil(const std::function<bool()>& done, uint64_t deadlineUs, const char* portal,
                   const char* what, std::string* error) const;
};

}  // namespace orvane
