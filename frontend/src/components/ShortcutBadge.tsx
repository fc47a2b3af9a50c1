import { useShortcutBinding } from '../hooks/useShortcutBinding';

/** The keys that press the capture shortcut, as the desktop names them. */
export function ShortcutBadge({ keys }: { keys: string }) {
  return <span className="badge">{keys}</span>;
}

/**
 * Where nothing presses the shortcut (the desktop binds none for programs, or refused it), the
 * desktop's own keyboard settings can bind a key to this command, which captures in the running
 * instance.
 */
export function CaptureCommand() {
  return <code className="capture-command">notewick --capture</code>;
}

/** The empty panels' heading: the shortcut "to take screenshot", or how to get one; nothing while the desktop answers. */
export function TakeScreenshotHint() {
  const binding = useShortcutBinding();
  if (binding.state === 'bound') {
    return (
      <>
        <ShortcutBadge keys={binding.keys} /> to take screenshot
      </>
    );
  }
  if (binding.state === 'none') {
    return (
      <>
        Bind a key to <CaptureCommand /> in your desktop&apos;s keyboard settings to take screenshots
      </>
    );
  }
  return null;
}
