import type { LocalService } from './contract';

/** A service the settings offer by name: its OpenAI-compatible address and a vision model it serves. */
export interface ServicePreset {
  name: string;
  baseUrl: string;
  model: string;
}

export const SERVICE_PRESETS: readonly ServicePreset[] = [
  { name: 'OpenAI', baseUrl: 'https://api.openai.com/v1', model: 'gpt-4o' },
  { name: 'Anthropic', baseUrl: 'https://api.anthropic.com/v1', model: 'claude-sonnet-4-5' },
  { name: 'Google Gemini', baseUrl: 'https://generativelanguage.googleapis.com/v1beta/openai', model: 'gemini-2.5-flash' },
  { name: 'OpenRouter', baseUrl: 'https://openrouter.ai/api/v1', model: 'openai/gpt-4o' },
];

function sameAddress(a: string, b: string): boolean {
  return a.trim().replace(/\/+$/, '') === b.trim().replace(/\/+$/, '');
}

/** The preset or found local service at `baseUrl`, or null for any other address. */
export function serviceAt(baseUrl: string, local: readonly LocalService[]): ServicePreset | LocalService | null {
  return [...SERVICE_PRESETS, ...local].find((service) => sameAddress(service.baseUrl, baseUrl)) ?? null;
}

/** Words seen in model names that take pictures; the rest follow them. */
const VISION_HINT = /vision|vl\b|-vl|llava|gpt-4o|gpt-4\.1|gpt-5|claude|gemini|pixtral|moondream|minicpm-v|bakllava|qwen2\.5-vl|gemma3|smolvlm|idefics/i;

/** The model a found service starts with: the first that looks able to read pictures, else the first. */
export function firstVisionModel(models: readonly string[]): string {
  return models.find((id) => VISION_HINT.test(id)) ?? models[0] ?? '';
}

/** Models that look able to read pictures first, each group in its own order. */
export function visionFirst(models: readonly string[]): string[] {
  return [...models.filter((id) => VISION_HINT.test(id)), ...models.filter((id) => !VISION_HINT.test(id))];
}

/** How labels and lines name the service at `baseUrl`: its preset or local name, else its host. */
export function serviceName(baseUrl: string, local: readonly LocalService[] = []): string {
  const known = serviceAt(baseUrl, local);
  if (known) return known.name;
  try {
    return new URL(baseUrl.trim()).host || 'the service';
  } catch {
    return 'the service';
  }
}
