#!/usr/bin/python3
"""A StatusNotifierWatcher with a host of its own, for the tests: owns the
watcher name on the session bus, accepts item registrations and writes one
line per call ("registered <bus name> <object path> from <sender>") to stdout.

With --keep-first it behaves as a host that keeps only the first item it was
given: a later registration of any other item is answered but ignored (its
line says "ignored" instead of "registered"), and the list of items holds the
first one alone."""
import sys

from gi.repository import Gio, GLib

XML = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>"""

items = []
keep_first = "--keep-first" in sys.argv[1:]


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        # An item may give its object path instead of a bus name.
        name, obj = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        entry = f"{name}{obj}"
        if keep_first and items and entry not in items:
            print(f"ignored {name} {obj} from {sender}", flush=True)
        else:
            if entry not in items:
                items.append(entry)
            connection.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                   "StatusNotifierItemRegistered", GLib.Variant("(s)", (entry,)))
            print(f"registered {name} {obj} from {sender}", flush=True)
    invocation.return_value(None)


def on_get(connection, sender, path, interface, prop):
    if prop == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if prop == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def main():
    loop = GLib.MainLoop()
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]

    def acquired(connection, name):
        print("watcher ready", flush=True)

    def bus_acquired(connection, name):
        connection.register_object("/StatusNotifierWatcher", info, on_call, on_get, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                     bus_acquired, acquired, lambda *a: (print("watcher name lost", flush=True), loop.quit()))
    Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierHost-test", Gio.BusNameOwnerFlags.NONE,
                     None, None, None)
    loop.run()


if __name__ == "__main__":
    sys.exit(main())
