interface Props {
  scores: readonly number[];
  /** Shown between rounds, while no generation's own Stop is on screen. */
  onStop: (() => void) | null;
}

/** "Refine until it stops getting better" as it goes: the score of the start and of each round. */
export function RefineLoopStatus({ scores, onStop }: Props) {
  const best = Math.max(...scores);
  return (
    <p className="refine-loop-status" role="status">
      <span>
        {scores.length === 0 ? 'Refining until it stops getting better: scoring the code on screen...' : `Refining until it stops getting better, round ${scores.length}: `}
        {scores.map((score, index) => (
          <span key={index} className={score === best ? 'refine-loop-best' : undefined}>
            {index > 0 ? ' \u2192 ' : ''}
            {Math.round(score)}%
          </span>
        ))}
      </span>
      {onStop && (
        <button type="button" className="btn btn-warning btn-small" onClick={onStop}>
          Stop
        </button>
      )}
    </p>
  );
}
