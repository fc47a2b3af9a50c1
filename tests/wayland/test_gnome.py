#!/usr/bin/python3
"""Checks the real binary against GNOME Shell 43 and its own portal back end, headless (run by
gnome.sh). GNOME 43's portal has a Screenshot but no GlobalShortcuts: the app says how to bind
`notewick --capture`, and that command (from another launch, as the desktop's binding runs it)
opens the overlay over the portal's still; a drag writes exactly the pixels dragged over, Escape
closes the overlay, a refused screenshot says why and the app goes on. Input goes through mutter's
remote desktop service (mutter_input.py), the screen is read through the portal (the permission
the user grants once is set in the permission store). Prints one line per check."""
import glob
import os
import subprocess
import sys
import time
from urllib.parse import unquote, urlparse

from gi.repository import Gio, GLib
from PIL import Image

import test_wayland as sway  # the pattern and its checks
import screen_text

BUILD = os.environ['NOTEWICK_BUILD_DIR']
LOGS = os.environ['NOTEWICK_WAYLAND_LOGS']
HERE = os.path.dirname(os.path.abspath(__file__))
FALLBACK = 'bind the command "notewick --capture" to a key'
REFUSED = 'the desktop refused the screenshot'
PATTERN_SIZE = (400, 300)

failures = 0


def check(name, ok, detail=''):
    global failures
    failures += 0 if ok else 1
    print(f'{"PASS" if ok else "FAIL"} GNOME: {name}' + (f' ({detail})' if detail else ''), flush=True)
    return ok


def info(text):
    print(f'INFO GNOME: {text}', flush=True)


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def allow_screenshots(allowed):
    """The permission the desktop asks the user for once, as the store keeps it for this app
    (an unsandboxed program: the empty id on this portal, which has no Registry)."""
    bus.call_sync('org.freedesktop.impl.portal.PermissionStore', '/org/freedesktop/impl/portal/PermissionStore',
                  'org.freedesktop.impl.portal.PermissionStore', 'SetPermission',
                  GLib.Variant('(sbssas)', ('screenshot', True, 'screenshot', '', ['yes' if allowed else 'no'])),
                  None, Gio.DBusCallFlags.NONE, 10000, None)


def grab(name):
    """The screen through the portal's Screenshot (not interactive), kept in the logs as `name`."""
    token = f'grab{time.monotonic_ns()}'
    sender = bus.get_unique_name()[1:].replace('.', '_')
    path = f'/org/freedesktop/portal/desktop/request/{sender}/{token}'
    loop, answer = GLib.MainLoop(), {}

    def on_response(_connection, _sender, _path, _interface, _signal, parameters):
        answer['code'], answer['results'] = parameters.unpack()
        loop.quit()
    subscription = bus.signal_subscribe('org.freedesktop.portal.Desktop', 'org.freedesktop.portal.Request',
                                        'Response', path, None, Gio.DBusSignalFlags.NONE, on_response)
    bus.call_sync('org.freedesktop.portal.Desktop', '/org/freedesktop/portal/desktop',
                  'org.freedesktop.portal.Screenshot', 'Screenshot',
                  GLib.Variant('(sa{sv})', ('', {'handle_token': GLib.Variant('s', token),
                                                  'interactive': GLib.Variant('b', False)})),
                  None, Gio.DBusCallFlags.NONE, 30000, None)
    GLib.timeout_add_seconds(30, loop.quit)
    loop.run()
    bus.signal_unsubscribe(subscription)
    if answer.get('code') != 0:
        return None
    file = unquote(urlparse(answer['results']['uri']).path)
    image = Image.open(file).convert('RGB')
    os.replace(file, os.path.join(LOGS, name))
    return image


