// "Refine until it stops getting better": rounds of Refine, each scored, until the score gains
// less than a point twice in a row, reaches the target or after MAX_ROUNDS; the best version is
// kept, not the last (past about 80 points a round helps only about half the time).

export const MAX_ROUNDS = 5;
export const DEFAULT_REFINE_TARGET = 92;
/** A round that gains less than this much is no progress. */
export const MIN_GAIN = 1;

/** Why the loop stops after the scores so far (`scores[0]` is the code it started from), or null to go on. */
export function stopReason(scores: readonly number[], target: number): 'target' | 'plateau' | 'rounds' | null {
  const rounds = scores.length - 1;
  if (rounds < 1) return null;
  if (scores[rounds] >= target) return 'target';
  if (rounds >= 2 && scores[rounds] - scores[rounds - 1] < MIN_GAIN && scores[rounds - 1] - scores[rounds - 2] < MIN_GAIN) {
    return 'plateau';
  }
  return rounds >= MAX_ROUNDS ? 'rounds' : null;
}

/** The index of the highest score; the earliest of equals (the code needing fewest rounds). */
export function bestIndex(scores: readonly number[]): number {
  return scores.reduce((best, score, index) => (score > scores[best] ? index : best), 0);
}

const TARGET_KEY = 'refineTarget';

/** The "Refine target" setting: a score from 1 to 100, kept on this machine. */
export function loadRefineTarget(): number {
  try {
    const value = Number(window.localStorage.getItem(TARGET_KEY));
    return Number.isFinite(value) && value >= 1 && value <= 100 ? value : DEFAULT_REFINE_TARGET;
  } catch {
    return DEFAULT_REFINE_TARGET;
  }
}

export function storeRefineTarget(value: number): void {
  try {
    window.localStorage.setItem(TARGET_KEY, String(Math.min(100, Math.max(1, Math.round(value)))));
  } catch (error) {
    console.error('Unable to store the refine target:', error);
  }
}

export interface RefineLoopDeps {
  /** One Refine round of `markup`: its answer, or null when it failed or was stopped. */
  refine: (markup: string) => Promise<string | null>;
  score: (markup: string) => Promise<number | null>;
  /** Each score as it is known (the starting code's first). */
  onScore: (scores: readonly number[]) => void;
  stopped: () => boolean;
  target: number;
}

/** Runs the rounds; resolves to the best code and its score, and every score. */
export async function runRefineLoop(start: string, deps: RefineLoopDeps) {
  const codes = [start];
  const first = await deps.score(start);
  const scores = [first ?? 0];
  deps.onScore(scores);
  while (!deps.stopped() && stopReason(scores, deps.target) === null) {
    const answer = await deps.refine(codes.at(-1) ?? start);
    if (answer === null || deps.stopped()) break;
    const score = await deps.score(answer);
    if (score === null) break;
    codes.push(answer);
    scores.push(score);
    deps.onScore(scores);
  }
  const best = bestIndex(scores);
  return { markup: codes[best], score: scores[best], improved: best > 0, scores, reason: stopReason(scores, deps.target) };
}
