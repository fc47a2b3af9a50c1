import type { ResultVersion } from '../../../contract';

function versionLabel(version: ResultVersion): string {
  const edited = version.label ? ` \u00b7 ${version.label}` : version.edited ? ' \u00b7 Edited' : '';
  const score = version.score === null ? '' : ` \u00b7 ${Math.round(version.score)}%`;
  return `Version ${version.id}${edited}${score}${version.current ? ' (current)' : ''}`;
}

interface Props {
  versions: ResultVersion[];
  disabled: boolean;
  onRestore: (id: number) => void;
}

/** A kept time (UTC on disk) as the user's clock shows it; a time that does not read stays as it is. */
export function localTime(savedAt: string): string {
  const when = new Date(savedAt);
  return Number.isNaN(when.getTime()) ? savedAt : when.toLocaleString();
}

/** The kept versions, newest first; choosing an earlier one restores it. */
export function VersionList({ versions, disabled, onRestore }: Props) {
  if (versions.length === 0) return null;
  return (
    <div className="results-versions" role="group" aria-label="Versions">
      {versions.map((version) => (
        <button
          key={version.id}
          type="button"
          className="btn btn-small"
          aria-pressed={version.current}
          disabled={disabled}
          title={version.savedAt === '' ? undefined : `Kept ${localTime(version.savedAt)}`}
          onClick={() => {
            if (!version.current) onRestore(version.id);
          }}
        >
          {versionLabel(version)}
        </button>
      ))}
    </div>
  );
}
