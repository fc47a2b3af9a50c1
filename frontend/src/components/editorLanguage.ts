// The editor's language for a stack's `editorLanguage`. Part of the editor's chunk (loaded with
// the editor, not with the first paint).
import { html } from '@codemirror/lang-html';
import { javascript } from '@codemirror/lang-javascript';
import { vue } from '@codemirror/lang-vue';
import type { Extension } from '@codemirror/state';

const LANGUAGES: Record<string, () => Extension> = {
  html: () => html(),
  jsx: () => javascript({ jsx: true }),
  vue: () => vue(),
  // No maintained CodeMirror 6 mode for Svelte: its components are HTML with script and style
  // elements, which the HTML mode reads (the braces stay plain text).
  svelte: () => html(),
};

/** The language named, or HTML for a name this page does not know. */
export function editorLanguage(name: string): Extension {
  return (LANGUAGES[name] ?? LANGUAGES.html)();
}
