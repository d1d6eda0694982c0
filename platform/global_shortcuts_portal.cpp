/*
 * Asks the desktop's GlobalShortcuts portal for hot keys over the session bus and turns what the
 * portal says into a list of events. Open connects, subscribes to the portal's signals and creates
 * the session that Bind and Configure then name in their calls. Signal handlers run while the bus
 * is processed; apart from the one that answers CreateSession, they report by appending to the
 * shared event list, which ReadEvents hands to the caller. A lost session, portal or bus sets a
 * flag that is not cleared again: from then on Bind and Configure refuse, Fd gives -1 and no more
 * messages are processed.
 */
#include "platform/global_shortcuts_portal.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <utility>

#include "platform/portal_bus.h"

namespace orvane {

namespace {

constexpr const char* kPortalTitle = "global-shortcuts portal";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
// Opening a session involves no person; it answers at once or the portal is broken.
constexpr uint64_t kAnswerTimeoutUs = 10'000'000;
// What comes from the bus is kept within these bounds; more is not ours.
constexpr size_t kMaxShortcuts = 32;
// In bytes. Bounded cuts longer text to this length, while OnActivated ignores a longer id
// altogether.
constexpr size_t kMaxText = 256;

// The modifier bits of the hot-key setting.
constexpr uint32_t kAlt = 1, kControl = 2, kShift = 4;

// Copies the text, because strings read from a message point into that message and are valid only
// as long as it is. Null reads as empty; 300 bytes become the first 256.
std::string Bounded(const char* text) {
    std::string value = text ? text : "";
    if (value.size() > kMaxText)
        value.resize(kMaxText);
    return value;
}

// Reads a string from a variant; anything else is skipped and reads as empty.
int ReadVariantString(sd_bus_message* m, std::string& out) {
    char type = 0;
    const char* contents = nullptr;
    // Looks at the type without consuming anything: for a variant, `contents` is the signature of
    // the value inside, so "s" means a string.
    int r = sd_bus_message_peek_type(m, &type, &contents);
    if (r < 0)
        return r;
    // Skipping the whole variant leaves the read position at the next element, so an unexpected
    // type costs only this one value and not the rest of the message.
    if (type != 'v' || !contents || std::strcmp(contents, "s") != 0)
        return sd_bus_message_skip(m, "v");
    const char* value = nullptr;
    if ((r = sd_bus_message_read(m, "v", "s", &value)) >= 0)
        out = Bounded(value);
    return r;
}

// a(sa{sv}): each shortcut's id and its "trigger_description".
int ReadShortcutList(sd_bus_message* m, std::vector<AssignedShortcut>& out) {
    int r = sd_bus_message_enter_container(m, 'a', "(sa{sv})");
    if (r < 0)
        return r;
    // Entering gives a positive number for an element, 0 at the end of the array and a negative
    // one on error. The loop therefore ends for two reasons, and `r` has to be looked at after it;
    // the inner loop works the same way.
    while ((r = sd_bus_message_enter_container(m, 'r', "sa{sv}")) > 0) {
        const char* id = nullptr;
        if ((r = sd_bus_message_read(m, "s", &id)) < 0 ||
            (r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0)
            return r;
        AssignedShortcut shortcut{Bounded(id), {}};
        while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
            const char* key = nullptr;
            if ((r = sd_bus_message_read(m, "s", &key)) < 0)
                return r;
            r = std::strcmp(key, "trigger_description") == 0
                    ? ReadVariantString(m, shortcut.trigger)
                    : sd_bus_message_skip(m, "v");
            if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0)
                return r;
        }
        // Two levels are left here: first the a{sv} of properties, then the struct of this
        // shortcut.
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0 ||
            (r = sd_bus_message_exit_container(m)) < 0)
            return r;
        // Shortcuts past the limit are still read to their end and then dropped: sd-bus refuses to
        // leave an array that has unread elements, so breaking out early would make the final exit
        // fail.
        if (out.size() < kMaxShortcuts)
            out.push_back(std::move(shortcut));
    }
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

}  // namespace

