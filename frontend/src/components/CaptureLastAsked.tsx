import { useEffect, useState } from 'react';
import { Command, Event, type EventTable, invoke, listen } from '../contract';

type Asked = EventTable['capture_last_asked'];

/**
 * Another program asked to capture the last region again: nothing is captured until the user presses
 * Capture here, in the app's own window. The region is shown as the screen's coordinates.
 */
export function CaptureLastAsked() {
  const [asked, setAsked] = useState<Asked | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(
    () =>
      listen(Event.capture_last_asked, (payload) => {
        setFailure(null);
        setAsked(payload);
      }),
    [],
  );
  if (!asked) return null;
  const { region } = asked;
  const capture = () => {
    setAsked(null);
    invoke(Command.capture_last_region).catch((error: unknown) => {
      setFailure(String(error));
      setAsked({ region });
    });
  };
  return (
    <div className="capture-asked-backdrop">
      <div className="capture-asked" role="dialog" aria-label="Capture the last region again">
        <p className="capture-asked-title">Another program asked to capture the last region again.</p>
        {region ? (
          <p className="capture-asked-region">
            The region at {region.x}, {region.y}, {region.width} × {region.height} pixels
          </p>
        ) : (
          <p className="capture-asked-region">No region has been captured yet.</p>
        )}
        {failure && <p className="capture-asked-failure">{failure}</p>}
        <div className="capture-asked-buttons">
          <button type="button" className="btn" onClick={() => setAsked(null)}>
            Cancel
          </button>
          {region && (
            <button type="button" className="btn btn-primary" onClick={capture}>
              Capture
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
