import { useState } from 'react';
import { Group, Panel as SplitPane } from 'react-resizable-panels';
import { VariantsChoice } from '../features/variants/VariantsChoice';
import { loadVariantCount } from '../features/variants/variantsState';
import { CaptureEntries } from '../components/CaptureEntries';
import { CaptureLastAsked } from '../components/CaptureLastAsked';
import { Divider } from '../components/Divider';
import { DropHint } from '../features/import/DropHint';
import { Notice } from '../components/Notice';
import { PreviewPanel } from '../components/PreviewPanel';
import { ScreenshotList } from '../components/ScreenshotList';
import { StackSelect } from '../components/StackSelect';
import { ListHead } from '../components/ListHead';
import { OnePageBar } from '../features/onePage/OnePageBar';
import { useOnePagePick } from '../features/onePage/useOnePagePick';
import { ResultsPanel } from '../features/screenshot/components/ResultsPanel';
import { WorkContext } from '../features/screenshot/workContext';
import { RenameBox, ScreenshotMenu } from '../features/screenshotFiles/ScreenshotMenu';
import { SettingsArea } from '../features/settings/SettingsArea';
import { useMainView } from '../features/mainView/useMainView';
import { usePageContextMenu } from '../keys';
import { MAIN_VIEW_STYLESHEET, useViewStylesheet } from '../viewStylesheet';

/** The main window: the screenshot list beside the panel of the screenshot in view. */
export function MainView() {
  useViewStylesheet(MAIN_VIEW_STYLESHEET);
  usePageContextMenu();
  const view = useMainView();
  const { work, panel, screenshotPath, notice, stacks, files } = view;
  // How many answers Enter asks for now: the "Variants" setting, changed here for this screenshot.
  const [variantChoice, setVariantChoice] = useState<{ path: string; count: number } | null>(null);
  const variantCount = variantChoice?.path === screenshotPath ? variantChoice.count : loadVariantCount();
  const setVariantCount = (count: number) => setVariantChoice({ path: screenshotPath, count });
  const together = useOnePagePick(view.screenshots, screenshotPath);
  const selectOne = (path: string) => {
    together.chooseOne(path);
    work.commands.select(path);
  };

  return (
    <WorkContext.Provider value={work}>
      <div className="main-view">
        <Group orientation="horizontal" className="main-split">
          <SplitPane id="screenshots" defaultSize={200} minSize={30} maxSize={250} groupResizeBehavior="preserve-pixel-size" className="main-list-pane">
            <div className="main-list-column">
              <ListHead onOpenSettings={view.toggleSettings} />
              <ScreenshotList
                screenshots={view.screenshots}
                withResult={view.withResult}
                onSelect={selectOne}
                onMenu={files.openMenu}
                picked={together.picked}
                onPick={together.pick}
              />
              {together.picked.length > 1 && (
                <OnePageBar
                  count={together.picked.length}
                  onClear={together.clear}
                  onGenerate={(parts) => {
                    work.commands.generateOnePage(together.picked, parts);
                    together.clear();
                  }}
                />
              )}
            </div>
          </SplitPane>
          <Divider direction="horizontal" />
          <SplitPane id="panel" className="main-panel-pane">
            <div className="main-panel-column">
              {notice.notice && <Notice notice={notice.notice} onDismiss={notice.clear} />}
              {panel === 'settings' && (
                <SettingsArea
                  settings={view.settings}
                  stacks={stacks}
                  onSave={view.saveSettings}
                  onClose={view.closeSettings}
                  firstRun={view.firstRun}
                  onCaptureFailed={view.captureFailed}
                />
              )}
              {panel === 'screenshot-preview' && (
                <PreviewPanel
                  screenshotPath={screenshotPath}
                  onGenerate={() => work.commands.generate(variantCount)}
                  onDiscard={work.commands.discardScreenshot}
                  captureEntries={<CaptureEntries onFailed={view.captureFailed} />}
                  stackChoice={
                    <>
                      <StackSelect stacks={stacks.stacks} value={stacks.chosen.id} onChange={stacks.choose} label="Output stack" />
                      <VariantsChoice id="variants-now" value={variantCount} onChange={setVariantCount} />
                    </>
                  }
                />
              )}
              {panel === 'present-notes' && <ResultsPanel stacks={stacks.stacks} onCopy={view.copy} onExport={view.exportPage} captureEntries={<CaptureEntries onFailed={view.captureFailed} />} />}
            </div>
          </SplitPane>
        </Group>
        <CaptureLastAsked />
        {view.filesDragged && <DropHint />}
        {files.menu && (
          <ScreenshotMenu
            place={files.menu}
            onClose={files.closeMenu}
            onGenerate={files.generateFrom}
            onShowFolder={files.showFolder}
            onCopy={files.copy}
            onRename={(path) => files.startRename({ path, x: files.menu?.x ?? 0, y: files.menu?.y ?? 0 })}
            onDelete={files.remove}
          />
        )}
        {files.renaming && <RenameBox path={files.renaming.path} place={files.renaming} onRename={files.rename} onCancel={() => files.startRename(null)} />}
      </div>
    </WorkContext.Provider>
  );
}
