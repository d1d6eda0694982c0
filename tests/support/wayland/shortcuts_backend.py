#!/usr/bin/python3
"""A global-shortcuts backend for the headless test desktop (no packaged one works headless).

It implements org.freedesktop.impl.portal.GlobalShortcuts behind the real portal front end,
keeps what clients bound in a JSON file, and lets a test play the desktop's part through
org.orvane.test.Shortcuts at /org/orvane/test: press a shortcut (Activate), or assign another
trigger as a user would in the desktop's settings (Assign, which announces ShortcutsChanged).

  shortcuts_backend.py RECORD_FILE [ASSIGN]
ASSIGN ("id=TRIGGER;id=TRIGGER"): the triggers the desktop gives instead of the preferred ones.
"""
import json
import os
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.impl.portal.desktop.orvanetest"
IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"
SESSION = "org.freedesktop.impl.portal.Session"
CONTROL = "org.orvane.test.Shortcuts"


MODIFIER_NAMES = {"CTRL": "Ctrl", "ALT": "Alt", "SHIFT": "Shift", "LOGO": "Super", "NUM": "Num"}


def trigger_description(trigger):
    """How this desktop shows a trigger: "CTRL+ALT+F7" reads "Ctrl+Alt+F7", "SHIFT+r" "Shift+R"."""
    return "+".join(MODIFIER_NAMES.get(p, p.upper() if len(p) == 1 else p)
                    for p in trigger.split("+")) if trigger else ""


class Session(dbus.service.Object):
    def __init__(self, bus, path, app_id, backend):
        super().__init__(bus, path)
        self.path, self.app_id, self.backend = path, app_id, backend
        self.shortcuts = []  # [(id, description, trigger)]

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.backend.closed(self)

    @dbus.service.signal(SESSION, signature="")
    def Closed(self):
        pass


class Backend(dbus.service.Object):
    def __init__(self, bus, record_file, assign):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus, self.record_file, self.assign = bus, record_file, assign
        self.sessions = {}
        self.binds = []  # every BindShortcuts, in order
        self.closes = []
        self.control = Control(bus, self)
        self.write()

    def write(self):
        record = {"binds": self.binds, "closed": self.closes,
                  "sessions": [s.path for s in self.sessions.values()]}
        with open(self.record_file + ".new", "w") as f:
            json.dump(record, f, indent=1)
        os.replace(self.record_file + ".new", self.record_file)

    def closed(self, session):
        self.sessions.pop(session.path, None)
        session.remove_from_connection()
        self.closes.append(session.path)
        self.write()

    @staticmethod
    def listing(session):
        return dbus.Array([dbus.Struct((sid, dbus.Dictionary({
            "description": dbus.String(desc, variant_level=1),
            "trigger_description": dbus.String(trigger_description(trig), variant_level=1),
        }, signature="sv"))) for sid, desc, trig in session.shortcuts], signature="(sa{sv})")

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        self.sessions[str(session_handle)] = Session(self.bus, session_handle, str(app_id), self)
        self.write()
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(IMPL, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}")
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options):
        session = self.sessions.get(str(session_handle))
        if session is None:
            return dbus.UInt32(2), dbus.Dictionary({}, signature="sv")
        bound = []
        for sid, props in shortcuts:
            preferred = str(props.get("preferred_trigger", ""))
            bound.append({"id": str(sid), "description": str(props.get("description", "")),
                          "preferred_trigger": preferred})
        self.binds.append({"session": str(session_handle), "shortcuts": bound})
        session.shortcuts = [(b["id"], b["description"], self.assign.get(b["id"], b["preferred_trigger"]))
                             for b in bound]
        self.write()
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": self.listing(session)}, signature="sv")

    @dbus.service.method(IMPL, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        session = self.sessions.get(str(session_handle))
        if session is None:
            return dbus.UInt32(2), dbus.Dictionary({}, signature="sv")
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": self.listing(session)}, signature="sv")

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session_handle, shortcuts):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if interface == IMPL and prop == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"version": dbus.UInt32(1)} if interface == IMPL else {}


class Control(dbus.service.Object):
    """The test's hand on the desktop."""

    def __init__(self, bus, backend):
        super().__init__(bus, "/org/orvane/test")
        self.backend = backend

    def bound_sessions(self, sid):
        return [s for s in self.backend.sessions.values() if any(b[0] == sid for b in s.shortcuts)]

    @dbus.service.method(CONTROL, in_signature="s", out_signature="u")
    def Activate(self, sid):
        """Presses and releases a shortcut in every session that bound it; how many."""
        sessions = self.bound_sessions(str(sid))
        now = dbus.UInt64(int(time.monotonic() * 1000))
        for s in sessions:
            self.backend.Activated(dbus.ObjectPath(s.path), sid, now, dbus.Dictionary({}, signature="sv"))
            self.backend.Deactivated(dbus.ObjectPath(s.path), sid, now, dbus.Dictionary({}, signature="sv"))
        return dbus.UInt32(len(sessions))

    @dbus.service.method(CONTROL, in_signature="ss", out_signature="u")
    def Assign(self, sid, trigger):
        """The user gives a shortcut another trigger in the desktop's settings."""
        sessions = self.bound_sessions(str(sid))
        for s in sessions:
            s.shortcuts = [(i, d, str(trigger) if i == sid else t) for i, d, t in s.shortcuts]
            self.backend.ShortcutsChanged(dbus.ObjectPath(s.path), self.backend.listing(s))
        return dbus.UInt32(len(sessions))


def main():
    record_file = sys.argv[1]
    assign = {}
    for pair in (sys.argv[2] if len(sys.argv) > 2 else "").split(";"):
        if "=" in pair:
            k, v = pair.split("=", 1)
            assign[k] = v
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    Backend(bus, record_file, assign)
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
