#!/usr/bin/python3
"""A GlobalShortcuts back end for xdg-desktop-portal (impl interface version 1) that binds
every shortcut it is asked for and fires one when a test says so; and a Screenshot back end
that hands each request on to the real wlr back end, or refuses it when a test says so.

It owns org.freedesktop.impl.portal.desktop.notewicktest; the portal forwards the public
org.freedesktop.portal.GlobalShortcuts and .Screenshot calls to it when a .portal file in
XDG_DESKTOP_PORTAL_DIR names it. Tests control it on the same bus, at /io/notewick/Test:
  Press(s id) -> u       emits Activated then Deactivated for every session holding `id`
  Bound() -> s           JSON {session: {"app_id": ..., "shortcuts": {id: trigger}}}
  RefuseScreenshots(b)   answers screenshots with response 2 (refused) while true
"""
import json
import sys
import time

from gi.repository import Gio, GLib

BUS_NAME = 'org.freedesktop.impl.portal.desktop.notewicktest'
IMPL = 'org.freedesktop.impl.portal.GlobalShortcuts'
IMPL_XML = f'''<node><interface name="{IMPL}">
  <method name="CreateSession"><arg type="o" direction="in"/><arg type="o" direction="in"/>
    <arg type="s" direction="in"/><arg type="a{{sv}}" direction="in"/>
    <arg type="u" direction="out"/><arg type="a{{sv}}" direction="out"/></method>
  <method name="BindShortcuts"><arg type="o" direction="in"/><arg type="o" direction="in"/>
    <arg type="a(sa{{sv}})" direction="in"/><arg type="s" direction="in"/><arg type="a{{sv}}" direction="in"/>
    <arg type="u" direction="out"/><arg type="a{{sv}}" direction="out"/></method>
  <method name="ListShortcuts"><arg type="o" direction="in"/><arg type="o" direction="in"/>
    <arg type="u" direction="out"/><arg type="a{{sv}}" direction="out"/></method>
  <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{{sv}}"/></signal>
  <signal name="Deactivated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{{sv}}"/></signal>
  <signal name="ShortcutsChanged"><arg type="o"/><arg type="a(sa{{sv}})"/></signal>
  <property name="version" type="u" access="read"/>
</interface></node>'''
SESSION_XML = '''<node><interface name="org.freedesktop.impl.portal.Session">
  <method name="Close"/><signal name="Closed"/><property name="version" type="u" access="read"/>
</interface></node>'''
SCREENSHOT = 'org.freedesktop.impl.portal.Screenshot'
SCREENSHOT_XML = f'''<node><interface name="{SCREENSHOT}">
  <method name="Screenshot"><arg type="o" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="a{{sv}}" direction="in"/>
    <arg type="u" direction="out"/><arg type="a{{sv}}" direction="out"/></method>
  <property name="version" type="u" access="read"/>
</interface></node>'''
CONTROL_XML = '''<node><interface name="io.notewick.Test.Shortcuts">
  <method name="Press"><arg type="s" direction="in"/><arg type="u" direction="out"/></method>
  <method name="Bound"><arg type="s" direction="out"/></method>
  <method name="RefuseScreenshots"><arg type="b" direction="in"/></method>
</interface></node>'''
WLR = 'org.freedesktop.impl.portal.desktop.wlr'
refuse_screenshots = False

sessions = {}  # session handle -> {'app_id', 'shortcuts': {id: trigger description}, 'registration'}


def log(*parts):
    print(time.strftime('%H:%M:%S'), *parts, flush=True)


def bound_list(session):
    return [(sid, {'description': GLib.Variant('s', sid), 'trigger_description': GLib.Variant('s', trigger)})
            for sid, trigger in session['shortcuts'].items()]


def answer(invocation, code, results):
    invocation.return_value(GLib.Variant('(ua{sv})', (code, results)))


def on_session_call(connection, sender, path, interface, method, parameters, invocation):
    session = sessions.pop(path, None)
    if session:
        connection.unregister_object(session['registration'])
    invocation.return_value(None)