// Writes a hot key as the portal's trigger text, with the modifiers in a fixed order. Control and
// Shift (2 + 4 = 6) with key 0x74 give "CTRL+SHIFT+F5", as 0x74 - 0x70 + 1 is 5; Alt (1) with 'R'
// gives "ALT+r". Keys other than A to Z, 0 to 9 and F1 to F12 give an empty string whatever the
// modifiers, and Bind sends no preferred trigger for an empty one.
std::string PortalTrigger(uint32_t modifiers, uint32_t virtualKey) {
    std::string key;
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        key = std::string(1, char(virtualKey - 'A' + 'a'));  // the key's own symbol, unshifted
    else if (virtualKey >= '0' && virtualKey <= '9')
        key = std::string(1, char(virtualKey));
    else if (virtualKey >= 0x70 && virtualKey <= 0x7B)
        key = std::string("F").append(std::to_string(virtualKey - 0x70 + 1));
    else
        return {};
    std::string trigger;
    if (modifiers & kControl)
        trigger += "CTRL+";
    if (modifiers & kAlt)
        trigger += "ALT+";
    if (modifiers & kShift)
        trigger += "SHIFT+";
    trigger += key;
    return trigger;
}

// The state behind the public class. The bus matches carry this object's address as their user
// data, so it must not move while they exist; it is kept on the heap, and moving the unique_ptr
// leaves the address as it is.
struct GlobalShortcutsPortal::Impl {
    // A bind waiting for its Response.
    struct Pending {
        Impl* impl = nullptr;
        sd_bus_slot* slot = nullptr;
        // Set by OnBindResponse. The entry and its slot are released later by ReadEvents, so that
        // a handler does not destroy the slot it is being called through.
        bool answered = false;
    };

    PortalBus portal;
    // 0 is treated as failure by Open, so an opened portal has at least 1; Configure needs 2.
    uint32_t version = 0;
    // Empty until CreateSession has accepted a handle, which tells the destructor whether there is
    // a session to close.
    std::string session;
    bool gone = false;
    std::vector<ShortcutsEvent> events;
    std::vector<sd_bus_slot*> matches;
    // A list, because each entry's address is the user data of its match: entries must stay in
    // place while others are added and erased, which a vector would not guarantee.
    std::list<Pending> pending;

    // The slots go first, since their handlers point into this object and its pending entries. The
    // session is closed only if it was created and is not known to be gone. A failed Close is
    // ignored, as nobody is left to be told.
    ~Impl() {
        for (Pending& p : pending)
            sd_bus_slot_unref(p.slot);
        for (sd_bus_slot* slot : matches)
            sd_bus_slot_unref(slot);
        if (portal.bus && !gone && !session.empty()) {
            sd_bus_error e = SD_BUS_ERROR_NULL;
            sd_bus_call_method(portal.bus, kPortalName, session.c_str(), kPortalSession, "Close",
                               &e, nullptr, "");
            sd_bus_error_free(&e);
        }
    }

    // Only the portal itself speaks for the portal.
    bool FromPortal(sd_bus_message* m) const {
        // The sender on a bus message is the unique name of the connection, so it is compared with
        // the owner's name and not with the portal's well-known one. A message without a sender is
        // not accepted.
        const char* sender = sd_bus_message_get_sender(m);
        return sender && sender == portal.owner;
    }

    // The first reason wins: if the session is closed and the portal then leaves the bus, one
    // kGone event is queued and it names the closed session.
    void MarkGone(std::string why) {
        if (gone)
            return;
        gone = true;
        ShortcutsEvent event;
        event.kind = ShortcutsEvent::Kind::kGone;
        event.error = std::move(why);
        events.push_back(std::move(event));
    }

    // Subscribes a handler to one signal of the portal's current owner. The handler gets this Impl
    // as its user data, so a handler that expects something else, such as OnBindResponse, needs a
    // match of its own. On success the slot is kept in `matches` for the destructor; on failure
    // nothing is kept and `error`, which must not be null, is filled.
    bool Match(const char* path, const char* interface, const char* member,
               sd_bus_message_handler_t handler, std::string* error) {
        sd_bus_slot* slot = nullptr;
        const int r = sd_bus_match_signal(portal.bus, &slot, portal.owner.c_str(), path, interface,
                                          member, handler, this);
        if (r < 0) {
            *error = PortalBusError(kPortalTitle, member, r, nullptr);
            return false;
        }
        matches.push_back(slot);
        return true;
    }

