export type Panel = 'settings' | 'screenshot-preview' | 'present-notes';

/** Reply of `image_to_notes`; only `markup` is shown. */
export interface GeneratedCode {
  markup: string;
  short_description: string;
  [key: string]: unknown;
}

export const EMPTY_CODE: GeneratedCode = { markup: '', short_description: '' };

/** Keeps the whole reply but guarantees text fields, so a reply without markup shows as empty. */
export function toGeneratedCode(reply: unknown): GeneratedCode {
  if (reply === null || typeof reply !== 'object' || Array.isArray(reply)) return { ...EMPTY_CODE };
  const record = reply as Record<string, unknown>;
  return {
    ...record,
    markup: typeof record.markup === 'string' ? record.markup : '',
    short_description: typeof record.short_description === 'string' ? record.short_description : '',
  };
}
