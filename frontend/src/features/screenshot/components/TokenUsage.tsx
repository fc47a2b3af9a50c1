import type { TokenRound } from '../workState';

const count = (value: number) => value.toLocaleString('en-US');

/** Prompt and completion tokens of each answer for the screenshot, and their sum; nothing when none was reported. */
export function TokenUsage({ rounds }: { rounds: readonly TokenRound[] }) {
  if (rounds.length === 0) return null;
  const prompt = rounds.reduce((sum, round) => sum + round.prompt, 0);
  const completion = rounds.reduce((sum, round) => sum + round.completion, 0);
  return (
    <p className="token-usage" aria-label="Tokens used">
      {rounds.map((round, index) => (
        <span key={index} className="token-round">
          {round.label}: {count(round.prompt)} prompt + {count(round.completion)} completion
        </span>
      ))}
      <span className="token-total">
        Screenshot total: {count(prompt)} prompt + {count(completion)} completion tokens
      </span>
    </p>
  );
}
