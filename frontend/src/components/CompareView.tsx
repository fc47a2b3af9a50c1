import { useState } from 'react';
import { convertFileSrc } from '../bridge';
import type { ScoreReply } from '../contract';
import type { Fidelity } from '../hooks/useFidelity';
import { Picture } from './Picture';
import { ScreenshotImage } from './ScreenshotImage';

type Mode = 'screenshot' | 'onion' | 'side' | 'diff';

const MODES: { mode: Mode; label: string }[] = [
  { mode: 'screenshot', label: 'Screenshot' },
  { mode: 'onion', label: 'Overlay' },
  { mode: 'side', label: 'Side by side' },
  { mode: 'diff', label: 'Differences' },
];

/** "Match 87%", "Scoring..." or why there is no score. */
export function FidelityBadge({ fidelity }: { fidelity: Fidelity }) {
  if (fidelity.status === 'none') return null;
  const text =
    fidelity.status === 'scoring'
      ? 'Scoring...'
      : fidelity.status === 'scored'
        ? `Match ${Math.round(fidelity.reply.score)}%`
        : `No score: ${fidelity.reason}`;
  return (
    <span className={`results-score results-score-${fidelity.status}`} role="status" title={text}>
      {text}
    </span>
  );
}

function Pictures({ mode, path, reply, opacity }: { mode: Mode; path: string; reply: ScoreReply; opacity: number }) {
  const src = convertFileSrc(path);
  // The render is drawn in CSS pixels, so both pictures are shown at the render's width.
  const width = { width: `${reply.width}px` };
  if (mode === 'side') {
    return (
      <div className="compare-side">
        <Picture src={src} alt="Screenshot" style={width} />
        <Picture src={reply.render} alt="Rendered page" style={width} />
      </div>
    );
  }
  return (
    <div className="compare-stack">
      <Picture src={src} alt="Screenshot" style={width} />
      <Picture
        className="compare-top"
        src={mode === 'diff' ? reply.diff : reply.render}
        alt={mode === 'diff' ? 'Difference map' : 'Rendered page'}
        style={{ ...width, opacity: mode === 'diff' ? 0.6 : opacity, mixBlendMode: mode === 'diff' ? 'multiply' : 'normal' }}
      />
    </div>
  );
}

/** The screenshot, and once scored its comparison with the rendered page. */
export function CompareView({ screenshotPath, fidelity }: { screenshotPath: string; fidelity: Fidelity }) {
  const [mode, setMode] = useState<Mode>('screenshot');
  const [opacity, setOpacity] = useState(0.5);
  const reply = fidelity.status === 'scored' ? fidelity.reply : fidelity.status === 'scoring' ? fidelity.last : null;
  const shown = reply ? mode : 'screenshot';
  return (
    <div className="compare-view">
      {reply && (
        <div className="compare-controls" role="group" aria-label="Compare with the rendered page">
          {MODES.map(({ mode: each, label }) => (
            <button
              key={each}
              type="button"
              className="btn btn-small"
              aria-pressed={shown === each}
              onClick={() => setMode(each)}
            >
              {label}
            </button>
          ))}
          {shown === 'onion' && (
            <input
              type="range"
              min={0}
              max={100}
              value={Math.round(opacity * 100)}
              aria-label="Rendered page opacity"
              onChange={(event) => setOpacity(Number(event.target.value) / 100)}
            />
          )}
        </div>
      )}
      <div className="results-screenshot">
        {shown === 'screenshot' || !reply ? (
          <ScreenshotImage path={screenshotPath} />
        ) : (
          <Pictures mode={shown} path={screenshotPath} reply={reply} opacity={opacity} />
        )}
      </div>
    </div>
  );
}
