// The editor's language for a stack's `editorLanguage`. Part of the editor's chunk (loaded with
// the editor, not with the first paint).
import { html } from '@codemirror/lang-html';
import type { Extension } from '@codemirror/state';

const LANGUAGES: Record<string, () => Extension> = {
  html: () => html(),
};

/** The language named, or HTML for a name this page does not know. */
export function editorLanguage(name: string): Extension {
  return (LANGUAGES[name] ?? LANGUAGES.html)();
}
