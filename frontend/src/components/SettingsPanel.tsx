import type { FormEvent, ReactNode } from 'react';
import type { ImageSize, ServiceSettings } from '../contract';
import type { ModelList } from '../hooks/useModelList';
import { addressProblem, isLoopbackAddress } from '../serviceAddress';
import { DesktopSettings } from './DesktopSettings';

interface Props {
  apiKey: string;
  prompt: string;
  service: ServiceSettings;
  modelList: ModelList;
  onApiKeyChange: (apiKey: string) => void;
  onPromptChange: (prompt: string) => void;
  onResetPrompt: () => void;
  onServiceChange: (change: Partial<{ baseUrl: string; model: string; imageSize: ImageSize }>) => void;
  onSave: () => void;
  /** The output-stack setting's control. */
  stackSetting?: ReactNode;
}

/** Save needs a usable address and a key, except for a service on this machine, which needs none. */
export function canSave(apiKey: string, baseUrl: string): boolean {
  return addressProblem(baseUrl) === null && (apiKey !== '' || isLoopbackAddress(baseUrl));
}

export function SettingsPanel(props: Props) {
  const { apiKey, prompt, service, modelList, onApiKeyChange, onPromptChange, onResetPrompt, onServiceChange, onSave } = props;
  const problem = addressProblem(service.baseUrl);
  const savable = canSave(apiKey, service.baseUrl);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (savable) onSave();
  };
  return (
    <form className="settings-panel" onSubmit={submit}>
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
          onChange={(event) => onApiKeyChange(event.target.value)}
        />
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
        <input
          id="service-model"
          list="service-models"
          autoComplete="off"
          spellCheck={false}
          className="input"
          value={service.model}
          readOnly={service.fromEnvironment.model}
          aria-describedby="service-model-note"
          onChange={(event) => onServiceChange({ model: event.target.value })}
        />
        <datalist id="service-models">
          {modelList.models.map((id) => (
            <option key={id} value={id} />
          ))}
        </datalist>
        <span id="service-model-note" className="field-note" role="status">
          {modelList.error !== null
            ? `The model list could not be fetched: ${modelList.error}`
            : service.fromEnvironment.model
              ? 'Set by NOTEWICK_VISION_MODEL'
              : ''}
        </span>
      </div>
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
