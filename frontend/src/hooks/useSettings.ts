import { useEffect, useRef, useState } from 'react';
import { DEFAULT_PROMPT } from '../defaultPrompt';
import { loadSettings, storeApiKey, storePrompt, type LoadedSettings } from '../settings';
import { useAlive } from './useAlive';

/** The key and the prompt: loaded once at start, stored on every change. */
export function useSettings(onLoaded: (settings: LoadedSettings) => void) {
  const [apiKey, setApiKey] = useState('');
  const [prompt, setPrompt] = useState(DEFAULT_PROMPT);
  const alive = useAlive();
  const latestOnLoaded = useRef(onLoaded);
  latestOnLoaded.current = onLoaded;

  useEffect(() => {
    void loadSettings().then((settings) => {
      if (!alive.current) return;
      if (settings.apiKey !== '') setApiKey(settings.apiKey);
      if (settings.prompt !== null) setPrompt(settings.prompt);
      latestOnLoaded.current(settings);
    });
  }, [alive]);

  const changeApiKey = (value: string) => {
    setApiKey(value);
    storeApiKey(value);
  };
  const changePrompt = (value: string) => {
    setPrompt(value);
    storePrompt(value);
  };
  return { apiKey, prompt, changeApiKey, changePrompt, resetPrompt: () => changePrompt(DEFAULT_PROMPT) };
}
