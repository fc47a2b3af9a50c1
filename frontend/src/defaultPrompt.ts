export const DEFAULT_PROMPT = [
  'You are an expert Tailwind designer. For the image below, write the HTML with Tailwind classes to ',
  '  recreate the UI.',
  '',
  '===',
].join('\n');

/**
 * Every default prompt a release has shipped, the current one included. A stored prompt equal to
 * one of them was never edited (Reset prompt stores the default as it is), so it reads as "the
 * default" and follows it when a release changes it. Add the old text here when the default changes.
 */
const SHIPPED_DEFAULT_PROMPTS: readonly string[] = [DEFAULT_PROMPT];

export function isPastDefaultPrompt(prompt: string): boolean {
  return SHIPPED_DEFAULT_PROMPTS.includes(prompt);
}
