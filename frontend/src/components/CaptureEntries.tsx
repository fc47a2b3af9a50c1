import { Command, invoke } from '../contract';

/** The ways to capture, for a panel with nothing in it yet; each failure goes to `onFailed`. */
export function CaptureEntries({ onFailed }: { onFailed: (error: unknown) => void }) {
  const screen = (delaySeconds: 0 | 3 | 5) => () => invoke(Command.capture_screen, { delaySeconds }).catch(onFailed);
  return (
    <div className="capture-entries" role="group" aria-label="Capture">
      <button type="button" className="btn btn-primary" onClick={() => invoke(Command.stop_screenshot).catch(onFailed)}>
        Capture region
      </button>
      <button type="button" className="btn btn-blue" onClick={() => invoke(Command.capture_window).catch(onFailed)}>
        Capture window
      </button>
      <button type="button" className="btn btn-blue" onClick={screen(0)}>
        Capture screen
      </button>
      <button type="button" className="btn btn-blue" onClick={screen(3)}>
        Capture with delay: 3 s
      </button>
      <button type="button" className="btn btn-blue" onClick={screen(5)}>
        Capture with delay: 5 s
      </button>
    </div>
  );
}
