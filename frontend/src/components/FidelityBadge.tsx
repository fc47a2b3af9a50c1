import { useState } from 'react';
import type { ScoreParts } from '../contract';
import type { Fidelity } from '../hooks/useFidelity';

const PART_LABELS: { key: keyof ScoreParts; label: string }[] = [
  { key: 'layout', label: 'Layout' },
  { key: 'text', label: 'Text' },
  { key: 'colour', label: 'Colour' },
  { key: 'visual', label: 'Picture' },
];

/** "Layout 98% · Text 100% · Colour 97% · Picture 99%". */
export function partsText(parts: ScoreParts): string {
  return PART_LABELS.map(({ key, label }) => `${label} ${Math.round(parts[key])}%`).join(' · ');
}

/** "Match 87%" with its four parts on hover and on click, "Scoring..." or why there is no score. */
export function FidelityBadge({ fidelity }: { fidelity: Fidelity }) {
  const [open, setOpen] = useState(false);
  if (fidelity.status === 'none') return null;
  if (fidelity.status !== 'scored') {
    const text = fidelity.status === 'scoring' ? 'Scoring...' : `No score: ${fidelity.reason}`;
    return (
      <span className={`results-score results-score-${fidelity.status}`} role="status" title={text}>
        {text}
      </span>
    );
  }
  const { score, parts } = fidelity.reply;
  const match = `Match ${Math.round(score)}%`;
  if (!parts) {
    return (
      <span className="results-score results-score-scored" role="status" title={match}>
        {match}
      </span>
    );
  }
  return (
    <span className="results-score results-score-scored" role="status">
      <button
        type="button"
        className="results-score-button"
        title={partsText(parts)}
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {match}
      </button>
      {open && <span className="results-score-parts">{partsText(parts)}</span>}
    </span>
  );
}
