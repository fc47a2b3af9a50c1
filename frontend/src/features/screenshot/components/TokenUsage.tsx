import type { TokenRound } from '../workState';

const count = (value: number) => value.toLocaleString('en-US');
const roundText = (round: TokenRound) => `${round.label}: ${count(round.prompt)} prompt + ${count(round.completion)} completion`;

/**
 * Prompt and completion tokens of the latest answer for the screenshot and the sum of all of them,
 * each round listed when opened (a line per round would push the editor off a small window);
 * nothing when no service reported any.
 */
export function TokenUsage({ rounds }: { rounds: readonly TokenRound[] }) {
  const latest = rounds.at(-1);
  if (!latest) return null;
  const prompt = rounds.reduce((sum, round) => sum + round.prompt, 0);
  const completion = rounds.reduce((sum, round) => sum + round.completion, 0);
  return (
    <details className="token-usage" aria-label="Tokens used">
      <summary>
        <span className="token-latest">{roundText(latest)}</span>
        <span className="token-total">
          Screenshot total: {count(prompt)} prompt + {count(completion)} completion tokens
        </span>
      </summary>
      <ol className="token-rounds">
        {rounds.map((round, index) => (
          <li key={index} className="token-round">
            {roundText(round)}
          </li>
        ))}
      </ol>
    </details>
  );
}
