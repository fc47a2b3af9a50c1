#!/usr/bin/python3
"""A status-notifier watcher and host on the session bus, as a panel runs them, for the tests.

It owns org.kde.StatusNotifierWatcher, takes the items that register, and answers commands read
from stdin, one a line, each with one line of JSON on stdout:
  items              -> ["sender/path", ...] (an item goes when its process leaves the bus)
  menu               -> [{"id": n, "label": "...", "enabled": bool}, ...] of the first item's menu
  click LABEL        -> {"clicked": id} after sending the menu item's "clicked" event
It prints {"ready": true} once it owns the name.
"""
import json
import sys
import time

from gi.repository import Gio, GLib

WATCHER = 'org.kde.StatusNotifierWatcher'
XML = f'''<node><interface name="{WATCHER}">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>'''

items = []  # (bus name, object path)
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def say(value):
    print(json.dumps(value), flush=True)


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == 'RegisterStatusNotifierItem':
        service = params.unpack()[0]
        # An item names its object path (the bus name is the caller's) or its bus name.
        item = (sender, service) if service.startswith('/') else (service, '/StatusNotifierItem')
        if item not in items:
            items.append(item)
        connection.emit_signal(None, path, WATCHER, 'StatusNotifierItemRegistered',
                               GLib.Variant('(s)', (f'{item[0]}{item[1]}',)))
    invocation.return_value(None)


def on_owner_changed(connection, sender, path, interface, signal, params):
    # An item goes with the process that showed it, as a panel's watcher forgets it.
    name, _, new_owner = params.unpack()
    if not new_owner:
        items[:] = [item for item in items if item[0] != name]


def on_get(connection, sender, path, interface, name):
    if name == 'RegisteredStatusNotifierItems':
        return GLib.Variant('as', [f'{a}{b}' for a, b in items])
    if name == 'IsStatusNotifierHostRegistered':
        return GLib.Variant('b', True)
    return GLib.Variant('i', 0)


def call(name, path, interface, method, args, reply_type):
    return bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply_type),
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


def menu_of(item):
    name, path = item
    menu_path = call(name, path, 'org.freedesktop.DBus.Properties', 'Get',
                     GLib.Variant('(ss)', ('org.kde.StatusNotifierItem', 'Menu')), '(v)')[0]
    return name, menu_path


def entries(item):
    name, menu_path = menu_of(item)
    _, layout = call(name, menu_path, 'com.canonical.dbusmenu', 'GetLayout',
                     GLib.Variant('(iias)', (0, -1, [])), '(u(ia{sv}av))')
    found = []
    for child in layout[2]:
        child_id, props, _ = child
        if props.get('type') == 'separator' or props.get('visible', True) is False:
            continue
        found.append({'id': child_id, 'label': props.get('label', ''), 'enabled': props.get('enabled', True)})
    return found


def on_line(channel, condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    words = line.strip().split(' ', 1)
    try:
        if words[0] == 'items':
            say([f'{a}{b}' for a, b in items])
        elif words[0] == 'menu':
            say(entries(items[0]) if items else [])
        elif words[0] == 'click':
            entry = next(e for e in entries(items[0]) if e['label'] == words[1])
            name, menu_path = menu_of(items[0])
            call(name, menu_path, 'com.canonical.dbusmenu', 'Event',
                 GLib.Variant('(isvu)', (entry['id'], 'clicked', GLib.Variant('i', 0), int(time.time()))), '()')
            say({'clicked': entry['id']})
        else:
            say({'error': f'unknown command {words[0]}'})
    except Exception as error:  # the test reads the failure rather than waiting for a line
        say({'error': str(error)})
    return True


node = Gio.DBusNodeInfo.new_for_xml(XML)
bus.register_object('/StatusNotifierWatcher', node.interfaces[0], on_call, on_get, None)
bus.signal_subscribe('org.freedesktop.DBus', 'org.freedesktop.DBus', 'NameOwnerChanged', '/org/freedesktop/DBus',
                     None, Gio.DBusSignalFlags.NONE, on_owner_changed)
loop = GLib.MainLoop()
Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.NONE,
                               lambda *_: say({'ready': True}), lambda *_: (say({'error': 'name taken'}), loop.quit()))
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_line)
loop.run()
