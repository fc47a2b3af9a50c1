import { useEffect, useRef, useState } from 'react';
import type { ImageSize, ServiceSettings } from '../contract';
import { DEFAULT_PROMPT } from '../defaultPrompt';
import { createKeyStore, DEFAULT_SERVICE_SETTINGS, loadSettings, storePrompt, type LoadedSettings } from '../settings';
import { useAlive } from './useAlive';
import { useLatest } from './useLatest';

/**
 * The key, the prompt and the service settings: loaded once at start; the key and the prompt are
 * stored on every change, the service settings when the user saves them.
 */
export function useSettings(onLoaded: (settings: LoadedSettings) => void, onKeyStoreFailed: (error: unknown) => void) {
  const [apiKey, setApiKey] = useState('');
  const [prompt, setPrompt] = useState(DEFAULT_PROMPT);
  const [service, setService] = useState<ServiceSettings>(DEFAULT_SERVICE_SETTINGS);
  const alive = useAlive();
  const keyTyped = useRef(false);
  const latest = useLatest({ onLoaded, onKeyStoreFailed });
  // One store for the view's life: key changes are stored one at a time, in order.
  const [storeApiKey] = useState(() => createKeyStore((error) => latest.current.onKeyStoreFailed(error)));

  useEffect(() => {
    void loadSettings().then((settings) => {
      if (!alive.current) return;
      // A key typed while the secret store was still answering (an unlock prompt) wins.
      const apiKeyNow = keyTyped.current ? null : settings.apiKey;
      if (apiKeyNow) setApiKey(apiKeyNow);
      if (settings.prompt !== null) setPrompt(settings.prompt);
      setService(settings.service);
      latest.current.onLoaded(apiKeyNow === null ? { ...settings, apiKey: '' } : settings);
    });
  }, [alive, latest]);

  const changeApiKey = (value: string) => {
    keyTyped.current = true;
    setApiKey(value);
    storeApiKey(value);
  };
  const changePrompt = (value: string) => {
    setPrompt(value);
    storePrompt(value);
  };
  const changeService = (change: Partial<{ baseUrl: string; model: string; variantModels: string[]; imageSize: ImageSize; maxOutputTokens: number }>) =>
    setService((current) => ({ ...current, ...change }));

  return {
    apiKey,
    prompt,
    service,
    changeApiKey,
    changePrompt,
    changeService,
    resetPrompt: () => changePrompt(DEFAULT_PROMPT),
  };
}
