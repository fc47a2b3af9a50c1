import { useCallback, useEffect, useRef, useState } from 'react';
import { Group, Panel as SplitPane } from 'react-resizable-panels';
import { Command, Event, invoke, listen } from '../contract';
import { Divider } from '../components/Divider';
import { PreviewPanel } from '../components/PreviewPanel';
import { ResultsPanel } from '../components/ResultsPanel';
import { ScreenshotList } from '../components/ScreenshotList';
import { SettingsPanel } from '../components/SettingsPanel';
import { TitleStrip } from '../components/TitleStrip';
import { DEFAULT_PROMPT } from '../defaultPrompt';
import { loadSettings, storeApiKey, storePrompt } from '../settings';
import { EMPTY_CODE, toGeneratedCode, type GeneratedCode, type Panel } from '../types';
import { MAIN_VIEW_STYLESHEET, useViewStylesheet } from '../viewStylesheet';

async function fetchScreenshots(): Promise<string[] | null> {
  try {
    const files = (await invoke(Command.get_screenshot_files)) as unknown;
    if (files === null) return [];
    return Array.isArray(files) ? files.filter((file): file is string => typeof file === 'string') : null;
  } catch {
    return null; // keep the list as it was
  }
}

export function MainView() {
  useViewStylesheet(MAIN_VIEW_STYLESHEET);

  const [panel, setPanel] = useState<Panel>('settings');
  const [screenshotPath, setScreenshotPath] = useState('');
  const [screenshots, setScreenshots] = useState<string[]>([]);
  const [generatedCode, setGeneratedCode] = useState<GeneratedCode>(EMPTY_CODE);
  const [isLoading, setIsLoading] = useState(false);
  const [apiKey, setApiKey] = useState('');
  const [prompt, setPrompt] = useState(DEFAULT_PROMPT);

  const alive = useRef(true);
  const refreshScreenshots = useCallback(() => {
    void fetchScreenshots().then((files) => {
      if (files && alive.current) setScreenshots(files);
    });
  }, []);

  useEffect(() => {
    alive.current = true;
    refreshScreenshots();
    void loadSettings().then((settings) => {
      if (!alive.current) return;
      if (settings.apiKey !== '') {
        setApiKey(settings.apiKey);
        setPanel('present-notes');
      }
      if (settings.prompt !== null) setPrompt(settings.prompt);
    });
    const unlisten = listen(Event.on_screenshot, (path: unknown) => {
      refreshScreenshots();
      if (typeof path === 'string') setScreenshotPath(path);
    });
    return () => {
      alive.current = false;
      unlisten();
    };
  }, [refreshScreenshots]);

  const generate = () => {
    setIsLoading(true);
    setPanel('present-notes');
    invoke(Command.image_to_notes, { apiKey, prompt, filePath: screenshotPath }).then(
      (reply) => {
        setGeneratedCode(toGeneratedCode(reply));
        setIsLoading(false);
      },
      (error: unknown) => {
        console.error('Error generating questions from screenshot:', error);
        setIsLoading(false);
        console.error({ title: 'Error', description: `Oops! There was an error: ${String(error)}` });
        setPanel('screenshot-preview');
      },
    );
  };

  const changeApiKey = (value: string) => {
    setApiKey(value);
    storeApiKey(value);
  };
  const changePrompt = (value: string) => {
    setPrompt(value);
    storePrompt(value);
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
              apiKey={apiKey}
              prompt={prompt}
              onApiKeyChange={changeApiKey}
              onPromptChange={changePrompt}
              onResetPrompt={() => changePrompt(DEFAULT_PROMPT)}
              onSave={() => setPanel('screenshot-preview')}
            />
          )}
          {panel === 'screenshot-preview' && (
            <PreviewPanel screenshotPath={screenshotPath} onGenerate={generate} onDiscard={() => setScreenshotPath('')} />
          )}
          {panel === 'present-notes' && (
            <ResultsPanel
              isLoading={isLoading}
              markup={generatedCode.markup}
              screenshotPath={screenshotPath}
              onMarkupChange={(markup) => setGeneratedCode((code) => ({ ...code, markup }))}
              onBack={() => setPanel('screenshot-preview')}
            />
          )}
        </SplitPane>
      </Group>
    </div>
  );
}
