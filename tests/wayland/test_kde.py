#!/usr/bin/env python3
"""Checks the real binary against KDE Plasma's own portal back end and kglobalaccel, headless (run by
kde.sh). The shortcut is bound through xdg-desktop-portal-kde's GlobalShortcuts and fired through
kglobalaccel's own D-Bus call. Prints one line per check and exits non-zero when any fails."""
import os
import subprocess
import sys
import time

from gi.repository import Gio, GLib
from PIL import Image

import screen_text

BUILD = os.environ['NOTEWICK_BUILD_DIR']
LOGS = os.environ['NOTEWICK_WAYLAND_LOGS']
# kglobalaccel names the component after the portal session's token, which the app fixes.
COMPONENT = '/component/notewick'
ASKED = 'Unable to toggle the overlay: '
PREFERRED = 0x14000041  # Meta+Ctrl+A, as Qt codes a key
GIVEN = 0x1C000041  # Meta+Ctrl+Alt+A
NO_KEY = 'Unable to register shortcut: the desktop bound no key to it (Meta+Ctrl+A'
FALLBACK = 'bind the command "notewick --capture" to a key'

failures = 0


def check(name, ok, detail=''):
    global failures
    failures += 0 if ok else 1
    print(f'{"PASS" if ok else "FAIL"} KDE: {name}' + (f' ({detail})' if detail else ''), flush=True)
    return ok


def info(text):
    print(f'INFO KDE: {text}', flush=True)


def wait_for(predicate, timeout=10.0, step=0.05):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


