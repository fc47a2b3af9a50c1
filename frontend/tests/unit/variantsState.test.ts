import { describe, expect, it } from 'vitest';
import { modelForVariant } from '../../src/features/variants/variantModels';
import { bestVariant, tabOrder, variantSampling, type Variant, type VariantsState } from '../../src/features/variants/variantsState';

const variant = (number: number, change: Partial<Variant>): Variant => ({
  id: `v${number}`,
  number,
  model: 'm',
  markup: `<p>${number}</p>`,
  status: 'done',
  score: null,
  error: null,
  ...change,
});
const of = (items: Variant[]): VariantsState => ({ filePath: '/s.png', stack: 'html-tailwind', items, shown: items[0].id });

describe('variants', () => {
  it('keep their order while any runs; once all ended the best is first and failures last', () => {
    const running = of([variant(1, { score: 50 }), variant(2, { status: 'streaming' }), variant(3, { score: 90 })]);
    expect(tabOrder(running).map((item) => item.number)).toEqual([1, 2, 3]);
    const ended = of([variant(1, { score: 50 }), variant(2, { status: 'failed', error: 'refused' }), variant(3, { score: 90 }), variant(4, { score: 90 })]);
    expect(tabOrder(ended).map((item) => item.number)).toEqual([3, 4, 1, 2]);
    expect(bestVariant(ended)).toBe('v3');
    expect(bestVariant(of([variant(1, { status: 'failed' })]))).toBeNull();
  });

  it.each([
    { listed: [], models: ['a', 'a', 'a', 'a'] },
    { listed: ['b'], models: ['a', 'b', 'a', 'b'] },
    { listed: ['b', 'c', 'd'], models: ['a', 'b', 'c', 'd'] },
  ])('ask the model, then the models listed for variants in turn: $listed', ({ listed, models }) => {
    expect([1, 2, 3, 4].map((number) => modelForVariant('a', listed, number))).toEqual(models);
  });

  it('each asks with its own temperature and seed', () => {
    const samplings = [1, 2, 3, 4].map(variantSampling);
    expect(new Set(samplings.map((s) => s.temperature)).size).toBe(4);
    expect(new Set(samplings.map((s) => s.seed)).size).toBe(4);
    expect(samplings.every((s) => s.temperature >= 0 && s.temperature <= 2)).toBe(true);
  });
});
