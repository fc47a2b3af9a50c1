import type { ResultVersion } from '../../contract';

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

/** The versions in a reply; anything else in it is dropped (a reply crosses a process boundary). */
export function versionsOf(reply: unknown): ResultVersion[] {
  return Array.isArray(reply) ? reply.filter(isVersion) : [];
}
