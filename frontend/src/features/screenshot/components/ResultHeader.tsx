import { FidelityBadge } from '../../../components/CompareView';
import { ConvertChoice } from '../../../components/ConvertChoice';
import type { StackInfo } from '../../../contract';
import type { Fidelity } from '../../../hooks/useFidelity';

interface Props {
  markup: string;
  fidelity: Fidelity;
  /** A refined answer is on screen, waiting for Keep or Discard. */
  candidate: boolean;
  onRefine: () => void;
  /** "Refine until best"; null while the loop runs (its rounds' answers need no Keep or Discard). */
  onRefineUntilBest: (() => void) | null;
  onCopy: () => void;
  onExport: () => void;
  onKeep: (score: number | null) => void;
  onDiscard: () => void;
  /** "Convert to...": the stacks, the code's own, and what a choice asks for. */
  convert: { stacks: readonly StackInfo[]; current: string; onConvert: (stackId: string) => void };
}

/** Above the editor once an answer is in: its score and what can be done with it. */
export function ResultHeader({ markup, fidelity, candidate, onRefine, onRefineUntilBest, onCopy, onExport, onKeep, onDiscard, convert }: Props) {
  const score = fidelity.status === 'scored' ? fidelity.reply.score : null;
  if (onRefineUntilBest === null) {
    return (
      <div className="results-header">
        <h2 className="results-heading">Refining</h2>
        <FidelityBadge fidelity={fidelity} />
      </div>
    );
  }
  if (candidate) {
    return (
      <div className="results-header">
        <h2 className="results-heading">Refined code</h2>
        <FidelityBadge fidelity={fidelity} />
        <button type="button" className="btn btn-blue" onClick={() => onKeep(score)}>
          Keep
        </button>
        <button type="button" className="btn btn-warning" onClick={onDiscard}>
          Discard
        </button>
      </div>
    );
  }
  return (
    <div className="results-header">
      <h2 className="results-heading">Generated code</h2>
      <FidelityBadge fidelity={fidelity} />
      <button
        type="button"
        className="btn btn-blue"
        onClick={onRefine}
        disabled={markup === ''}
        title="Ask the model to bring the rendered page closer to the screenshot"
      >
        Refine
      </button>
      <button
        type="button"
        className="btn btn-blue"
        onClick={onRefineUntilBest}
        disabled={markup === ''}
        title="Refine round after round until the score stops rising, then keep the best"
      >
        Refine until best
      </button>
      <button type="button" className="btn btn-blue" onClick={onCopy} disabled={markup === ''}>
        Copy
      </button>
      <ConvertChoice stacks={convert.stacks} current={convert.current} disabled={markup === ''} onConvert={convert.onConvert} />
      <button type="button" className="btn btn-blue" onClick={onExport} disabled={markup === ''}>
        Export...
      </button>
    </div>
  );
}
