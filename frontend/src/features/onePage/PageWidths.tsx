import { useEffect, useState } from 'react';
import { Command, invoke, type PagePictures } from '../../contract';
import { baseName } from '../../fileNames';
import { stackArgument } from '../../stacks';

/** How long the code must rest before it is scored against every picture again. */
const SCORE_PAUSE_MS = 800;

interface Props {
  screenshotPath: string;
  markup: string;
  /** An answer is arriving: nothing is scored until it is whole. */
  streaming: boolean;
  stack: string;
  /** The width the preview lays the page out at, or null for the preview's own. */
  width: number | null;
  onWidth: (width: number | null) => void;
}

/** The screenshots the result in view was made from, read again after each answer. */
function usePagePictures(screenshotPath: string, streaming: boolean): PagePictures | null {
  const [kept, setKept] = useState<{ path: string; pictures: PagePictures | null }>({ path: '', pictures: null });
  useEffect(() => {
    if (screenshotPath === '' || streaming) return undefined;
    let current = true;
    invoke(Command.get_page_pictures, { filePath: screenshotPath }).then(
      (pictures) => current && setKept({ path: screenshotPath, pictures }),
      () => current && setKept({ path: screenshotPath, pictures: null }),
    );
    return () => {
      current = false;
    };
  }, [screenshotPath, streaming]);
  return kept.path === screenshotPath ? kept.pictures : null;
}

/** The score of the code against each picture at its own width, once the code rests. */
function useScores(page: PagePictures | null, markup: string, streaming: boolean, stack: string): Record<string, number> {
  const [scores, setScores] = useState<{ markup: string; values: Record<string, number> }>({ markup: '', values: {} });
  useEffect(() => {
    if (!page || page.arrangement !== 'widths' || streaming || markup.trim() === '') return undefined;
    let current = true;
    const timer = window.setTimeout(() => {
      void (async () => {
        const values: Record<string, number> = {};
        for (const picture of page.pictures) {
          try {
            values[picture.filePath] = (await invoke(Command.score_markup, { filePath: picture.filePath, markup, ...stackArgument(stack) })).score;
          } catch {
            // A picture that cannot be scored shows no score.
          }
          if (!current) return;
        }
        setScores({ markup, values });
      })();
    }, SCORE_PAUSE_MS);
    return () => {
      current = false;
      window.clearTimeout(timer);
    };
  }, [page, markup, streaming, stack]);
  return scores.markup === markup ? scores.values : {};
}

/**
 * For a result made from several screenshots: what they are, the score against each at its own
 * width (the same page at different widths), and buttons laying the preview out at each width.
 */
export function PageWidths({ screenshotPath, markup, streaming, stack, width, onWidth }: Props) {
  const page = usePagePictures(screenshotPath, streaming);
  const scores = useScores(page, markup, streaming, stack);
  if (!page) return null;
  if (page.arrangement === 'parts') {
    return (
      <p className="page-widths" role="status">
        One page from {page.pictures.length} screenshots: {page.pictures.map((p) => baseName(p.filePath)).join(', ')}
      </p>
    );
  }
  return (
    <div className="page-widths" role="group" aria-label="Preview width">
      <button type="button" className="btn btn-small" aria-pressed={width === null} onClick={() => onWidth(null)}>
        Fit
      </button>
      {page.pictures.map((picture) => {
        const score = scores[picture.filePath];
        return (
          <button key={picture.filePath} type="button" className="btn btn-small" aria-pressed={width === picture.width} title={baseName(picture.filePath)} onClick={() => onWidth(picture.width)}>
            {picture.width} px{score === undefined ? '' : ` · ${Math.round(score)}%`}
          </button>
        );
      })}
    </div>
  );
}
