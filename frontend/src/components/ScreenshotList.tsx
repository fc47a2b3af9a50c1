import { convertFileSrc } from '../bridge';
import { baseName } from '../fileNames';

interface Props {
  screenshots: string[];
  /** Names of the screenshots that have a saved result. */
  withResult: ReadonlySet<string>;
  onSelect: (path: string) => void;
}

/** Saved screenshots, newest first; images load lazily so long lists stay smooth. */
export function ScreenshotList({ screenshots, withResult, onSelect }: Props) {
  return (
    <ul className="screenshot-list" aria-label="Screenshots">
      {screenshots.map((path) => {
        const name = baseName(path);
        const hasResult = withResult.has(name);
        return (
          <li key={path} className={hasResult ? 'screenshot-entry has-result' : 'screenshot-entry'}>
            <button type="button" className="screenshot-entry-button" title={path} onClick={() => onSelect(path)}>
              {/* The name, not the path: alt text shows when the picture cannot load. */}
              <img src={convertFileSrc(path)} alt={name} loading="lazy" decoding="async" draggable={false} />
              {hasResult && (
                <span className="result-mark" title="Has generated code">
                  code
                </span>
              )}
            </button>
          </li>
        );
      })}
    </ul>
  );
}
