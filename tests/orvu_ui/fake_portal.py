#!/usr/bin/python3
"""A stand-in for the desktop portal's file chooser on a private session bus, for tests.
The request's title picks the answer: "cancel" -> cancelled, "error" -> ended with an error,
"vanish" -> the portal leaves the bus without answering (and comes back shortly after),
"remote" -> a non-local URI, anything else -> a chosen file. Every request's options are
appended as one JSON line to the file named by FAKE_PORTAL_LOG.
It also answers the Settings interface: org.gnome.desktop.interface enable-animations starts as
FAKE_PORTAL_ENABLE_ANIMATIONS says ("false" or, by default, true); a test changes it, and the
portal signals SettingChanged, with SetSetting on the interface org.plenko.test.FakePortal."""
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
CHOSEN = "file:///tmp/plenko%20fake/chosen%20file.csv"
SETTINGS = "org.freedesktop.portal.Settings"


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class FileChooser(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.name = dbus.service.BusName(BUS_NAME, bus)
        animations = os.environ.get("FAKE_PORTAL_ENABLE_ANIMATIONS", "true") != "false"
        self.settings = {"org.gnome.desktop.interface": {"enable-animations": dbus.Boolean(animations)}}

    def _setting(self, namespace, key):
        try:
            return self.settings[str(namespace)][str(key)]
        except KeyError:
            raise dbus.exceptions.DBusException("no such setting", name="org.freedesktop.portal.Error.NotFound")

    # Read wraps the value in a second variant, as real portals do; ReadOne does not.
    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        value = self._setting(namespace, key)
        return type(value)(value, variant_level=2)

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def ReadOne(self, namespace, key):
        return self._setting(namespace, key)

    @dbus.service.method(SETTINGS, in_signature="as", out_signature="a{sa{sv}}")
    def ReadAll(self, namespaces):
        return {ns: values for ns, values in self.settings.items() if not namespaces or ns in namespaces}

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass

    @dbus.service.method("org.plenko.test.FakePortal", in_signature="ssv")
    def SetSetting(self, namespace, key, value):
        self.settings.setdefault(str(namespace), {})[str(key)] = value
        self.SettingChanged(namespace, key, value)

    def _handle(self, kind, title, options, sender):
        token = str(options.get("handle_token", "t"))
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        entry = {"method": kind, "title": str(title)}
        for key in ("accept_label", "current_name"):
            if key in options:
                entry[key] = str(options[key])
        if "filters" in options:
            entry["filters"] = [[str(l), [str(g) for (_, g) in pats]] for (l, pats) in options["filters"]]
        log = os.environ.get("FAKE_PORTAL_LOG")
        if log:
            with open(log, "a") as f:
                f.write(json.dumps(entry) + "\n")
        request = Request(self.bus, path)
        title = str(title)
        if "vanish" in title:
            GLib.timeout_add(50, self._vanish)
        elif "cancel" in title:
            GLib.timeout_add(50, lambda: request.Response(dbus.UInt32(1), {}) and False)
        elif "error" in title:
            GLib.timeout_add(50, lambda: request.Response(dbus.UInt32(2), {}) and False)
        else:
            uri = "https://example.invalid/a.csv" if "remote" in title else CHOSEN
            GLib.timeout_add(
                50,
                lambda: request.Response(dbus.UInt32(0), {"uris": dbus.Array([uri], signature="s")}) and False)
        return dbus.ObjectPath(path)

    def _vanish(self):
        self.bus.release_name(BUS_NAME)
        GLib.timeout_add(300, self._return)
        return False

    def _return(self):
        self.name = dbus.service.BusName(BUS_NAME, self.bus)
        return False

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        return self._handle("OpenFile", title, options, sender)

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender")
    def SaveFile(self, parent, title, options, sender=None):
        return self._handle("SaveFile", title, options, sender)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    FileChooser(bus)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
