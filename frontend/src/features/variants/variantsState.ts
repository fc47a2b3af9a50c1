// Variants: N answers for one screenshot at once, each in its own tab, each scored when it ends;
// the best is marked and shown first once all have ended.

export interface Variant {
  id: string;
  /** From 1: the order they were asked in. */
  number: number;
  /** The model it asks (variantModels.ts). */
  model: string;
  markup: string;
  status: 'streaming' | 'scoring' | 'done' | 'failed';
  score: number | null;
  error: string | null;
  /** What to do about the failure, naming the variant's own model (failures.ts); null: nothing to say. */
  advice?: string | null;
  /** It failed because the user stopped it. */
  stopped?: boolean;
  /** Why its markup is only part of its answer (a loop, the output cap), if it is. */
  notice?: string | null;
  /** The tokens its service reported for it, if any. */
  usage?: { prompt: number; completion: number } | null;
}

export interface VariantsState {
  filePath: string;
  stack: string;
  items: Variant[];
  /** The id of the variant on screen. */
  shown: string;
}

/** Every variant has ended (scored or failed). */
export const allEnded = (variants: VariantsState) => variants.items.every((item) => item.status === 'done' || item.status === 'failed');

/** The best scored variant's id, or null while none is scored. */
export function bestVariant(variants: VariantsState): string | null {
  let best: Variant | null = null;
  for (const item of variants.items) if (item.score !== null && (best === null || item.score > (best.score ?? -1))) best = item;
  return best?.id ?? null;
}

/** The tabs' order: by number while they run; once all ended, the best first, then by score, failures last. */
export function tabOrder(variants: VariantsState): Variant[] {
  if (!allEnded(variants)) return variants.items;
  return [...variants.items].sort((a, b) => (b.score ?? -1) - (a.score ?? -1) || a.number - b.number);
}

/** Temperature and seed of variant `number` (from 1): each its own, so that they differ. */
export function variantSampling(number: number): { temperature: number; seed: number } {
  return { temperature: Math.min(2, 0.2 + 0.3 * (number - 1)), seed: number };
}

const VARIANTS_KEY = 'variants';

/** The "Variants" setting: how many answers Generate asks for, 1 to 4; kept on this machine. */
export function loadVariantCount(): number {
  try {
    const value = Number(window.localStorage.getItem(VARIANTS_KEY));
    return Number.isInteger(value) && value >= 1 && value <= 4 ? value : 1;
  } catch {
    return 1;
  }
}

export function storeVariantCount(value: number): void {
  try {
    window.localStorage.setItem(VARIANTS_KEY, String(Math.min(4, Math.max(1, Math.round(value)))));
  } catch (error) {
    console.error('Unable to store the number of variants:', error);
  }
}
