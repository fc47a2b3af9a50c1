import { lazy, Suspense, useEffect, useMemo, useRef, useState } from 'react';
import { Group, Panel } from 'react-resizable-panels';
import type { ResultVersion } from '../contract';
import type { Progress } from '../hooks/useGeneration';
import { useThrottled } from '../hooks/useThrottled';
import { isOnControl, isPlainViewKey, useDocumentKeydown } from '../keys';
import { useFidelity } from '../hooks/useFidelity';
import { CompareView, FidelityBadge } from './CompareView';
import { Divider } from './Divider';
import { MarkupPreview } from './MarkupPreview';
import { cutNotice, editorShare } from '../largeMarkup';

// The editor and its languages are most of the page's code: they load when the results panel
// first opens, not before the first paint.
const CodeEditor = lazy(() => import('./CodeEditor').then((module) => ({ default: module.CodeEditor })));

/** While an answer streams in, the preview reloads at most this often: each reload restarts the stack's runtimes. */
export const PREVIEW_INTERVAL_MS = 333;

interface Props {
  isLoading: boolean;
  progress: Progress;
  markup: string;
  screenshotPath: string;
  onMarkupChange: (markup: string) => void;
  onBack: () => void;
  onStop: () => void;
  onCopy: () => void;
  onExport: () => void;
  /** The answer streaming in refines the markup that was on screen. */
  refining: boolean;
  /** A refined answer is on screen, waiting for Keep or Discard. */
  candidate: boolean;
  versions: ResultVersion[];
  onRefine: () => void;
  /** Keeps the refined answer as a new version, with its score when it has one. */
  onKeep: (score: number | null) => void;
  onDiscard: () => void;
  onRestore: (id: number) => void;
  /** The markup on screen has a new score (the back end records it with the saved version). */
  onScored: () => void;
}

function useElapsedSeconds(startedAt: number, running: boolean): number {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    if (!running) return undefined;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running, startedAt]);
  return Math.max(0, Math.floor((now - startedAt) / 1000));
}

function GenerationHeader({
  progress,
  refining,
  onStop,
  onBack,
}: Pick<Props, 'progress' | 'refining' | 'onStop' | 'onBack'>) {
  const seconds = useElapsedSeconds(progress.startedAt, true);
  return (
    <div className="results-loading">
      <h2>{refining ? 'Refining code...' : 'Generating code...'}</h2>
      <span className="results-progress" aria-live="off">
        {seconds} s, {progress.characters} characters received
      </span>
      <button type="button" className="btn btn-warning" onClick={onStop}>
        Stop
      </button>
      <button type="button" className="btn btn-blue" onClick={onBack}>
        Back
      </button>
    </div>
  );
}

function versionLabel(version: ResultVersion): string {
  const score = version.score === null ? '' : ` \u00b7 ${Math.round(version.score)}%`;
  return `Version ${version.id}${score}${version.current ? ' (current)' : ''}`;
}

/** The kept versions, newest first; choosing an earlier one restores it. */
function VersionList({ versions, disabled, onRestore }: { versions: ResultVersion[]; disabled: boolean; onRestore: (id: number) => void }) {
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
          title={version.savedAt === '' ? undefined : `Kept ${version.savedAt}`}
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

export function ResultsPanel(props: Props) {
  const { isLoading, markup, screenshotPath, onMarkupChange, onBack, onStop, onCopy, onExport } = props;
  const { candidate, onRefine, onKeep, onDiscard } = props;
  const previewMarkup = useThrottled(markup, PREVIEW_INTERVAL_MS, isLoading);
  const fidelity = useFidelity(screenshotPath, markup, isLoading);
  const scored = fidelity.status === 'scored' ? fidelity.reply : null;
  const onScored = useRef(props.onScored);
  onScored.current = props.onScored;
  useEffect(() => {
    if (scored && !candidate) onScored.current();
  }, [scored, candidate]);
  const inEditor = useMemo(() => editorShare(markup), [markup]);
  useDocumentKeydown((event) => {
    if (!isPlainViewKey(event)) return;
    if (event.key === 'b') onBack();
    else if (event.key === 'Escape' && isLoading) onStop();
    else if (event.key === 'Enter' && !isOnControl(event)) event.preventDefault();
  });

  const editMarkup = (value: string) => {
    // Kept on purpose: the web view's console is how tools watching the app see each edit, and the
    // unit tests check that an edit is logged this way and a new reply is not.
    console.log('val:', value);
    onMarkupChange(value);
  };

  return (
    <Group orientation="vertical" className="results-panel">
      <Panel defaultSize="50%" className="results-upper">
        <div className="results-code">
          {isLoading ? (
            <GenerationHeader progress={props.progress} refining={props.refining} onStop={onStop} onBack={onBack} />
          ) : candidate ? (
            <div className="results-header">
              <h2 className="results-heading">Refined code</h2>
              <FidelityBadge fidelity={fidelity} />
              <button type="button" className="btn btn-blue" onClick={() => onKeep(scored ? scored.score : null)}>
                Keep
              </button>
              <button type="button" className="btn btn-warning" onClick={onDiscard}>
                Discard
              </button>
            </div>
          ) : (
            <div className="results-header">
              <h2 className="results-heading">Generated code</h2>
              <FidelityBadge fidelity={fidelity} />
              <button
                type="button"
                className="btn btn-blue"
                onClick={onRefine}
                disabled={markup === ''}
                title="Ask the model to bring the rendered page closer to the screenshot"
              >
                Refine
              </button>
              <button type="button" className="btn btn-blue" onClick={onCopy} disabled={markup === ''}>
                Copy
              </button>
              <button type="button" className="btn btn-blue" onClick={onExport} disabled={markup === ''}>
                Export...
              </button>
            </div>
          )}
          {inEditor.cut && (
            <p className="markup-cut-notice" role="status">
              {cutNotice(markup)}
            </p>
          )}
          <Group orientation="horizontal" className="results-code-split">
            <Panel defaultSize="50%" className="results-editor-pane">
              <Suspense fallback={<div className="code-editor code-editor-loading" />}>
                <CodeEditor value={inEditor.text} onChange={editMarkup} readOnly={isLoading || inEditor.cut} />
              </Suspense>
            </Panel>
            <Divider direction="horizontal" />
            <Panel defaultSize="50%" className="results-preview-pane">
              {/* No frame until there is markup to show: loading the stack's runtimes into an
                  empty frame at the start of every generation only delays the page. */}
              {isLoading && previewMarkup === '' ? (
                <div className="markup-preview markup-preview-waiting" />
              ) : (
                <MarkupPreview markup={previewMarkup} />
              )}
            </Panel>
          </Group>
        </div>
      </Panel>
      <Divider direction="vertical" />
      <Panel defaultSize="50%" minSize={30} collapsible collapsedSize={0} collapsedThreshold={1} className="results-lower">
        <VersionList versions={props.versions} disabled={isLoading || candidate} onRestore={props.onRestore} />
        {screenshotPath !== '' && <CompareView screenshotPath={screenshotPath} fidelity={fidelity} />}
      </Panel>
    </Group>
  );
}