def bind(session, shortcuts):
    for sid, options in shortcuts:
        # A desktop shows the trigger it bound; this one binds the preferred trigger as asked.
        session['shortcuts'][sid] = 'Press ' + options.get('preferred_trigger', 'nothing')


def on_impl_call(connection, sender, path, interface, method, parameters, invocation):
    args = parameters.unpack()
    log(method, args)
    if method == 'CreateSession':
        _, handle, app_id, options = args
        node = Gio.DBusNodeInfo.new_for_xml(SESSION_XML)
        registration = connection.register_object(handle, node.interfaces[0], on_session_call, None, None)
        sessions[handle] = {'app_id': app_id, 'shortcuts': {}, 'registration': registration}
        answer(invocation, 0, {'session_handle': GLib.Variant('s', handle),
                               'shortcuts': GLib.Variant('a(sa{sv})', [])})
    elif method == 'BindShortcuts':
        _, handle, shortcuts, _, _ = args
        session = sessions.get(handle)
        if session is None:
            return answer(invocation, 2, {})
        bind(session, shortcuts)
        answer(invocation, 0, {'shortcuts': GLib.Variant('a(sa{sv})', bound_list(session))})
    elif method == 'ListShortcuts':
        session = sessions.get(args[1])
        if session is None:
            return answer(invocation, 2, {})
        answer(invocation, 0, {'shortcuts': GLib.Variant('a(sa{sv})', bound_list(session))})


def on_screenshot_call(connection, sender, path, interface, method, parameters, invocation):
    log(method, parameters.unpack(), 'refused' if refuse_screenshots else 'to wlr')
    if refuse_screenshots:
        return answer(invocation, 2, {})

    def done(bus, result):
        try:
            invocation.return_value(bus.call_finish(result))
        except GLib.Error as error:
            log('wlr failed:', error.message)
            answer(invocation, 2, {})

    connection.call(WLR, '/org/freedesktop/portal/desktop', SCREENSHOT, 'Screenshot', parameters,
                    GLib.VariantType('(ua{sv})'), Gio.DBusCallFlags.NONE, 30000, None, done)


def on_control_call(connection, sender, path, interface, method, parameters, invocation):
    global refuse_screenshots
    if method == 'RefuseScreenshots':
        (refuse_screenshots,) = parameters.unpack()
        return invocation.return_value(None)
    if method == 'Bound':
        state = {h: {'app_id': s['app_id'], 'shortcuts': s['shortcuts']} for h, s in sessions.items()}
        return invocation.return_value(GLib.Variant('(s)', (json.dumps(state),)))
    (sid,) = parameters.unpack()
    fired = 0
    for handle, session in sessions.items():
        if sid not in session['shortcuts']:
            continue
        stamp = int(time.monotonic() * 1000)
        for signal in ('Activated', 'Deactivated'):
            connection.emit_signal(None, '/org/freedesktop/portal/desktop', IMPL, signal,
                                   GLib.Variant('(osta{sv})', (handle, sid, stamp, {})))
        fired += 1
    log('press', sid, '->', fired)
    invocation.return_value(GLib.Variant('(u)', (fired,)))


def on_bus(connection, name):
    impl = Gio.DBusNodeInfo.new_for_xml(IMPL_XML).interfaces[0]
    connection.register_object('/org/freedesktop/portal/desktop', impl, on_impl_call,
                               lambda *a: GLib.Variant('u', 1), None)
    screenshot = Gio.DBusNodeInfo.new_for_xml(SCREENSHOT_XML).interfaces[0]
    connection.register_object('/org/freedesktop/portal/desktop', screenshot, on_screenshot_call,
                               lambda *a: GLib.Variant('u', 1), None)
    control = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML).interfaces[0]
    connection.register_object('/io/notewick/Test', control, on_control_call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, BUS_NAME, Gio.BusNameOwnerFlags.NONE, on_bus,
                 lambda c, n: log('owned', n), lambda c, n: (log('lost', n), sys.exit(1)))
GLib.MainLoop().run()
