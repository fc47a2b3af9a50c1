import { useRef, useState } from 'react';
import { Group, Panel as SplitPane } from 'react-resizable-panels';
import { Divider } from '../components/Divider';
import { Notice, type NoticeContent } from '../components/Notice';
import { PreviewPanel } from '../components/PreviewPanel';
import { ResultsPanel } from '../components/ResultsPanel';
import { ScreenshotList } from '../components/ScreenshotList';
import { canSave, SettingsPanel } from '../components/SettingsPanel';
import { TitleStrip } from '../components/TitleStrip';
import { Command, invoke } from '../contract';
import { describeFailure } from '../failures';
import { exportName } from '../fileNames';
import { DEFAULT_STACK } from '../stacks';
import { useGeneration } from '../hooks/useGeneration';
import { useModelList } from '../hooks/useModelList';
import { useResults } from '../hooks/useResults';
import { useScreenshots } from '../hooks/useScreenshots';
import { useVersions } from '../hooks/useVersions';
import { useSettings } from '../hooks/useSettings';
import { usePageContextMenu } from '../keys';
import { isLoopbackAddress } from '../serviceAddress';
import type { Panel } from '../types';
import { MAIN_VIEW_STYLESHEET, useViewStylesheet } from '../viewStylesheet';

export function MainView() {
  useViewStylesheet(MAIN_VIEW_STYLESHEET);
  usePageContextMenu();

  const [panel, setPanel] = useState<Panel>('settings');
  const [notice, setNotice] = useState<NoticeContent | null>(null);
  const showFailure = (prefix: string, error: unknown, model = settings.service.model) => {
    const failure = describeFailure(error, model);
    const action = failure.action ? { label: failure.action, run: () => setPanel('settings') } : undefined;
    setNotice({ text: prefix + failure.text, advice: failure.advice, action });
  };

  const { screenshots, screenshotPath, setScreenshotPath } = useScreenshots();
  const settings = useSettings(
    (loaded) => {
      if (loaded.apiKey !== '' || isLoopbackAddress(loaded.service.baseUrl)) setPanel('present-notes');
      if (loaded.service.notice) setNotice({ text: loaded.service.notice, advice: null });
    },
    (error) => showFailure('The API key could not be stored: ', error),
  );
  // Listed once the settings could be used: a remote service is not asked before the user has
  // given it a key (it would refuse, and the first start would reach out to it unasked).
  const modelList = useModelList(
    settings.service.baseUrl,
    settings.apiKey,
    panel === 'settings' && canSave(settings.apiKey, settings.service.baseUrl),
  );
  const results = useResults((error) => showFailure('', error));
  // A refined answer waits for the user's Keep or Discard; `before` is the markup it would replace.
  const [candidate, setCandidate] = useState<{ filePath: string; before: string } | null>(null);
  const refining = useRef(false);
  const generation = useGeneration({
    onFinished: (shown, request) => {
      refining.current = false;
      if (request.refineMarkup !== undefined) setCandidate({ filePath: shown.filePath, before: request.refineMarkup });
      else void versions.add(shown.filePath, shown.markup, null);
    },
    onFailed: (error, request) => {
      refining.current = false;
      // A failed refinement leaves the result it started from on screen.
      if (request.refineMarkup === undefined) setPanel('screenshot-preview');
      showFailure('', error, request.model);
    },
  });
  const versions = useVersions(generation.result.filePath, results.refresh, (error) => showFailure('', error));

  const startGeneration = (filePath: string, refineMarkup?: string) => {
    setNotice(null);
    setCandidate(null);
    setPanel('present-notes');
    refining.current = refineMarkup !== undefined;
    void results.flushEdit(); // an edit still waiting is saved before the answer replaces it
    generation.generate({
      apiKey: settings.apiKey,
      prompt: settings.prompt,
      filePath,
      imageSize: settings.service.imageSize,
      model: settings.service.model,
      ...(refineMarkup === undefined ? {} : { refineMarkup }),
    });
  };

  const generate = () => startGeneration(screenshotPath);
  const refine = () => startGeneration(generation.result.filePath, generation.result.markup);

  const keep = (score: number | null) => {
    if (!candidate) return;
    setCandidate(null);
    void versions.add(candidate.filePath, generation.result.markup, score);
  };

  const discard = () => {
    if (!candidate) return;
    setCandidate(null);
    generation.show({ markup: candidate.before, filePath: candidate.filePath });
  };

  const restore = async (id: number) => {
    await results.flushEdit(); // saved into the version it was typed in, not the restored one
    const markup = await versions.restore(id);
    if (markup !== null) generation.show({ markup, filePath: generation.result.filePath });
  };

  const stop = () => {
    generation.stop();
    if (!refining.current) setPanel('screenshot-preview');
    refining.current = false;
    setNotice({ text: 'Stopped', advice: null });
  };

  const save = () => {
    const { service } = settings;
    setPanel('screenshot-preview');
    const change = {
      ...(service.fromEnvironment.baseUrl ? {} : { baseUrl: service.baseUrl.trim() }),
      ...(service.fromEnvironment.model ? {} : { model: service.model.trim() }),
      imageSize: service.imageSize,
    };
    invoke(Command.store_service_settings, { settings: change }).catch((error: unknown) =>
      showFailure('The settings could not be saved: ', error),
    );
  };

  // A screenshot with a saved result opens on it; the last one chosen wins if loads overlap.
  const chosen = useRef('');
  const select = (path: string) => {
    chosen.current = path;
    setCandidate(null);
    setScreenshotPath(path);
    setPanel('screenshot-preview');
    if (generation.isLoading) return;
    void results.load(path).then((markup) => {
      if (markup === null || chosen.current !== path) return;
      generation.show({ markup, filePath: path });
      setPanel('present-notes');
    });
  };

  const edit = (markup: string) => {
    generation.edit(markup);
    // A refined answer not yet kept is no saved result: its edits are kept with it by Keep.
    if (!candidate) results.saveEdit(generation.result.filePath, markup);
  };

  const copy = () => {
    invoke(Command.copy_text, { text: generation.result.markup }).catch((error: unknown) =>
      showFailure('The code could not be copied: ', error),
    );
  };

  const exportPage = () => {
    const suggestedName = exportName(generation.result.filePath || screenshotPath, DEFAULT_STACK.fileSuffix);
    invoke(Command.export_result, { markup: generation.result.markup, suggestedName }).then(
      (path) => {
        if (typeof path === 'string') setNotice({ text: `Exported to ${path}`, advice: null });
      },
      (error: unknown) => showFailure('The page could not be exported: ', error),
    );
  };

  return (
    <div className="main-view">
      <TitleStrip onOpenSettings={() => setPanel('settings')} />
      <Group orientation="horizontal" className="main-split">
        <SplitPane id="screenshots" defaultSize={200} minSize={30} maxSize={250} groupResizeBehavior="preserve-pixel-size" className="main-list-pane">
          <ScreenshotList screenshots={screenshots} withResult={results.withResult} onSelect={select} />
        </SplitPane>
        <Divider direction="horizontal" />
        <SplitPane id="panel" className="main-panel-pane">
          <div className="main-panel-column">
            {notice && <Notice notice={notice} onDismiss={() => setNotice(null)} />}
            {panel === 'settings' && (
              <SettingsPanel
                apiKey={settings.apiKey}
                prompt={settings.prompt}
                service={settings.service}
                modelList={modelList}
                onApiKeyChange={settings.changeApiKey}
                onPromptChange={settings.changePrompt}
                onResetPrompt={settings.resetPrompt}
                onServiceChange={settings.changeService}
                onSave={save}
              />
            )}
            {panel === 'screenshot-preview' && (
              <PreviewPanel screenshotPath={screenshotPath} onGenerate={generate} onDiscard={() => setScreenshotPath('')} />
            )}
            {panel === 'present-notes' && (
              <ResultsPanel
                isLoading={generation.isLoading}
                progress={generation.progress}
                markup={generation.result.markup}
                screenshotPath={screenshotPath}
                onMarkupChange={edit}
                onBack={() => setPanel('screenshot-preview')}
                onStop={stop}
                onCopy={copy}
                onExport={exportPage}
                refining={refining.current}
                candidate={candidate !== null}
                versions={versions.versions}
                onRefine={refine}
                onKeep={keep}
                onDiscard={discard}
                onRestore={(id) => void restore(id)}
                onScored={versions.refresh}
              />
            )}
          </div>
        </SplitPane>
      </Group>
    </div>
  );
}