def find_pattern(screen):
    """The pattern's top-left corner on screen: its (0, 0) pixel with the ones around it in place."""
    if screen is None:
        return None
    pixels = screen.load()
    for y in range(screen.height - 30):
        for x in range(screen.width - 30):
            if pixels[x, y] == (0, 0, 160) and pixels[x + 1, y + 1] == (1, 1, 160) and \
                    pixels[x + 20, y + 10] == (20, 10, 160) and pixels[x + 7, y + 25] == (7, 25, 160):
                return (x, y)
    return None


# Clear of the overlay's hint and of the shell's notices along the top (the pattern sits at the top
# left, under the top bar).
POINTS = [(x, y) for x in range(10, 371, 40) for y in range(63, 290, 45)]


def overlay_over_pattern(origin, name):
    """Whether the screen shows the overlay over the still: the pattern where it was, dimmed."""
    screen = grab(name)
    if screen is None or not sway.follows_still(screen, origin, POINTS):
        return False
    at = (origin[0] + 200, origin[1] + 150)
    return screen.getpixel(at) != sway.pattern_pixel(200, 150)


def pattern_on_top():
    """A new pattern window, so that it is above the app's main window; and where it is."""
    process = subprocess.Popen([sys.executable, os.path.join(HERE, 'pattern_window.py'), *map(str, PATTERN_SIZE)])
    return process, sway.wait_for(lambda: find_pattern(grab('pattern.png')), 20, 0.2)


# Where GNOME puts the main window (centred: the pattern takes the top left corner), and a place
# that shows the background whatever the window's size.
MAIN_SPOT, BACKGROUND_SPOT = (800, 400), (1275, 715)


def main_window_left_out(before, overlay):
    """Whether the still leaves out the main window that was on screen before the overlay opened:
    where it was, the overlay shows the background (dimmed as the rest)."""
    if before.getpixel(MAIN_SPOT) == before.getpixel(BACKGROUND_SPOT):
        return None  # not there to leave out
    return overlay.getpixel(MAIN_SPOT) == overlay.getpixel(BACKGROUND_SPOT)


class Input:
    def __init__(self):
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, 'mutter_input.py')],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == 'ready'

    def send(self, command):
        self.process.stdin.write(command + '\n')
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        assert answer == 'ok', answer

    def drag(self, start, end, steps=10):
        self.send(f'move {start[0]} {start[1]}')
        time.sleep(0.05)
        self.send('down')
        for k in range(1, steps + 1):
            time.sleep(0.02)
            self.send(f'move {start[0] + (end[0] - start[0]) * k // steps} {start[1] + (end[1] - start[1]) * k // steps}')
        time.sleep(0.05)
        self.send('up')

    def close(self):
        self.process.stdin.close()
        self.process.wait(5)


def app_errors():
    with open(os.path.join(LOGS, 'app.stderr')) as f:
        return f.read()


