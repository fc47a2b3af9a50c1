import { useCallback, useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { Command, Event, invoke, listen } from '../../contract';
import { exportName } from '../../fileNames';
import { useNotice } from '../../hooks/useNotice';
import { useResults } from '../../hooks/useResults';
import { useScreenshots } from '../../hooks/useScreenshots';
import { useSettings } from '../../hooks/useSettings';
import { isLoopbackAddress } from '../../serviceAddress';
import { serviceName } from '../../servicePresets';
import { useStacks } from '../../hooks/useStacks';
import { stackArgument, stackById } from '../../stacks';
import { usePictureImport } from '../import/usePictureImport';
import { useScreenshotFiles } from '../screenshotFiles/useScreenshotFiles';
import { useScreenshotWork } from '../screenshot/useScreenshotWork';
import { shownStack } from '../screenshot/workState';
import { describedAs } from '../screenshot/versionsReply';
import { clampedOutputLimit } from '../../components/OutputLimitSetting';
import { cleanVariantModels } from '../variants/variantModels';
import { createWorkStore } from '../screenshot/workStore';

/** Everything the main view shows and does, wired together: the view itself is only layout. */
export function useMainView() {
  const [store] = useState(() => createWorkStore());
  const openSettings = useCallback(() => store.dispatch({ type: 'panelShown', panel: 'settings' }), [store]);
  // Put away unsaved, the settings leave the panel where "Save" leaves it.
  const closeSettings = useCallback(() => store.dispatch({ type: 'panelShown', panel: 'screenshot-preview' }), [store]);
  // The menu's Settings... (the header bar's primary menu or the menu bar).
  useEffect(() => listen(Event.open_settings, openSettings), [openSettings]);
  const [firstRun, setFirstRun] = useState(false);
  const notice = useNotice(openSettings);
  const screenshots = useScreenshots();
  const settings = useSettings(
    (loaded) => {
      if (loaded.apiKey !== '' || isLoopbackAddress(loaded.service.baseUrl)) store.dispatch({ type: 'panelShown', panel: 'present-notes' });
      else setFirstRun(true);
      if (loaded.service.notice) notice.show(loaded.service.notice);
    },
    // A secret store's refusal names no model.
    (error) => notice.showFailure('The API key could not be stored: ', error, ''),
  );
  const model = settings.service.model;
  // The advice under a failure names the service chosen (the failure's own text stays as written).
  const service = serviceName(settings.service.baseUrl);
  const stacks = useStacks();
  const results = useResults((error) => notice.showFailure('', error, model, service));
  const work = useScreenshotWork(store, {
    settings: { apiKey: settings.apiKey, prompt: settings.prompt, imageSize: settings.service.imageSize, model, stack: stacks.chosen.id },
    onFailed: (error, generationModel) => notice.showFailure('', error, generationModel ?? model, service),
    onGenerating: notice.clear,
    onStopped: () => notice.show('Stopped'),
    onPartial: (text) => notice.show(text),
    onKeptAside: (id) => notice.show(`A later answer was kept as Version ${id}; the code you are working on stays.`),
    onCaptured: screenshots.refresh,
    onResultSaved: results.refresh,
    loadResult: results.load,
  });
  const { dragging: filesDragged } = usePictureImport(notice);
  const panel = useStore(store.api, (state) => state.panel);
  const screenshotPath = useStore(store.api, (state) => state.screenshotPath);
  const files = useScreenshotFiles({
    screenshotPath,
    notice,
    refresh: () => {
      screenshots.refresh();
      results.refresh();
    },
    select: work.commands.select,
    generate: work.commands.generate,
    discard: work.commands.discardScreenshot,
  });

  const saveSettings = () => {
    const { service } = settings;
    store.dispatch({ type: 'panelShown', panel: 'screenshot-preview' });
    const change = {
      ...(service.fromEnvironment.baseUrl ? {} : { baseUrl: service.baseUrl.trim() }),
      ...(service.fromEnvironment.model ? {} : { model: service.model.trim() }),
      variantModels: cleanVariantModels(service.variantModels),
      imageSize: service.imageSize,
      maxOutputTokens: clampedOutputLimit(service.maxOutputTokens),
    };
    // Empty rows go: the panel shows the list as stored.
    settings.changeService({ variantModels: change.variantModels });
    invoke(Command.store_service_settings, { settings: change }).then(notice.clearFailure, (error: unknown) =>
      notice.showFailure('The settings could not be saved: ', error, model),
    );
  };

  const copy = () => {
    invoke(Command.copy_text, { text: store.getState().markup }).then(
      () => notice.flash('Copied'),
      (error: unknown) => notice.showFailure('The code could not be copied: ', error, model),
    );
  };

  const exportPage = () => {
    const state = store.getState();
    const stack = stackById(stacks.stacks, shownStack(state));
    const description = describedAs(state.versions);
    const suggestedName = exportName(state.screenshotPath, stack.fileSuffix, description);
    const title = description ? { title: description } : {};
    const screenshot = state.screenshotPath === '' ? {} : { filePath: state.screenshotPath };
    invoke(Command.export_result, { markup: state.markup, suggestedName, ...stackArgument(stack.id), ...title, ...screenshot }).then(
      (path) => {
        if (typeof path === 'string') notice.show(`Exported to ${path}`, 'success');
      },
      (error: unknown) => notice.showFailure('The page could not be exported: ', error, model),
    );
  };

  const toggleSettings = () => (store.getState().panel === 'settings' ? closeSettings() : openSettings());
  const captureFailed = (error: unknown) => notice.showFailure('The capture could not start: ', error, model);

  return { firstRun, filesDragged, closeSettings, toggleSettings, captureFailed, work, panel, screenshotPath, notice, files, settings, stacks, screenshots: screenshots.screenshots, withResult: results.withResult, openSettings, saveSettings, copy, exportPage };
}
