import { Command, invoke } from '../contract';
import { ShortcutBadge } from './ShortcutBadge';

/** The first start's word on what the program does and how to begin. */
export function Welcome({ onCaptureFailed }: { onCaptureFailed: (error: unknown) => void }) {
  return (
    <section className="welcome" aria-labelledby="welcome-title">
      <h1 id="welcome-title">Welcome to Notewick</h1>
      <p>Notewick turns a screenshot of a user interface into code, using a vision model of your choice.</p>
      <p>
        Press <ShortcutBadge /> anywhere to capture a region of the screen, or{' '}
        <button type="button" className="btn btn-primary welcome-capture" onClick={() => invoke(Command.stop_screenshot).catch(onCaptureFailed)}>
          Capture now
        </button>
      </p>
      <p>Choose the service that reads the screenshots below.</p>
    </section>
  );
}
