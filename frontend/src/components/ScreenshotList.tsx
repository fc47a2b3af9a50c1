import { convertFileSrc } from '../bridge';

interface Props {
  screenshots: string[];
  onSelect: (path: string) => void;
}

/** Saved screenshots, newest first; images load lazily so long lists stay smooth. */
export function ScreenshotList({ screenshots, onSelect }: Props) {
  return (
    <ul className="screenshot-list" aria-label="Screenshots">
      {screenshots.map((path) => (
        <li key={path} className="screenshot-entry">
          <button type="button" className="screenshot-entry-button" title={path} onClick={() => onSelect(path)}>
            <img src={convertFileSrc(path)} alt={path} loading="lazy" decoding="async" draggable={false} />
          </button>
        </li>
      ))}
    </ul>
  );
}
