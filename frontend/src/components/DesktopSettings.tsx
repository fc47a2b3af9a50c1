import { useEffect, useState } from 'react';
import { Command, type DesktopSettingsState as State, invoke } from '../contract';

const COMMANDS = {
  keepRunningInBackground: Command.set_keep_running_in_background,
  startAtLogin: Command.set_start_at_login,
  adjustBeforeCapturing: Command.set_adjust_before_capturing,
  loadRemoteInPreview: Command.set_load_remote_in_preview,
  sendScreenshotText: Command.set_send_screenshot_text,
} as const;

/**
 * The settings the back end keeps for the desktop and the capture. Each box changes at once and goes back
 * when the back end refuses; until the stored values arrive both are disabled.
 */
export function DesktopSettings() {
  const [state, setState] = useState<State | null>(null);
  useEffect(() => {
    let alive = true;
    invoke(Command.get_desktop_settings)
      .then((value) => {
        if (alive && value)
          setState({
            keepRunningInBackground: !!value.keepRunningInBackground,
            startAtLogin: !!value.startAtLogin,
            adjustBeforeCapturing: !!value.adjustBeforeCapturing,
            loadRemoteInPreview: !!value.loadRemoteInPreview,
            sendScreenshotText: value.sendScreenshotText !== false,
          });
      })
      .catch((error: unknown) => console.error(error));
    return () => {
      alive = false;
    };
  }, []);

  const change = (key: keyof State, enabled: boolean) => {
    setState((old) => (old ? { ...old, [key]: enabled } : old));
    invoke(COMMANDS[key], { enabled }).catch((error: unknown) => {
      console.error(error);
      setState((old) => (old ? { ...old, [key]: !enabled } : old));
    });
  };

  const box = (key: keyof State, label: string) => (
    <label className="checkbox-row">
      <input
        type="checkbox"
        checked={state?.[key] ?? false}
        disabled={state === null}
        onChange={(event) => change(key, event.target.checked)}
      />
      {label}
    </label>
  );
  return (
    <div className="form-row desktop-settings">
      {box('keepRunningInBackground', 'Keep running in the background')}
      {box('startAtLogin', 'Start at login')}
      {box('adjustBeforeCapturing', 'Adjust before capturing')}
      {box('loadRemoteInPreview', 'Load pictures and fonts from the web in the preview')}
      {box('sendScreenshotText', 'Send the text read from the screenshot')}
    </div>
  );
}
