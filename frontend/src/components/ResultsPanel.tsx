import { Group, Panel } from 'react-resizable-panels';
import { isPlainViewKey, useDocumentKeydown } from '../keys';
import { CodeEditor } from './CodeEditor';
import { Divider } from './Divider';
import { MarkupPreview } from './MarkupPreview';
import { ScreenshotImage } from './ScreenshotImage';

interface Props {
  isLoading: boolean;
  markup: string;
  screenshotPath: string;
  onMarkupChange: (markup: string) => void;
  onBack: () => void;
}

export function ResultsPanel({ isLoading, markup, screenshotPath, onMarkupChange, onBack }: Props) {
  useDocumentKeydown((event) => {
    if (!isPlainViewKey(event)) return;
    if (event.key === 'b') onBack();
    else if (event.key === 'Enter') event.preventDefault();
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
        {isLoading ? (
          <div className="results-loading">
            <h2>Generating code...</h2>
            <button type="button" className="btn btn-blue" onClick={onBack}>
              Back
            </button>
          </div>
        ) : (
          <div className="results-code">
            <h2 className="results-heading">Generated code</h2>
            <Group orientation="horizontal" className="results-code-split">
              <Panel defaultSize="50%" className="results-editor-pane">
                <CodeEditor value={markup} onChange={editMarkup} />
              </Panel>
              <Divider direction="horizontal" />
              <Panel defaultSize="50%" className="results-preview-pane">
                <MarkupPreview markup={markup} />
              </Panel>
            </Group>
          </div>
        )}
      </Panel>
      <Divider direction="vertical" />
      <Panel defaultSize="50%" minSize={30} collapsible collapsedSize={0} collapsedThreshold={1} className="results-lower">
        {screenshotPath !== '' && (
          <div className="results-screenshot">
            <ScreenshotImage path={screenshotPath} />
          </div>
        )}
      </Panel>
    </Group>
  );
}