def kglobalaccel(method, *args):
    result = subprocess.run(['gdbus', 'call', '--session', '-d', 'org.kde.kglobalaccel', '-o', COMPONENT,
                             '-m', f'org.kde.kglobalaccel.Component.{method}', *args],
                            capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def grab(name):
    """The screen through kwin's own screenshot service (kde.sh lets any caller use it), kept in the
    logs as `name`; None when kwin gives none. The picture comes through a pipe, raw."""
    read_end, write_end = os.pipe()
    try:
        reply, _ = bus.call_with_unix_fd_list_sync(
            'org.kde.KWin', '/org/kde/KWin/ScreenShot2', 'org.kde.KWin.ScreenShot2', 'CaptureWorkspace',
            GLib.Variant('(a{sv}h)', ({}, 0)), GLib.VariantType('(a{sv})'), Gio.DBusCallFlags.NONE, 30000,
            Gio.UnixFDList.new_from_array([write_end]), None)
    except GLib.Error as error:
        os.close(read_end)
        info(f'no screen grab: {error.message}')
        return None
    finally:
        try:
            os.close(write_end)
        except OSError:
            pass
    (meta,) = reply.unpack()
    with os.fdopen(read_end, 'rb') as pipe:
        data = pipe.read()
    width, height, stride = meta['width'], meta['height'], meta['stride']
    image = Image.frombuffer('RGBA', (width, height), data, 'raw', 'BGRA', stride, 1).convert('RGB')
    image.save(os.path.join(LOGS, name))
    return image


# Qt's key code modifiers, as kglobalaccel stores a key.
QT_MODIFIERS = {0x10000000: 'Meta', 0x04000000: 'Ctrl', 0x08000000: 'Alt', 0x02000000: 'Shift'}


def key_parts(key):
    """A Qt key code as the parts of its name: 0x14000041 is {'Meta', 'Ctrl', 'A'}."""
    return {name for bit, name in QT_MODIFIERS.items() if key & bit} | {chr(key & 0x01FFFFFF)}


def active_keys():
    """The keys kglobalaccel has active for the shortcut (its defaults left out), as Qt codes."""
    answer = bus.call_sync('org.kde.kglobalaccel', COMPONENT, 'org.kde.kglobalaccel.Component', 'allShortcutInfos',
                           None, None, Gio.DBusCallFlags.NONE, 10000, None)
    for shortcut in answer.unpack()[0]:
        if shortcut[0] == 'capture-region':
            return [key for key in shortcut[6] if key]
    return None


def holder_of(key):
    """The component and shortcut kglobalaccel gives `key` to."""
    answer = bus.call_sync('org.kde.kglobalaccel', '/kglobalaccel', 'org.kde.KGlobalAccel', 'action',
                           GLib.Variant('(i)', (key,)), None, Gio.DBusCallFlags.NONE, 10000, None)
    return answer.unpack()[0][:2]


def give_key(key):
    """What the user does in KDE's shortcut settings: a key for the app's shortcut."""
    bus.call_sync('org.kde.kglobalaccel', '/kglobalaccel', 'org.kde.KGlobalAccel', 'setForeignShortcut',
                  GLib.Variant('(asai)', (['notewick', 'capture-region', 'notewick', 'Capture a screen region'], [key])),
                  None, Gio.DBusCallFlags.NONE, 10000, None)


def app_errors():
    with open(os.path.join(LOGS, 'app.stderr')) as f:
        return f.read()


def main():
    base = os.path.join(os.environ['XDG_RUNTIME_DIR'], 'app-kde')
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(base, 'data'), XDG_CONFIG_HOME=os.path.join(base, 'config'))
    started = time.monotonic()
    app = subprocess.Popen([os.path.join(BUILD, 'notewick')], env=env,
                           stdout=open(os.path.join(LOGS, 'app.stdout'), 'w'),
                           stderr=open(os.path.join(LOGS, 'app.stderr'), 'w'))
    try:
        # 1. The shortcut, listed in CreateSession's options (KDE 5.27 binds only those), reaches
        # kglobalaccel through the KDE back end.
        names = wait_for(lambda: (kglobalaccel('shortcutNames') or '').find("'capture-region'") >= 0, 30)
        check('the shortcut is bound through KDE\'s GlobalShortcuts back end', names,
              f'{(time.monotonic() - started) * 1000:.0f} ms after start')
        # KWin's own "Activate Window Demanding Attention" holds Meta+Ctrl+A, the trigger asked for:
        # kglobalaccel gives the shortcut no key, although the portal reports that trigger bound. The
        # app goes by kglobalaccel: it says so at start, and the welcome (a first start) tells the user
        # to bind `notewick --capture` and names no key. Read off the screen.
        check('Meta+Ctrl+A is KWin\'s, and kglobalaccel gives the shortcut no key',
              holder_of(PREFERRED) == ['kwin', 'Activate Window Demanding Attention'] and
              wait_for(lambda: active_keys() == [], 5), f'{holder_of(PREFERRED)}, {active_keys()}')
        check('the start-up line says no key is bound and how to bind the command',
              wait_for(lambda: NO_KEY in app_errors() and FALLBACK in app_errors(), 10), app_errors()[-300:])
        said = {}

        def read_welcome(name):
            screen = grab(name)
            said['text'] = screen_text.words(screen) if screen else ''
            said['badge'] = screen_text.badge_text(screen) if screen else None
            return said['text']
        check('the welcome says to bind a key to "notewick --capture" and names no key',
              wait_for(lambda: screen_text.BIND_ADVICE.search(read_welcome('main-window.png')) and said['badge'] is None, 30, 0.2),
              f'read {said["text"][:300]!r}, badge {said["badge"]!r}; see logs/kde/main-window.png')

        # The user gives it a key in KDE's settings (kglobalaccel's own call): the badge names that
        # key, which the page learns of long after it asked.
        give_key(GIVEN)
        check('kglobalaccel has the key given', wait_for(lambda: active_keys() == [GIVEN], 5), f'{active_keys()}')
        check('the welcome names the key kglobalaccel bound',
              wait_for(lambda: read_welcome('main-window-bound.png') and said['badge'] and
                       set(said['badge'].split('+')) == key_parts(GIVEN) and
                       'anywhere to capture a region' in said['text'], 30, 0.2),
              f'read {said["text"][:300]!r}, badge {said["badge"]!r}; see logs/kde/main-window-bound.png')

        # 2. kglobalaccel's own call fires it: the app asks KDE's Screenshot portal for the still.
        # Headless, KDE 5.27's portal refuses it (its dialog's QML modules come with Plasma's
        # workspace, not with the portal), and the app says why and lives on.
        fired = time.monotonic()
        check('kglobalaccel fires the shortcut', kglobalaccel('invokeShortcut', 'capture-region') == '()')
        answered = wait_for(lambda: ASKED in app_errors(), 10)
        check('the shortcut reaches the app, which asks for the still and reports the refusal',
              answered and 'the desktop refused the screenshot' in app_errors(), app_errors()[-300:])
        if answered:
            info(f'latency shortcut -> still refused: {(time.monotonic() - fired) * 1000:.0f} ms')

        # 3. The desktop's binding of `notewick --capture` reaches the running instance the same way.
        before = app_errors().count(ASKED)
        second = subprocess.run([os.path.join(BUILD, 'notewick'), '--capture'], env=env, timeout=30,
                                capture_output=True, text=True)
        check('"notewick --capture" hands over to the running instance', second.returncode == 0 and
              wait_for(lambda: app_errors().count(ASKED) > before, 10), f'exit {second.returncode}')
        check('the app lives on', app.poll() is None)
    finally:
        alive = app.poll() is None
        app.terminate()
        app.wait(10)
        check('app ran to the end without crashing', alive, f'exit {app.returncode}')
        found = [line.strip() for line in app_errors().splitlines() if '-CRITICAL **' in line]
        check('no GLib or GTK critical warning from the app', not found, '\n'.join(found[:3]))


if __name__ == '__main__':
    main()
    print(f'{failures} failed (KDE)', flush=True)
    sys.exit(1 if failures else 0)