    // Activated(o session, s id, t timestamp, a{sv} options); Deactivated is not used.
    static int OnActivated(sd_bus_message* m, void* userdata, sd_bus_error*) {
        Impl& impl = *static_cast<Impl*>(userdata);
        const char* session = nullptr;
        const char* id = nullptr;
        // The order matters: `session` and `id` are set only once the read has succeeded. An id
        // that is too long is ignored and not cut, because a cut id would name another shortcut.
        // Returning 0 lets sd-bus go on to other handlers of the message.
        if (!impl.FromPortal(m) || sd_bus_message_read(m, "os", &session, &id) < 0 ||
            impl.session != session || std::strlen(id) > kMaxText)
            return 0;
        ShortcutsEvent event;
        event.kind = ShortcutsEvent::Kind::kActivated;
        event.id = id;
        impl.events.push_back(std::move(event));
        return 0;
    }

    // ShortcutsChanged(o session, a(sa{sv}) shortcuts).
    static int OnChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
        Impl& impl = *static_cast<Impl*>(userdata);
        const char* session = nullptr;
        if (!impl.FromPortal(m) || sd_bus_message_read(m, "o", &session) < 0 ||
            impl.session != session)
            return 0;
        ShortcutsEvent event;
        event.kind = ShortcutsEvent::Kind::kAssigned;
        // The event is queued only when the whole list was readable, so a list that breaks off
        // halfway is never taken for the full assignment.
        if (ReadShortcutList(m, event.shortcuts) >= 0)
            impl.events.push_back(std::move(event));
        return 0;
    }

    // Needs no check of the session, because Open matches this signal on the session's own object
    // path.
    static int OnSessionClosed(sd_bus_message* m, void* userdata, sd_bus_error*) {
        Impl& impl = *static_cast<Impl*>(userdata);
        if (impl.FromPortal(m))
            impl.MarkGone("the desktop closed the shortcuts session");
        return 0;
    }

    // NameOwnerChanged(s name, s old, s new) of the portal's name, from the bus itself.
    static int OnOwnerChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
        Impl& impl = *static_cast<Impl*>(userdata);
        const char* sender = sd_bus_message_get_sender(m);
        const char *name = nullptr, *before = nullptr, *after = nullptr;
        // This signal comes from the bus daemon, so FromPortal would reject it. An unchanged owner
        // is no loss; an empty new owner (the portal quit) or a different one (it was restarted)
        // is, since the session belonged to the old process.
        if (!sender || std::strcmp(sender, "org.freedesktop.DBus") != 0 ||
            sd_bus_message_read(m, "sss", &name, &before, &after) < 0 ||
            std::strcmp(name, kPortalName) != 0 || impl.portal.owner == after)
            return 0;
        impl.MarkGone("the portal left the session bus");
        return 0;
    }

    // Response(u code, a{sv} results) of a bind.
    static int OnBindResponse(sd_bus_message* m, void* userdata, sd_bus_error*) {
        Pending& pending = *static_cast<Pending*>(userdata);
        Impl& impl = *pending.impl;
        // A request is answered once; a second Response before ReadEvents has removed the entry
        // must not queue a second result.
        if (!impl.FromPortal(m) || pending.answered)
            return 0;
        pending.answered = true;
        ShortcutsEvent event;
        uint32_t code = 0;
        int r = sd_bus_message_read(m, "u", &code);
        // Code 0 is success and 1 means the user cancelled. Any other code, and a message whose
        // code cannot be read, is reported as a failure to bind.
        if (r < 0 || code != 0) {
            event.kind = ShortcutsEvent::Kind::kBindRefused;
            event.error = code == 1 ? "the desktop declined the shortcuts"
                                    : "the desktop failed to bind the shortcuts";
            impl.events.push_back(std::move(event));
            return 0;
        }
        event.kind = ShortcutsEvent::Kind::kAssigned;
        r = ReadPortalResults(m,
                              {{"shortcuts", [&](sd_bus_message* v) {
                                    // The reader goes into the variant, through the list and out
                                    // again, so that it stops just behind this value, where the
                                    // next result begins.
                                    int rv = sd_bus_message_enter_container(v, 'v', "a(sa{sv})");
                                    if (rv >= 0 && (rv = ReadShortcutList(v, event.shortcuts)) >= 0)
                                        rv = sd_bus_message_exit_container(v);
                                    return rv;
                                }}});
        if (r >= 0)
            impl.events.push_back(std::move(event));
        return 0;
    }

    // Response(u code, a{sv} results) of CreateSession.
    struct Created {
        Impl* impl = nullptr;
        bool arrived = false;
        uint32_t code = 0;
        std::string session;
    };
    // Fills the Created that CreateSession keeps on its stack and waits on; nothing is queued as
    // an event.
    static int OnCreated(sd_bus_message* m, void* userdata, sd_bus_error*) {
        Created& created = *static_cast<Created*>(userdata);
        if (!created.impl->FromPortal(m))
            return 0;
        // Set before the code is looked at, so that a refused or unreadable answer ends the wait
        // at once instead of running into the timeout. The session then stays empty, which
        // CreateSession rejects.
        created.arrived = true;
        if (sd_bus_message_read(m, "u", &created.code) < 0 || created.code != 0)
            return 0;
        ReadPortalResults(m, {{"session_handle", [&](sd_bus_message* v) {
                                   const char* value = nullptr;
                                   const int r = ReadHandleVariant(v, &value);
                                   if (r >= 0 && value)
                                       created.session = Bounded(value);
                                   return r;
                               }}});
        return 0;
    }

    // Makes a blocking round trip: the method call only starts the request, and the session handle
    // comes in a separate Response signal. Fills `error` and returns false when either fails or
    // the handle is not acceptable.
    bool CreateSession(std::string* error) {
        const std::string token = PortalBus::NewToken();
        const std::string sessionToken = PortalBus::NewToken();
        Created created;
        created.impl = this;
        sd_bus_slot* slot = nullptr;
        // Subscribed before the call, on the path that follows from our own token, because the
        // Response may arrive before the caller could learn the path from the reply.
        int r = sd_bus_match_signal(portal.bus, &slot, portal.owner.c_str(),
                                    portal.RequestPath(token).c_str(), kPortalRequest, "Response",
                                    OnCreated, &created);
        if (r < 0) {
            *error = PortalBusError(kPortalTitle, "CreateSession", r, nullptr);
            return false;
        }
        sd_bus_error e = SD_BUS_ERROR_NULL;
        // The 2 is the number of options that follow, each given as key, type and value. One token
        // names the request, the other the session.
        r = sd_bus_call_method(portal.bus, kPortalName, kPortalPath, kShortcuts, "CreateSession",
                               &e, nullptr, "a{sv}", 2, "handle_token", "s", token.c_str(),
                               "session_handle_token", "s", sessionToken.c_str());
        bool ok = r >= 0;
        if (!ok)
            *error = PortalBusError(kPortalTitle, "CreateSession", r, &e);
        sd_bus_error_free(&e);
        if (ok) {
            // The deadline is a point in time on the monotonic clock, 10 seconds from now, not a
            // duration.
            ok = portal.WaitUntil([&created] { return created.arrived; },
                                  MonotonicUs() + kAnswerTimeoutUs, kPortalTitle, "CreateSession",
                                  error);
        }
        // Released on success and failure alike before returning, because the match holds the
        // address of the local `created`.
        sd_bus_slot_unref(slot);
        if (!ok)
            return false;
        // The session is one of the portal's own objects, or none at all.
        const std::string own = std::string(kPortalPath) + "/session/";
        // An empty or shorter handle fails the prefix comparison too. The path must be valid
        // because it is later sent as an object path by Bind and Configure and is the target of
        // Close.
        if (created.code != 0 || created.session.compare(0, own.size(), own) != 0 ||
            !sd_bus_object_path_is_valid(created.session.c_str())) {
            *error = "the global-shortcuts portal gave no session";
            return false;
        }
        session = created.session;
        return true;
    }
};

