import type { ReactNode } from 'react';
import { lazy, Suspense, useEffect, useMemo, useState } from 'react';
import { Group, Panel } from 'react-resizable-panels';
import { CompareView } from '../../../components/CompareView';
import { Divider } from '../../../components/Divider';
import { PageWidths } from '../../onePage/PageWidths';
import { MarkupPreview } from '../../../components/MarkupPreview';
import { TakeScreenshotHint } from '../../../components/ShortcutBadge';
import { useFidelity } from '../../../hooks/useFidelity';
import { useResultsOpen } from '../../../hooks/useResultsOpen';
import { useThrottled } from '../../../hooks/useThrottled';
import { isOnControl, isPlainViewKey, useDocumentKeydown } from '../../../keys';
import { cutNotice, editorShare } from '../../../largeMarkup';
import type { StackInfo } from '../../../contract';
import { stackById } from '../../../stacks';
import { useWork, useWorkCommands } from '../workContext';
import { shownStack } from '../workState';
import { GenerationHeader } from './GenerationHeader';
import { ResultHeader } from './ResultHeader';
import { TokenUsage } from './TokenUsage';
import { RefineLoopStatus } from './RefineLoopStatus';
import { VariantsView } from '../../variants/VariantsView';
import { allEnded } from '../../variants/variantsState';
import { ChangeField } from '../../edit/ChangeField';
import { VersionList } from './VersionList';

// The editor and its languages are most of the page's code: they load when the results panel
// first opens, not before the first paint.
const CodeEditor = lazy(() => import('../../../components/CodeEditor').then((module) => ({ default: module.CodeEditor })));

/**
 * While an answer streams in, the preview reloads at most this often: each reload restarts the stack's
 * runtimes, and a fast stream reloading three times a second grew the preview's process by hundreds of MB.
 */
export const PREVIEW_INTERVAL_MS = 1000;

interface Props {
  /** The output stacks: the code's own decides the editor, the preview and the score. */
  stacks: readonly StackInfo[];
  onCopy: () => void;
  /** The ways to capture, while there is no screenshot. */
  captureEntries?: ReactNode;
  onExport: () => void;
}

/** The code of the screenshot in view beside its live preview, above its versions and the screenshot. */
export function ResultsPanel({ stacks, onCopy, onExport, captureEntries }: Props) {
  const commands = useWorkCommands();
  const { screenshotPath, markup, revision, generation, candidate, versions, tokens, refineLoop } = useWork((state) => state);
  const looping = refineLoop !== null && refineLoop.filePath === screenshotPath;
  const variants = useWork((state) => (state.variants?.filePath === state.screenshotPath ? state.variants : null));
  const stack = stackById(stacks, useWork(shownStack));
  const isLoading = generation !== null;
  const previewMarkup = useThrottled(markup, PREVIEW_INTERVAL_MS, isLoading);
  const fidelity = useFidelity(screenshotPath, markup, isLoading, stack.id);
  // The width the preview lays the page out at, for a result made from screenshots of several widths.
  const [previewWidth, setPreviewWidth] = useState<{ path: string; width: number | null }>({ path: '', width: null });
  const viewportWidth = previewWidth.path === screenshotPath ? previewWidth.width : null;
  useResultsOpen(screenshotPath !== '');
  const scored = fidelity.status === 'scored' ? fidelity.reply : null;
  // The back end records a score with the version it was made for: the list shows it.
  useEffect(() => {
    if (scored && !candidate) commands.listVersions();
  }, [scored, candidate, commands]);
  const inEditor = useMemo(() => editorShare(markup), [markup]);
  const back = () => commands.showPanel('screenshot-preview');
  useDocumentKeydown((event) => {
    if (!isPlainViewKey(event)) return;
    if (event.key === 'b') back();
    // Escape stops whatever runs: an answer, the refine rounds (between two, while one is scored) or variants.
    else if (event.key === 'Escape' && (isLoading || looping || (variants !== null && !allEnded(variants)))) commands.stop();
    else if (event.key === 'Enter' && !isOnControl(event)) event.preventDefault();
  });

  const editMarkup = (value: string) => {
    // Kept on purpose: the web view's console is how tools watching the app see each edit, and the
    // unit tests check that an edit is logged this way and a new reply is not.
    console.log('val:', value);
    commands.edit(value);
  };

  if (variants) return <VariantsView variants={variants} />;
  return (
    <Group orientation="vertical" className="results-panel">
      <Panel defaultSize="50%" className="results-upper">
        <div className="results-code">
          {generation ? (
            <GenerationHeader generation={generation} onStop={commands.stop} onBack={back} />
          ) : (
            <ResultHeader
              markup={markup}
              fidelity={fidelity}
              candidate={candidate !== null}
              onRefine={commands.refine}
              onRefineUntilBest={looping ? null : () => void commands.refineUntilBest()}
              onCopy={onCopy}
              onExport={onExport}
              onKeep={commands.keep}
              onDiscard={commands.discardCandidate}
              convert={{ stacks, current: stack.id, onConvert: commands.convert }}
            />
          )}
          {looping && <RefineLoopStatus scores={refineLoop.scores} onStop={generation ? null : commands.stop} />}
          {inEditor.cut && (
            <p className="markup-cut-notice" role="status">
              {cutNotice(markup)}
            </p>
          )}
          <PageWidths
            screenshotPath={screenshotPath}
            markup={markup}
            streaming={isLoading}
            stack={stack.id}
            width={viewportWidth}
            onWidth={(width) => setPreviewWidth({ path: screenshotPath, width })}
          />
          <Group orientation="horizontal" className="results-code-split">
            <Panel defaultSize="50%" className="results-editor-pane">
              <Suspense fallback={<div className="code-editor code-editor-loading" />}>
                <CodeEditor
                  value={inEditor.text}
                  history={revision}
                  onChange={editMarkup}
                  onFocus={commands.enterEditor}
                  readOnly={isLoading || inEditor.cut}
                  language={stack.editorLanguage}
                />
              </Suspense>
            </Panel>
            <Divider direction="horizontal" />
            <Panel defaultSize="50%" className="results-preview-pane">
              {/* No frame until there is markup to show: loading the stack's runtimes into an
                  empty frame at the start of every generation only delays the page. A component
                  compiles only once it is whole: until then every reload would be a compile error. */}
              {isLoading && (previewMarkup === '' || stack.component) ? (
                <div className="markup-preview markup-preview-waiting" />
              ) : (
                <MarkupPreview markup={previewMarkup} stack={stack.id} screenshotPath={screenshotPath} viewportWidth={viewportWidth} />
              )}
            </Panel>
          </Group>
        </div>
      </Panel>
      <Divider direction="vertical" />
      <Panel defaultSize="50%" minSize={30} collapsible collapsedSize={0} collapsedThreshold={1} className="results-lower">
        <ChangeField disabled={isLoading || looping || candidate !== null || markup === '' || inEditor.cut} onSend={commands.editByInstruction} />
        <VersionList versions={versions} disabled={isLoading || candidate !== null} onRestore={(id) => void commands.restore(id)} />
        <TokenUsage rounds={tokens[screenshotPath] ?? []} />
        {screenshotPath !== '' ? (
          <CompareView screenshotPath={screenshotPath} fidelity={fidelity} />
        ) : (
          // No screenshot yet (the start with a key): what to do first; a capture opens on itself.
          <div>
            <p className="results-empty-hint">
              <TakeScreenshotHint />
            </p>
            {captureEntries}
          </div>
        )}
      </Panel>
    </Group>
  );
}
