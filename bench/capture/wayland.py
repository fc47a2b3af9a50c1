#!/usr/bin/python3
"""Region capture on Wayland, run in the session of tests/wayland/run.sh by wayland.sh.
  - ours: the release build of the app, its overlay opened by the desktop's shortcut (the session's
    GlobalShortcuts back end) over the portal's still; a drag with the virtual pointer over an
    800x500 region; timed from right before the button release is sent to the PNG appearing in the
    screenshot folder (the back end writes it under another name and renames it there, then
    announces it), polled every millisecond.
  - grim: `grim -g` of the same region of the same output as a whole process, as a user would run
    it instead (the wlroots screenshot protocol, no portal).
The two alternate, RUNS times after one round of warm-up. Each of our PNGs must hold exactly grim's
pixels. Prints the medians and the load average; last, ratio=<ours over grim>."""
import glob
import os
import statistics
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'wayland'))
import test_wayland as rig  # noqa: E402  the session's helpers: windows, shortcut, pointer, grabs

RUNS = int(os.environ.get('RUNS', '11'))
PICTURE = (900, 560)  # the known picture, a window at (100, 80)
REGION = (160, 100, 800, 500)  # x, y, width, height on the 1280x720 output
WORK = os.path.join(os.environ['XDG_RUNTIME_DIR'], 'bench')


def load():
    with open('/proc/loadavg') as f:
        return ' '.join(f.read().split()[:3])


def place(app_id, position, size=None):
    """Whether the window of `app_id` floats at `position` (with `size`); asks sway again until it
    does (a window still starting can miss the first request)."""
    node = next((w for w in rig.sway_windows() if w.get('app_id') == app_id and w.get('visible')), None)
    if node and (node['rect']['x'], node['rect']['y']) == position and (not size or node['rect']['width'] == size[0]):
        return True
    if node:
        resize = f'resize set {size[0]} {size[1]}, ' if size else ''
        rig.run('swaymsg', f'[app_id={app_id}] floating enable, {resize}move position {position[0]} {position[1]}')
    return False


def ours(pointer, screenshots):
    before = set(glob.glob(os.path.join(screenshots, '*.png')))
    time.sleep(1.1)  # screenshot names have a resolution of one second
    rig.press_shortcut()
    if not rig.wait_for(rig.overlay_shown, 10):
        raise RuntimeError('the overlay did not show')
    time.sleep(0.3)  # the page has drawn its frame over the still
    x, y, width, height = REGION
    pointer.send(f'move {x} {y}')
    time.sleep(0.05)
    pointer.send('down')
    for k in range(1, 11):
        time.sleep(0.02)
        pointer.send(f'move {x + width * k // 10} {y + height * k // 10}')
    time.sleep(0.05)
    released = time.monotonic()
    pointer.send('up')
    while True:
        made = set(glob.glob(os.path.join(screenshots, '*.png'))) - before
        if made:
            took = (time.monotonic() - released) * 1000
            break
        if time.monotonic() - released > 10:
            raise RuntimeError('no screenshot within 10 s of the release')
        time.sleep(0.001)
    rig.wait_for(lambda: not rig.overlay_shown() and rig.main_shown(), 10)
    return took, made.pop()


def grim(number):
    x, y, width, height = REGION
    path = os.path.join(WORK, f'grim-{number}.png')
    started = time.monotonic()
    subprocess.run(['grim', '-g', f'{x},{y} {width}x{height}', path], check=True)
    return (time.monotonic() - started) * 1000, path


def same_pixels(a, b):
    first, second = Image.open(a).convert('RGB'), Image.open(b).convert('RGB')
    return first.size == second.size and first.tobytes() == second.tobytes()


def main():
    os.makedirs(WORK, exist_ok=True)
    base = os.path.join(os.environ['XDG_RUNTIME_DIR'], 'app')
    screenshots = os.path.join(base, 'data', rig.APP_ID, 'screenshots')
    picture = subprocess.Popen([sys.executable, os.path.join(rig.HERE, 'pattern_window.py'), *map(str, PICTURE)])
    pointer = rig.Pointer()
    pointer.send('move 1270 710')  # the cursor off the region
    app = rig.start_app(base)
    try:
        # The main window right of the region, which shows the picture: the still and grim see the same.
        if not rig.wait_for(rig.main_shown, 30) or not rig.wait_for(lambda: place(rig.APP_ID, (1000, 80)), 30, 0.2) \
                or not rig.wait_for(lambda: place(rig.PATTERN_ID, (100, 80), PICTURE), 30, 0.2):
            sys.exit('the app or the picture did not come up')
        time.sleep(1)
        ours(pointer, screenshots)  # warm-up: the overlay's page loads at its first show
        grim(0)
        times = {'ours': [], 'grim': []}
        differ = 0
        for number in range(1, RUNS + 1):
            order = ['ours', 'grim'] if number % 2 else ['grim', 'ours']
            shots = {}
            for what in order:
                took, shots[what] = ours(pointer, screenshots) if what == 'ours' else grim(number)
                times[what].append(took)
            differ += 0 if same_pixels(shots['ours'], shots['grim']) else 1
        ours_ms, grim_ms = statistics.median(times['ours']), statistics.median(times['grim'])
        print(f'wayland (sway headless, pixman, 1280x720, region {REGION[2]}x{REGION[3]}), {RUNS} runs, '
              f'load {load()}')
        print(f'  ours: release -> PNG in the folder  median {ours_ms:.1f} ms  '
              f'(min {min(times["ours"]):.1f}, max {max(times["ours"]):.1f})')
        print(f'  grim -g (whole process)            median {grim_ms:.1f} ms  '
              f'(min {min(times["grim"]):.1f}, max {max(times["grim"]):.1f})')
        print(f'  captures whose pixels differ from grim\'s: {differ} of {RUNS}')
        print(f'ratio={float("inf") if differ else ours_ms / grim_ms:.2f}')
    finally:
        app.terminate()
        picture.terminate()
        pointer.close()
        app.wait(10)


if __name__ == '__main__':
    main()
