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
  return reply.filter(isVersion).map((v) => {
    const { description, ...rest } = v;
    const described = typeof description === 'string' && description.trim() !== '' ? { description: description.trim() } : {};
    return { ...rest, ...described, stack: typeof v.stack === 'string' ? v.stack : DEFAULT_STACK.id };
  });
}

/**
 * What the result shown is called: the current version's description, else the newest one an
 * earlier version had (an edit or a refinement describes nothing of its own); '' when none has one.
 */
export function describedAs(versions: readonly ResultVersion[]): string {
  const current = versions.find((v) => v.current)?.description;
  return current ?? versions.find((v) => v.description)?.description ?? '';
}
