import { describe, expect, it } from 'vitest';
import { bestIndex, runRefineLoop, stopReason } from '../../src/features/screenshot/refineLoop';

describe('refine until it stops getting better', () => {
  it.each([
    { scores: [60], stop: null },
    { scores: [60, 70], stop: null },
    { scores: [60, 70, 70.5], stop: null }, // one small gain is not yet a plateau
    { scores: [60, 70, 70.5, 70.9], stop: 'plateau' },
    { scores: [60, 70, 65, 64], stop: 'plateau' }, // falling counts as no gain
    { scores: [60, 70, 70.5, 75], stop: null },
    { scores: [60, 93], stop: 'target' },
    { scores: [60, 62, 64, 66, 68, 70], stop: 'rounds' },
  ] as const)('$scores: $stop', ({ scores, stop }) => {
    expect(stopReason(scores, 92)).toBe(stop);
  });

  it('keeps the best code, not the last, and stops on a plateau', async () => {
    const answers = ['<p>1</p>', '<p>2</p>', '<p>3</p>', '<p>4</p>', '<p>5</p>'];
    const scoreOf: Record<string, number> = { '<p>0</p>': 50, '<p>1</p>': 70, '<p>2</p>': 80, '<p>3</p>': 79.5, '<p>4</p>': 79.8, '<p>5</p>': 99 };
    const asked: string[] = [];
    const seen: number[][] = [];
    const result = await runRefineLoop('<p>0</p>', {
      refine: async (markup) => {
        asked.push(markup);
        return answers.shift() ?? null;
      },
      score: async (markup) => scoreOf[markup],
      onScore: (scores) => seen.push([...scores]),
      stopped: () => false,
      target: 92,
    });
    expect(result).toMatchObject({ markup: '<p>2</p>', score: 80, improved: true, reason: 'plateau' });
    expect(asked).toEqual(['<p>0</p>', '<p>1</p>', '<p>2</p>', '<p>3</p>']); // each round refines the last answer
    expect(seen.at(-1)).toEqual([50, 70, 80, 79.5, 79.8]);
  });

  it('a stop keeps the best so far; a code no round beat stays', async () => {
    let stop = false;
    const result = await runRefineLoop('<p>0</p>', {
      refine: async () => {
        stop = true;
        return null;
      },
      score: async () => 50,
      onScore: () => undefined,
      stopped: () => stop,
      target: 92,
    });
    expect(result).toMatchObject({ markup: '<p>0</p>', improved: false });
    expect(bestIndex([50, 60, 60, 55])).toBe(1);
  });
});
