import { useEffect, useState } from 'react';
import type { RunningGeneration } from '../workState';

function useElapsedSeconds(startedAt: number): number {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [startedAt]);
  return Math.max(0, Math.floor((now - startedAt) / 1000));
}

interface Props {
  generation: RunningGeneration;
  onStop: () => void;
  onBack: () => void;
}

/** Above the editor while an answer streams in: how long and how much so far, Stop and Back. */
export function GenerationHeader({ generation, onStop, onBack }: Props) {
  const seconds = useElapsedSeconds(generation.startedAt);
  return (
    <div className="results-loading">
      <h2>{generation.refining ? 'Refining code...' : generation.converting ? 'Converting code...' : generation.keepsMarkup ? 'Changing code...' : 'Generating code...'}</h2>
      <span className="results-progress" aria-live="off">
        {seconds} s, {generation.characters} characters received
      </span>
      <button type="button" className="btn btn-warning" onClick={onStop}>
        Stop
      </button>
      <button type="button" className="btn btn-blue" onClick={onBack}>
        Back
      </button>
    </div>
  );
}
