import { Command, invoke } from './contract';

const PROMPT_KEY = 'prompt';
const LEGACY_API_KEY = 'apiKey';

function readLocal(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Stores the prompt exactly as typed; a refused storage write is logged and otherwise ignored. */
export function storePrompt(prompt: string): void {
  try {
    window.localStorage.setItem(PROMPT_KEY, prompt);
  } catch (error) {
    console.error('Unable to store the prompt:', error);
  }
}

export function storeApiKey(apiKey: string): void {
  invoke(Command.store_api_key, { apiKey }).catch((error: unknown) => console.error('Unable to store the API key:', error));
}

async function loadApiKey(): Promise<string> {
  try {
    const key = (await invoke(Command.load_api_key)) as unknown;
    return typeof key === 'string' ? key : '';
  } catch (error) {
    console.error('Unable to load the API key:', error);
    return '';
  }
}

/**
 * Older versions kept the key in local storage in clear. Move it to the secret store unless that
 * already holds one. The entry is removed only once the key is safe elsewhere, so a failed store
 * loses nothing and is retried at the next start.
 */
async function migrateLegacyApiKey(): Promise<void> {
  const legacy = readLocal(LEGACY_API_KEY);
  if (legacy === null) return;
  const stored = await loadApiKey();
  if (stored === '' && legacy !== '') {
    try {
      await invoke(Command.store_api_key, { apiKey: legacy });
    } catch (error) {
      console.error('Unable to move the API key to the secret store:', error);
      return;
    }
  }
  try {
    window.localStorage.removeItem(LEGACY_API_KEY);
  } catch (error) {
    console.error('Unable to remove the old API key entry:', error);
  }
}

export interface LoadedSettings {
  apiKey: string;
  /** The stored prompt, or null when none (or an empty one) is stored. */
  prompt: string | null;
}

export async function loadSettings(): Promise<LoadedSettings> {
  await migrateLegacyApiKey();
  const apiKey = await loadApiKey();
  const prompt = readLocal(PROMPT_KEY);
  return { apiKey, prompt: prompt ? prompt : null };
}
