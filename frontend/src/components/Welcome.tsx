import type { ReactNode } from 'react';
import { Command, invoke } from '../contract';
import { useShortcutBinding } from '../hooks/useShortcutBinding';
import { CaptureCommand, ShortcutBadge } from './ShortcutBadge';

/** The first start's word on what the program does and how to begin. */
export function Welcome({ onCaptureFailed }: { onCaptureFailed: (error: unknown) => void }) {
  const binding = useShortcutBinding();
  const captureNow = (
    <button type="button" className="btn btn-primary welcome-capture" onClick={() => invoke(Command.stop_screenshot).catch(onCaptureFailed)}>
      Capture now
    </button>
  );
  let howToCapture: ReactNode;
  if (binding.state === 'bound') {
    howToCapture = (
      <>
        Press <ShortcutBadge keys={binding.keys} /> anywhere to capture a region of the screen, or {captureNow}
      </>
    );
  } else if (binding.state === 'none') {
    howToCapture = (
      <>
        Bind a key to <CaptureCommand /> in your desktop&apos;s keyboard settings to capture a region of the screen from
        anywhere, or {captureNow}
      </>
    );
  } else {
    howToCapture = <>Capture a region of the screen: {captureNow}</>;
  }
  return (
    <section className="welcome" aria-labelledby="welcome-title">
      <h1 id="welcome-title">Welcome to Notewick</h1>
      <p>Notewick turns a screenshot of a user interface into code, using a vision model of your choice.</p>
      <p>{howToCapture}</p>
      <p>Choose the service that reads the screenshots below.</p>
    </section>
  );
}