GlobalShortcutsPortal::GlobalShortcutsPortal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete Impl, which only this file
// has.
GlobalShortcutsPortal::~GlobalShortcutsPortal() = default;

// Gives a portal that is ready for Bind, or null. Whatever step fails, `impl` goes out of scope
// and its destructor undoes what was done so far, including closing a session that already exists.
// `error` may be null here.
std::unique_ptr<GlobalShortcutsPortal> GlobalShortcutsPortal::Open(std::string* error) {
    std::string why;
    auto fail = [&]() -> std::unique_ptr<GlobalShortcutsPortal> {
        if (error)
            *error = why;
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    if (!impl->portal.Connect(kPortalTitle, &why))
        return fail();
    impl->version = impl->portal.Version(kShortcuts, kPortalTitle, &why);
    if (impl->version == 0)
        return fail();
    // Listening before the session exists, so that nothing it says is missed.
    if (!impl->Match(kPortalPath, kShortcuts, "Activated", &Impl::OnActivated, &why) ||
        !impl->Match(kPortalPath, kShortcuts, "ShortcutsChanged", &Impl::OnChanged, &why))
        return fail();
    // Added as a rule of its own because Match listens only to the portal's owner, while this
    // signal is sent by the bus. The arg0 condition lets through only changes of the portal's
    // name.
    sd_bus_slot* owner = nullptr;
    const std::string rule = std::string(
                                 "type='signal',sender='org.freedesktop.DBus',path='/org/"
                                 "freedesktop/DBus',interface='org.freedesktop.DBus',member="
                                 "'NameOwnerChanged',arg0='") +
                             kPortalName + "'";
    int r =
        sd_bus_add_match(impl->portal.bus, &owner, rule.c_str(), &Impl::OnOwnerChanged, impl.get());
    if (r < 0) {
        why = PortalBusError(kPortalTitle, "following the portal", r, nullptr);
        return fail();
    }
    impl->matches.push_back(owner);
    if (!impl->CreateSession(&why))
        return fail();
    // This can only come after CreateSession, as the path to listen on is the session handle.
    if (!impl->Match(impl->session.c_str(), kPortalSession, "Closed", &Impl::OnSessionClosed, &why))
        return fail();
    return std::unique_ptr<GlobalShortcutsPortal>(new GlobalShortcutsPortal(std::move(impl)));
}

uint32_t GlobalShortcutsPortal::Version() const {
    return impl_->version;
}

// True means only that the portal accepted the request. The outcome comes later from ReadEvents,
// as kAssigned with the shortcuts or as kBindRefused. Each call has its own token and pending
// entry, so several may be waiting at once. `error` must not be null.
bool GlobalShortcutsPortal::Bind(const std::vector<PortalShortcut>& shortcuts, std::string* error) {
    if (impl_->gone) {
        *error = "the global-shortcuts portal is gone";
        return false;
    }
    sd_bus* bus = impl_->portal.bus;
    const std::string token = PortalBus::NewToken();
    Impl::Pending& pending = impl_->pending.emplace_back();
    pending.impl = impl_.get();
    int r = sd_bus_match_signal(bus, &pending.slot, impl_->portal.owner.c_str(),
                                impl_->portal.RequestPath(token).c_str(), kPortalRequest,
                                "Response", &Impl::OnBindResponse, &pending);
    sd_bus_message* call = nullptr;
    sd_bus_error e = SD_BUS_ERROR_NULL;
    // From here on each step runs only if all before it succeeded, so the first error is kept in
    // `r` and every path reaches the one clean-up at the end. A new step must keep to this
    // pattern, and containers must be closed in the reverse order of opening.
    if (r >= 0)
        r = sd_bus_message_new_method_call(bus, &call, kPortalName, kPortalPath, kShortcuts,
                                           "BindShortcuts");
    if (r >= 0)
        r = sd_bus_message_append(call, "o", impl_->session.c_str());
    if (r >= 0)
        r = sd_bus_message_open_container(call, 'a', "(sa{sv})");
    for (const PortalShortcut& shortcut : shortcuts) {
        if (r >= 0)
            r = sd_bus_message_open_container(call, 'r', "sa{sv}");
        if (r >= 0)
            r = sd_bus_message_append(call, "s", shortcut.id.c_str());
        if (r >= 0)
            r = sd_bus_message_open_container(call, 'a', "{sv}");
        if (r >= 0)
            r = sd_bus_message_append(call, "{sv}", "description", "s",
                                      shortcut.description.c_str());
        // An option without a value is left out, so the desktop sees that no trigger is preferred.
        if (r >= 0 && !shortcut.preferredTrigger.empty())
            r = sd_bus_message_append(call, "{sv}", "preferred_trigger", "s",
                                      shortcut.preferredTrigger.c_str());
        if (r >= 0)
            r = sd_bus_message_close_container(call);
        if (r >= 0)
            r = sd_bus_message_close_container(call);
    }
    if (r >= 0)
        r = sd_bus_message_close_container(call);
    // No parent window: an X11 window of ours would need an identifier the portal takes.
    if (r >= 0)
        r = sd_bus_message_append(call, "sa{sv}", "", 1, "handle_token", "s", token.c_str());
    if (r >= 0)
        r = sd_bus_call(bus, call, kPortalCallTimeoutUs, &e, nullptr);
    // The entry is still the last one: sd_bus_call queues signals that arrive while it waits and
    // does not run their handlers, so nothing has touched `pending` since it was added. If the
    // match itself failed the slot is null, which unref accepts, as it does a null `call` below.
    if (r < 0) {
        *error = PortalBusError(kPortalTitle, "BindShortcuts", r, &e);
        sd_bus_slot_unref(pending.slot);
        impl_->pending.pop_back();
    }
    sd_bus_message_unref(call);
    sd_bus_error_free(&e);
    return r >= 0;
}

// Asks the desktop to show its own settings for this session's shortcuts. The method exists from
// version 2 of the interface, so with version 1 this returns false without calling. `error` must
// not be null.
bool GlobalShortcutsPortal::Configure(std::string* error) {
    if (impl_->gone || impl_->version < 2) {
        *error = "the global-shortcuts portal cannot open the desktop's shortcut settings";
        return false;
    }
    sd_bus_error e = SD_BUS_ERROR_NULL;
    const int r = sd_bus_call_method(impl_->portal.bus, kPortalName, kPortalPath, kShortcuts,
                                     "ConfigureShortcuts", &e, nullptr, "osa{sv}",
                                     impl_->session.c_str(), "", 0);
    if (r < 0)
        *error = PortalBusError(kPortalTitle, "ConfigureShortcuts", r, &e);
    sd_bus_error_free(&e);
    return r >= 0;
}

// For the caller to poll, not to close: the descriptor belongs to the bus connection. It becomes
// -1 once the portal is gone, so it has to be asked for again after reading events.
int GlobalShortcutsPortal::Fd() const {
    return impl_->gone ? -1 : sd_bus_get_fd(impl_->portal.bus);
}

bool GlobalShortcutsPortal::Gone() const {
    return impl_->gone;
}

// Runs the handlers for what has arrived, without waiting, and hands over the events in the order
// they were queued. When the portal is already gone it processes nothing but still returns what
// was queued, the kGone event included.
std::vector<ShortcutsEvent> GlobalShortcutsPortal::ReadEvents() {
    while (!impl_->gone) {
        // Each call does one piece of work and returns 0 when none is left, hence the loop. The
        // condition is checked every time because a handler may have set `gone`.
        const int r = sd_bus_process(impl_->portal.bus, nullptr);
        if (r < 0)
            impl_->MarkGone(PortalBusError(kPortalTitle, "reading the bus", r, nullptr));
        if (r <= 0)
            break;
    }
    // Now that no handler is running, the slots of answered binds can be released. Unanswered ones
    // stay for a later call.
    for (auto it = impl_->pending.begin(); it != impl_->pending.end();) {
        if (it->answered) {
            sd_bus_slot_unref(it->slot);
            it = impl_->pending.erase(it);
        } else {
            ++it;
        }
    }
    // Leaves the member empty, so each event is given out once.
    return std::exchange(impl_->events, {});
}

}  // namespace orvane
