import { Command, invoke, type ImageSize, type ServiceSettings } from './contract';
import { isPastDefaultPrompt } from './defaultPrompt';

const PROMPT_KEY = 'prompt';
const LEGACY_API_KEY = 'apiKey';

export const DEFAULT_SERVICE_SETTINGS: ServiceSettings = {
  baseUrl: 'https://api.openai.com/v1',
  model: 'gpt-4o',
  variantModels: [],
  imageSize: 2048,
  maxOutputTokens: 16384,
  fromEnvironment: { baseUrl: false, model: false },
  notice: null,
};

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

/**
 * Stores keys one at a time, in the order typed. While one store runs, later values wait and only
 * the newest of them is stored next, so the key kept is always the last one typed.
 */
export function createKeyStore(onFailed: (error: unknown) => void) {
  let running = false;
  let waiting: { value: string } | null = null;
  const next = (): void => {
    if (!waiting) {
      running = false;
      return;
    }
    const { value } = waiting;
    waiting = null;
    running = true;
    invoke(Command.store_api_key, { apiKey: value })
      .catch((error: unknown) => {
        console.error('Unable to store the API key:', error);
        onFailed(error);
      })
      .finally(next);
  };
  return (apiKey: string): void => {
    waiting = { value: apiKey };
    if (!running) next();
  };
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

/** Removes the old entry, overwriting its value first so the key's bytes do not stay on disk. */
function scrubLegacyApiKey(legacy: string): void {
  try {
    window.localStorage.setItem(LEGACY_API_KEY, '\0'.repeat(legacy.length));
    window.localStorage.removeItem(LEGACY_API_KEY);
  } catch (error) {
    console.error('Unable to remove the old API key entry:', error);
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
  scrubLegacyApiKey(legacy);
}

function isImageSize(value: unknown): value is ImageSize {
  return value === 512 || value === 2048;
}

/** The back end's service settings; any missing or malformed member falls back to its default. */
export async function loadServiceSettings(): Promise<ServiceSettings> {
  let reply: unknown;
  try {
    reply = await invoke(Command.load_service_settings);
  } catch (error) {
    return { ...DEFAULT_SERVICE_SETTINGS, notice: `The service settings could not be read: ${String(error)}` };
  }
  if (reply === null || typeof reply !== 'object') return DEFAULT_SERVICE_SETTINGS;
  const record = reply as Record<string, unknown>;
  const env = (record.fromEnvironment ?? {}) as Record<string, unknown>;
  return {
    baseUrl: typeof record.baseUrl === 'string' && record.baseUrl ? record.baseUrl : DEFAULT_SERVICE_SETTINGS.baseUrl,
    model: typeof record.model === 'string' && record.model ? record.model : DEFAULT_SERVICE_SETTINGS.model,
    variantModels: Array.isArray(record.variantModels) ? record.variantModels.filter((name): name is string => typeof name === 'string' && name !== '') : [],
    imageSize: isImageSize(record.imageSize) ? record.imageSize : DEFAULT_SERVICE_SETTINGS.imageSize,
    maxOutputTokens:
      typeof record.maxOutputTokens === 'number' && Number.isInteger(record.maxOutputTokens)
        ? record.maxOutputTokens
        : DEFAULT_SERVICE_SETTINGS.maxOutputTokens,
    fromEnvironment: { baseUrl: env.baseUrl === true, model: env.model === true },
    notice: typeof record.notice === 'string' && record.notice ? record.notice : null,
  };
}

export interface LoadedSettings {
  apiKey: string;
  /** The stored prompt, or null when none (or an empty one) is stored. */
  prompt: string | null;
  service: ServiceSettings;
}

export async function loadSettings(): Promise<LoadedSettings> {
  await migrateLegacyApiKey();
  const [apiKey, service] = await Promise.all([loadApiKey(), loadServiceSettings()]);
  const prompt = readLocal(PROMPT_KEY);
  return { apiKey, prompt: prompt && !isPastDefaultPrompt(prompt) ? prompt : null, service };
}
