#!/usr/bin/env python3
"""Checks the real binary against KDE Plasma's own portal back end and kglobalaccel, headless (run by
kde.sh). The shortcut is bound through xdg-desktop-portal-kde's GlobalShortcuts and fired through
kglobalaccel's own D-Bus call. Prints one line per check and exits non-zero when any fails."""
import os
import subprocess
import sys
import time

BUILD = os.environ['NOTEWICK_BUILD_DIR']
LOGS = os.environ['NOTEWICK_WAYLAND_LOGS']
# kglobalaccel names the component after the portal session's token, which the app fixes.
COMPONENT = '/component/notewick'
ASKED = 'Unable to toggle the overlay: '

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
        check('no start-up error', 'Unable to register shortcut' not in app_errors(), app_errors()[-300:])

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


if __name__ == '__main__':
    main()
    print(f'{failures} failed (KDE)', flush=True)
    sys.exit(1 if failures else 0)
