import { useEffect } from 'react';
import { canSave, SettingsPanel } from '../../components/SettingsPanel';
import { Welcome } from '../../components/Welcome';
import type { useSettings } from '../../hooks/useSettings';
import { useLocalServices } from '../../hooks/useLocalServices';
import { useModelList } from '../../hooks/useModelList';
import type { useStacks } from '../../hooks/useStacks';
import { StackSetting } from '../../components/StackSetting';
import { OutputLimitSetting } from '../../components/OutputLimitSetting';
import { RefineTargetSetting } from '../../components/RefineTargetSetting';
import { VariantsSetting } from '../variants/VariantsChoice';

interface Props {
  settings: ReturnType<typeof useSettings>;
  stacks: ReturnType<typeof useStacks>;
  onSave: () => void;
  /** Escape (or the gear again) puts the settings away, saving nothing. */
  onClose: () => void;
  /** The first start: the welcome leads the panel. */
  firstRun: boolean;
  onCaptureFailed: (error: unknown) => void;
}

/** The settings panel with the service's models to choose from. */
export function SettingsArea({ settings, stacks, onSave, onClose, firstRun, onCaptureFailed }: Props) {
  // Listed once the settings could be used: a remote service is not asked before the user has
  // given it a key (it would refuse, and the first start would reach out to it unasked).
  const modelList = useModelList(settings.service.baseUrl, settings.apiKey, canSave(settings.apiKey, settings.service.baseUrl));
  const local = useLocalServices();
  useEffect(() => {
    const keyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !event.defaultPrevented) onClose();
    };
    window.addEventListener('keydown', keyDown);
    return () => window.removeEventListener('keydown', keyDown);
  }, [onClose]);
  return (
    <SettingsPanel
      apiKey={settings.apiKey}
      prompt={settings.prompt}
      service={settings.service}
      modelList={modelList}
      local={local}
      welcome={firstRun ? <Welcome onCaptureFailed={onCaptureFailed} /> : undefined}
      onApiKeyChange={settings.changeApiKey}
      onPromptChange={settings.changePrompt}
      onResetPrompt={settings.resetPrompt}
      onServiceChange={settings.changeService}
      onSave={onSave}
      stackSetting={
        <>
          <StackSetting stacks={stacks.stacks} value={stacks.chosen.id} onChange={stacks.choose} />
          <OutputLimitSetting value={settings.service.maxOutputTokens} onChange={(maxOutputTokens) => settings.changeService({ maxOutputTokens })} />
          <RefineTargetSetting />
          <VariantsSetting />
        </>
      }
    />
  );
}
