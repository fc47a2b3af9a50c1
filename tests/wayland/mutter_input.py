#!/usr/bin/python3
"""Pointer and keyboard for tests on GNOME's compositor, through mutter's own remote desktop
service (org.gnome.Mutter.RemoteDesktop), whose session lives as long as this process's bus
connection. Commands on standard input, one a line, each answered "ok" once mutter has taken it:
  move X Y     to (X, Y) in the layout's points: pushed into the top left corner the first time,
               then moved by the difference (mutter moves a remote pointer by exactly that), one
               axis at a time (mutter drops the horizontal part of a diagonal step along an edge)
  down | up    left button
  key KEYSYM   press and release of a key (X keysym, e.g. 0xff1b for Escape)"""
import sys

from gi.repository import Gio, GLib

BTN_LEFT = 0x110
NAME = 'org.gnome.Mutter.RemoteDesktop'
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(path, interface, method, args=None, reply=None):
    return bus.call_sync(NAME, path, interface, method, args, reply, Gio.DBusCallFlags.NONE, 10000, None)


session = call('/org/gnome/Mutter/RemoteDesktop', NAME, 'CreateSession', None, GLib.VariantType('(o)')).unpack()[0]
interface = NAME + '.Session'
call(session, interface, 'Start')


def motion(dx, dy):
    call(session, interface, 'NotifyPointerMotionRelative', GLib.Variant('(dd)', (dx, dy)))


at = None
print('ready', flush=True)
for line in sys.stdin:
    words = line.split()
    if words[0] == 'move':
        if at is None:
            motion(-100000, 0)
            motion(0, -100000)
            at = (0, 0)
        to = (int(words[1]), int(words[2]))
        motion(to[0] - at[0], 0)
        motion(0, to[1] - at[1])
        at = to
    elif words[0] in ('down', 'up'):
        call(session, interface, 'NotifyPointerButton', GLib.Variant('(ib)', (BTN_LEFT, words[0] == 'down')))
    elif words[0] == 'key':
        for pressed in (True, False):
            call(session, interface, 'NotifyKeyboardKeysym', GLib.Variant('(ub)', (int(words[1], 0), pressed)))
    print('ok', flush=True)
