import { useState } from 'react';
import { convertFileSrc } from '../bridge';
import type { ScoreDifference, ScoreReply } from '../contract';
import type { Fidelity } from '../hooks/useFidelity';
import { DifferenceList } from './DifferenceList';
import { Picture } from './Picture';
import { RegionOutline } from './RegionOutline';
import { ScreenshotImage } from './ScreenshotImage';

export { FidelityBadge } from './FidelityBadge';

type Mode = 'screenshot' | 'onion' | 'side' | 'diff';

const MODES: { mode: Mode; label: string }[] = [
  { mode: 'screenshot', label: 'Screenshot' },
  { mode: 'onion', label: 'Overlay' },
  { mode: 'side', label: 'Side by side' },
  { mode: 'diff', label: 'Differences' },
];

interface PicturesProps {
  mode: Mode;
  path: string;
  reply: ScoreReply;
  opacity: number;
  chosen: ScoreDifference | null;
}

function Pictures({ mode, path, reply, opacity, chosen }: PicturesProps) {
  const src = convertFileSrc(path);
  // The render is drawn in CSS pixels, so both pictures are shown at the render's width, and a
  // difference's boxes (CSS pixels) fall where they are.
  const width = { width: `${reply.width}px` };
  if (mode === 'side') {
    return (
      <div className="compare-side">
        <div className="compare-stack">
          <Picture src={src} alt="Screenshot" style={width} />
          {chosen && <RegionOutline box={chosen.box} />}
        </div>
        <div className="compare-stack">
          <Picture src={reply.render} alt="Rendered page" style={width} />
          {chosen?.renderBox && <RegionOutline box={chosen.renderBox} render />}
        </div>
      </div>
    );
  }
  return (
    <div className="compare-stack">
      <Picture src={src} alt="Screenshot" style={width} />
      {mode !== 'screenshot' && (
        <Picture
          className="compare-top"
          src={mode === 'diff' ? reply.diff : reply.render}
          alt={mode === 'diff' ? 'Difference map' : 'Rendered page'}
          style={{ ...width, opacity: mode === 'diff' ? 0.6 : opacity, mixBlendMode: mode === 'diff' ? 'multiply' : 'normal' }}
        />
      )}
      {chosen && <RegionOutline box={chosen.box} />}
      {chosen?.renderBox && mode === 'onion' && <RegionOutline box={chosen.renderBox} render />}
    </div>
  );
}

function ModeButtons({ shown, onMode }: { shown: Mode; onMode: (mode: Mode) => void }) {
  return MODES.map(({ mode, label }) => (
    <button key={mode} type="button" className="btn btn-small" aria-pressed={shown === mode} onClick={() => onMode(mode)}>
      {label}
    </button>
  ));
}

/** The screenshot, and once scored its comparison with the rendered page and what differs. */
export function CompareView({ screenshotPath, fidelity }: { screenshotPath: string; fidelity: Fidelity }) {
  const [mode, setMode] = useState<Mode>('screenshot');
  const [opacity, setOpacity] = useState(0.5);
  // The difference chosen belongs to the reply it was chosen in; a new score clears it.
  const [choice, setChoice] = useState<{ reply: ScoreReply; index: number } | null>(null);
  const reply = fidelity.status === 'scored' ? fidelity.reply : fidelity.status === 'scoring' ? fidelity.last : null;
  const shown = reply ? mode : 'screenshot';
  const differences = reply?.differences ?? [];
  const selected = choice && choice.reply === reply ? choice.index : null;
  const chosen = selected === null ? null : (differences[selected] ?? null);
  return (
    <div className="compare-view">
      {reply && (
        <div className="compare-controls" role="group" aria-label="Compare with the rendered page">
          <ModeButtons shown={shown} onMode={setMode} />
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
      {reply?.differences && (
        <DifferenceList
          differences={differences}
          selected={selected}
          onSelect={(index) => setChoice(index === null ? null : { reply, index })}
        />
      )}
      <div className="results-screenshot">
        {!reply || (shown === 'screenshot' && !chosen) ? (
          <ScreenshotImage path={screenshotPath} />
        ) : (
          <Pictures mode={shown} path={screenshotPath} reply={reply} opacity={opacity} chosen={chosen} />
        )}
      </div>
    </div>
  );
}
