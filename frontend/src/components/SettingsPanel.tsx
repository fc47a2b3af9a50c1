import type { FormEvent, ReactNode } from 'react';
import type { ImageSize, LocalService, ServiceSettings } from '../contract';
import type { ModelList } from '../hooks/useModelList';
import { addressProblem, isLoopbackAddress } from '../serviceAddress';
import { serviceName, visionFirst } from '../servicePresets';
import { DesktopSettings } from './DesktopSettings';
import { ModelCombo } from './ModelCombo';
import { ServiceChoice } from './ServiceChoice';
import { VariantModelsSetting } from './VariantModelsSetting';

interface Props {
  apiKey: string;
  prompt: string;
  service: ServiceSettings;
  modelList: ModelList;
  onApiKeyChange: (apiKey: string) => void;
  onPromptChange: (prompt: string) => void;
  onResetPrompt: () => void;
  onServiceChange: (change: Partial<{ baseUrl: string; model: string; variantModels: string[]; imageSize: ImageSize }>) => void;
  onSave: () => void;
  /** The output-stack setting's control. */
  stackSetting?: ReactNode;
  /** Model servers found on this machine, and whether the search still runs. */
  local?: { services: LocalService[]; searching: boolean };
  /** Shown above the form (the first start's welcome). */
  welcome?: ReactNode;
}

/** Save needs a usable address and a key, except for a service on this machine, which needs none. */
export function canSave(apiKey: string, baseUrl: string): boolean {
  return addressProblem(baseUrl) === null && (apiKey !== '' || isLoopbackAddress(baseUrl));
}

export function SettingsPanel(props: Props) {
  const { apiKey, prompt, service, modelList, onApiKeyChange, onPromptChange, onResetPrompt, onServiceChange, onSave } = props;
  const problem = addressProblem(service.baseUrl);
  const savable = canSave(apiKey, service.baseUrl);
  const local = props.local ?? { services: [], searching: false };
  const onThisMachine = isLoopbackAddress(service.baseUrl);
  const name = serviceName(service.baseUrl, local.services);
  const foundModels = local.services.find((found) => found.baseUrl === service.baseUrl)?.models ?? [];
  const models = visionFirst([...new Set([...modelList.models, ...foundModels])]);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (savable) onSave();
  };
  return (
    <form className="settings-panel" onSubmit={submit}>
      {props.welcome}
      <ServiceChoice
        baseUrl={service.baseUrl}
        local={local.services}
        searching={local.searching}
        disabled={service.fromEnvironment.baseUrl}
        onChoose={(change) => onServiceChange(service.fromEnvironment.model ? { baseUrl: change.baseUrl } : change)}
      />
      <div className="form-row">
        <label htmlFor="openai-key">OpenAI API Key</label>
        <input
          id="openai-key"
          name="openai-key"
          type="password"
          autoComplete="off"
          spellCheck={false}
          className="input"
          value={apiKey}
          aria-describedby="openai-key-note"
          onChange={(event) => onApiKeyChange(event.target.value)}
        />
        <span id="openai-key-note" className="field-note">
          {onThisMachine ? `Not needed for ${name} on this computer; leave it empty unless the server asks for one.` : `The key ${name} gave you.`}
        </span>
      </div>
      <div className="form-row">
        <label htmlFor="service-address">Service address</label>
        <input
          id="service-address"
          type="url"
          autoComplete="off"
          spellCheck={false}
          className="input"
          value={service.baseUrl}
          readOnly={service.fromEnvironment.baseUrl}
          aria-invalid={problem !== null}
          aria-describedby="service-address-note"
          onChange={(event) => onServiceChange({ baseUrl: event.target.value })}
        />
        <span id="service-address-note" className="field-note">
          {problem ?? (service.fromEnvironment.baseUrl ? 'Set by OPENAI_BASE_URL' : '')}
        </span>
      </div>
      <div className="form-row">
        <label htmlFor="service-model">Model</label>
        <ModelCombo noteId="service-model-note" value={service.model} models={models} readOnly={service.fromEnvironment.model} onChange={(model) => onServiceChange({ model })} />
        <span id="service-model-note" className="field-note" role="status">
          {modelList.error !== null
            ? `The model list of ${name} could not be fetched: ${modelList.error}`
            : service.fromEnvironment.model
              ? 'Set by NOTEWICK_VISION_MODEL'
              : ''}
        </span>
      </div>
      <VariantModelsSetting value={service.variantModels} models={models} onChange={(variantModels) => onServiceChange({ variantModels })} />
      <div className="form-row">
        <label htmlFor="image-size">Image size</label>
        <select
          id="image-size"
          className="input"
          value={service.imageSize}
          onChange={(event) => onServiceChange({ imageSize: Number(event.target.value) === 512 ? 512 : 2048 })}
        >
          <option value={2048}>2048 px (reads small text)</option>
          <option value={512}>512 px (faster, cheaper)</option>
        </select>
      </div>
      {props.stackSetting}
      <div className="form-row">
        <label htmlFor="prompt">Prompt</label>
        <button type="button" className="btn btn-warning btn-reset-prompt" onClick={onResetPrompt}>
          Reset prompt
        </button>
        <textarea id="prompt" className="input prompt-input" value={prompt} onChange={(event) => onPromptChange(event.target.value)} />
      </div>
      <DesktopSettings />
      <div className="form-row">
        <button type="submit" className="btn btn-primary" disabled={!savable}>
          Save
        </button>
      </div>
    </form>
  );
}
