import type { FormEvent } from 'react';
import { DesktopSettings } from './DesktopSettings';

interface Props {
  apiKey: string;
  prompt: string;
  onApiKeyChange: (apiKey: string) => void;
  onPromptChange: (prompt: string) => void;
  onResetPrompt: () => void;
  onSave: () => void;
}

export function SettingsPanel({ apiKey, prompt, onApiKeyChange, onPromptChange, onResetPrompt, onSave }: Props) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (apiKey !== '') onSave();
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
        <label htmlFor="prompt">Prompt</label>
        <button type="button" className="btn btn-warning btn-reset-prompt" onClick={onResetPrompt}>
          Reset prompt
        </button>
        <textarea id="prompt" className="input prompt-input" value={prompt} onChange={(event) => onPromptChange(event.target.value)} />
      </div>
      <DesktopSettings />
      <div className="form-row">
        <button type="submit" className="btn btn-primary" disabled={apiKey === ''}>
          Save
        </button>
      </div>
    </form>
  );
}
