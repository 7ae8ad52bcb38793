#!/usr/bin/python3
"""A settings portal for the tests: owns org.freedesktop.portal.Desktop on the
session bus and answers org.freedesktop.portal.Settings for the appearance
setting `color-scheme` (0 no preference, 1 dark, 2 light). The first argument
is the starting value; each line "color-scheme N" on stdin changes it and
emits SettingChanged. Prints "portal ready" once the name is owned and
"color-scheme N" after each change."""
import sys

from gi.repository import Gio, GLib

XML = """<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll">
      <arg name="namespaces" type="as" direction="in"/>
      <arg name="value" type="a{sa{sv}}" direction="out"/>
    </method>
    <method name="Read">
      <arg name="namespace" type="s" direction="in"/><arg name="key" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg name="namespace" type="s" direction="in"/><arg name="key" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg name="namespace" type="s"/><arg name="key" type="s"/><arg name="value" type="v"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""

PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"
NAMESPACE = "org.freedesktop.appearance"
state = {"color-scheme": int(sys.argv[1]) if len(sys.argv) > 1 else 0, "connection": None}


def on_call(connection, sender, path, interface, method, params, invocation):
    scheme = GLib.Variant("u", state["color-scheme"])
    if method == "ReadAll":
        invocation.return_value(GLib.Variant("(a{sa{sv}})", ({NAMESPACE: {"color-scheme": scheme}},)))
        return
    namespace, key = params.unpack()
    if namespace != NAMESPACE or key != "color-scheme":
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
    elif method == "ReadOne":
        invocation.return_value(GLib.Variant("(v)", (scheme,)))
    else:
        # The older Read answers a variant inside the variant.
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", scheme),)))


def on_get(connection, sender, path, interface, prop):
    return GLib.Variant("u", 2)


def on_stdin(channel, condition):
    line = channel.readline()
    if not line:
        return False
    words = line.split()
    if len(words) == 2 and words[0] == "color-scheme":
        state["color-scheme"] = int(words[1])
        state["connection"].emit_signal(None, PATH, INTERFACE, "SettingChanged",
                                        GLib.Variant("(ssv)", (NAMESPACE, "color-scheme",
                                                               GLib.Variant("u", state["color-scheme"]))))
        state["connection"].flush_sync(None)
        print(f"color-scheme {state['color-scheme']}", flush=True)
    return True


def main():
    loop = GLib.MainLoop()
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]

    def bus_acquired(connection, name):
        state["connection"] = connection
        connection.register_object(PATH, info, on_call, on_get, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                     bus_acquired, lambda *a: print("portal ready", flush=True), lambda *a: loop.quit())
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_stdin)
    loop.run()


if __name__ == "__main__":
    sys.exit(main())
