#!/usr/bin/python3
# A desktop notification service of the tests' own on the session bus of
# DBUS_SESSION_BUS_ADDRESS: it owns org.freedesktop.Notifications, answers Notify with a new id
# and records each call as one JSON line in RECORD. READY is made once the name is owned.
#   notification_service.py RECORD READY
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>
"""

record, ready = sys.argv[1], sys.argv[2]
calls = 0


def on_call(connection, sender, path, interface, method, parameters, invocation):
    global calls
    if method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = parameters.unpack()
        calls += 1
        with open(record, "a", encoding="utf-8") as out:
            out.write(json.dumps({"app": app, "replaces": replaces, "icon": icon,
                                  "summary": summary, "body": body, "actions": actions,
                                  "hints": {k: v for k, v in hints.items()},
                                  "timeout": timeout}, ensure_ascii=False) + "\n")
        invocation.return_value(GLib.Variant("(u)", (calls,)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body"],)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("test", "dialmeter", "1", "1.2")))


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call)


def on_name(connection, name):
    open(ready, "w").close()


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *args: sys.exit(1))
GLib.MainLoop().run()