def main():
    allow_screenshots(True)
    base = os.path.join(os.environ['XDG_RUNTIME_DIR'], 'app-gnome')
    screenshots = os.path.join(base, 'data', sway.APP_ID, 'screenshots')
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(base, 'data'), XDG_CONFIG_HOME=os.path.join(base, 'config'))
    capture = lambda: subprocess.run([os.path.join(BUILD, 'notewick'), '--capture'], env=env, timeout=30,
                                     capture_output=True, text=True)
    pointer = Input()
    pointer.send('move 1270 710')  # out of the pictures compared
    app = subprocess.Popen([os.path.join(BUILD, 'notewick')], env=env,
                           stdout=open(os.path.join(LOGS, 'app.stdout'), 'w'),
                           stderr=open(os.path.join(LOGS, 'app.stderr'), 'w'))
    pattern = None
    try:
        # 1. No GlobalShortcuts portal on GNOME 43: the start-up line says how to bind the command.
        said = sway.wait_for(lambda: FALLBACK in app_errors(), 30, 0.1)
        check('without a shortcut portal the app says to bind "notewick --capture"', said, app_errors()[-300:])
        # The welcome (a first start) tells the same, since nothing presses the shortcut here, and
        # names no shortcut; read off the screen (the main window as GNOME shows it, header bar too).
        said = {}

        def welcome_advises():
            said['screen'] = screen = grab('main-window.png')
            said['text'] = screen_text.words(screen) if screen else ''
            return screen_text.BIND_ADVICE.search(said['text'])
        advised = sway.wait_for(welcome_advises, 30, 0.2)
        check('the welcome says to bind a key to "notewick --capture" and names no shortcut',
              advised and 'Ctrl+A' not in said['text'] and screen_text.badge_box(said['screen']) is None,
              f'read: {said["text"][:400]!r}; see logs/gnome/main-window.png')
        pattern, origin = pattern_on_top()
        if not check('pattern window drawn above the app', origin, 'see logs/gnome/pattern.png'):
            return

        # 2. `notewick --capture` from another launch opens the running instance's overlay over the
        # portal's still, and a drag writes exactly the dragged region.
        started = time.monotonic()
        handed = capture()
        shown = sway.wait_for(lambda: overlay_over_pattern(origin, 'overlay.png'), 15, 0)
        check('"notewick --capture" opens the overlay over the portal\'s still', handed.returncode == 0 and shown,
              f'exit {handed.returncode}, see logs/gnome/overlay.png')
        info(f'latency "notewick --capture" -> overlay seen (through the portal\'s grabs): '
             f'{(time.monotonic() - started) * 1000:.0f} ms')
        if shown:
            before = Image.open(os.path.join(LOGS, 'pattern.png')).convert('RGB')
            left_out = main_window_left_out(before, Image.open(os.path.join(LOGS, 'overlay.png')).convert('RGB'))
            check('the still leaves out the app\'s own main window, hidden just before', left_out,
                  'main window not on screen before' if left_out is None else 'see logs/gnome/overlay.png')
            start, end = (origin[0] + 30, origin[1] + 20), (origin[0] + 230, origin[1] + 170)
            pointer.drag(start, end)
            released = time.monotonic()
            files = sway.wait_for(lambda: glob.glob(os.path.join(screenshots, '*.png')), 10, 0.01)
            info(f'latency release -> file written: {(time.monotonic() - released) * 1000:.0f} ms')
            if check('a drag writes a screenshot', files, screenshots):
                shot = Image.open(files[0]).convert('RGB')
                size = (end[0] - start[0], end[1] - start[1])
                wrong = sway.exact_pattern(shot, 30, 20) if shot.size == size else -1
                check('the screenshot holds exactly the dragged region', wrong == 0,
                      f'size {shot.size}, expected {size}, {wrong} pixels differ')

        # 3. Escape closes it (the page hears keys once it runs: pressed until it closes).
        pattern.terminate()
        pattern, origin = pattern_on_top()
        capture()
        if check('the overlay opens again', origin and sway.wait_for(lambda: overlay_over_pattern(origin, 'again.png'), 15, 0),
                 'see logs/gnome/again.png'):
            def escape_closes():
                pointer.send('key 0xff1b')
                return sway.wait_for(lambda: not overlay_over_pattern(origin, 'escaped.png'), 2, 0)
            check('Escape closes the overlay', sway.wait_for(escape_closes, 15, 0), 'see logs/gnome/escaped.png')

        # 4. Refused: the error says why and the app goes on.
        allow_screenshots(False)
        capture()
        check('a refused screenshot gives the error text', sway.wait_for(lambda: REFUSED in app_errors(), 10),
              app_errors()[-300:])
        check('the app lives on', app.poll() is None)
    finally:
        alive = app.poll() is None
        app.terminate()
        if pattern:
            pattern.terminate()
        pointer.close()
        app.wait(10)
        check('app ran to the end without crashing', alive, f'exit {app.returncode}')
        found = [line.strip() for line in app_errors().splitlines() if '-CRITICAL **' in line]
        check('no GLib or GTK critical warning from the app', not found, '\n'.join(found[:3]))


if __name__ == '__main__':
    main()
    print(f'{failures} failed (GNOME)', flush=True)
    sys.exit(1 if failures else 0)
