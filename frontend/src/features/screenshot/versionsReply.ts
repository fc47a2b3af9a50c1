import type { ResultVersion } from '../../contract';
import { DEFAULT_STACK } from '../../stacks';

function isVersion(value: unknown): value is ResultVersion {
  const v = value as ResultVersion | null;
  return (
    !!v &&
    typeof v.id === 'number' &&
    (v.score === null || typeof v.score === 'number') &&
    typeof v.savedAt === 'string' &&
    typeof v.current === 'boolean'
  );
}

/**
 * The versions in a reply; anything else in it is dropped (a reply crosses a process boundary).
 * A version without a stack was kept before there were others: it is the default stack's.
 */
export function versionsOf(reply: unknown): ResultVersion[] {
  if (!Array.isArray(reply)) return [];
  return reply.filter(isVersion).map((v) => (typeof v.stack === 'string' ? v : { ...v, stack: DEFAULT_STACK.id }));
}
