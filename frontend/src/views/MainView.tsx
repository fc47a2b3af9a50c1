import { useState } from 'react';
import { Group, Panel as SplitPane } from 'react-resizable-panels';
import { Divider } from '../components/Divider';
import { PreviewPanel } from '../components/PreviewPanel';
import { ResultsPanel } from '../components/ResultsPanel';
import { ScreenshotList } from '../components/ScreenshotList';
import { SettingsPanel } from '../components/SettingsPanel';
import { TitleStrip } from '../components/TitleStrip';
import { useGeneration } from '../hooks/useGeneration';
import { useScreenshots } from '../hooks/useScreenshots';
import { useSettings } from '../hooks/useSettings';
import type { Panel } from '../types';
import { MAIN_VIEW_STYLESHEET, useViewStylesheet } from '../viewStylesheet';

export function MainView() {
  useViewStylesheet(MAIN_VIEW_STYLESHEET);

  const [panel, setPanel] = useState<Panel>('settings');
  const { screenshots, screenshotPath, setScreenshotPath } = useScreenshots();
  const settings = useSettings((loaded) => {
    if (loaded.apiKey !== '') setPanel('present-notes');
  });
  const generation = useGeneration(() => setPanel('screenshot-preview'));

  const generate = () => {
    setPanel('present-notes');
    generation.generate({ apiKey: settings.apiKey, prompt: settings.prompt, filePath: screenshotPath });
  };

  return (
    <div className="main-view">
      <TitleStrip onOpenSettings={() => setPanel('settings')} />
      <Group orientation="horizontal" className="main-split">
        <SplitPane id="screenshots" defaultSize={200} minSize={30} maxSize={250} groupResizeBehavior="preserve-pixel-size" className="main-list-pane">
          <ScreenshotList
            screenshots={screenshots}
            onSelect={(path) => {
              setScreenshotPath(path);
              setPanel('screenshot-preview');
            }}
          />
        </SplitPane>
        <Divider direction="horizontal" />
        <SplitPane id="panel" className="main-panel-pane">
          {panel === 'settings' && (
            <SettingsPanel
              apiKey={settings.apiKey}
              prompt={settings.prompt}
              onApiKeyChange={settings.changeApiKey}
              onPromptChange={settings.changePrompt}
              onResetPrompt={settings.resetPrompt}
              onSave={() => setPanel('screenshot-preview')}
            />
          )}
          {panel === 'screenshot-preview' && (
            <PreviewPanel screenshotPath={screenshotPath} onGenerate={generate} onDiscard={() => setScreenshotPath('')} />
          )}
          {panel === 'present-notes' && (
            <ResultsPanel
              isLoading={generation.isLoading}
              markup={generation.generatedCode.markup}
              screenshotPath={screenshotPath}
              onMarkupChange={generation.setMarkup}
              onBack={() => setPanel('screenshot-preview')}
            />
          )}
        </SplitPane>
      </Group>
    </div>
  );
}
