import { defaultHighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { Annotation, type Extension } from '@codemirror/state';
import { oneDarkHighlightStyle } from '@codemirror/theme-one-dark';
import { EditorView } from '@codemirror/view';
import type { ColorScheme } from '../hooks/useColorScheme';

// The code editor's look and its Tab handling, apart from the component that holds the editor.

/** Marks content replaced from outside (a new reply) so it is not reported as a user edit. */
export const externalChange = Annotation.define<boolean>();

const darkTheme = EditorView.theme(
  {
    '&': { backgroundColor: '#303841', color: '#FFFFFF', height: '100%' },
    '.cm-scroller': { fontFamily: 'ui-monospace, SFMono-Regular, Menlo, Consolas, monospace' },
    '.cm-content': { caretColor: '#FBAC52' },
    '.cm-cursor, .cm-dropCursor': { borderLeftColor: '#FBAC52' },
    '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionLayer .cm-selectionBackground, .cm-content ::selection':
      { backgroundColor: '#4C5964' },
    '.cm-selectionMatch': { backgroundColor: '#3A546E' },
    '.cm-gutters': { backgroundColor: '#303841', color: '#FFFFFF70', border: 'none' },
    '.cm-activeLine': { backgroundColor: '#00000059' },
    '.cm-activeLineGutter': { backgroundColor: '#00000059' },
  },
  { dark: true },
);

const lightTheme = EditorView.theme(
  {
    '&': { backgroundColor: '#ffffff', color: '#1f2933', height: '100%' },
    '.cm-scroller': { fontFamily: 'ui-monospace, SFMono-Regular, Menlo, Consolas, monospace' },
    '.cm-content': { caretColor: '#1d4ed8' },
    '.cm-cursor, .cm-dropCursor': { borderLeftColor: '#1d4ed8' },
    '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionLayer .cm-selectionBackground, .cm-content ::selection':
      { backgroundColor: '#cfe0fb' },
    '.cm-selectionMatch': { backgroundColor: '#e3ecfa' },
    '.cm-gutters': { backgroundColor: '#f3f4f6', color: '#6b7280', border: 'none' },
    '.cm-activeLine': { backgroundColor: '#0000000a' },
    '.cm-activeLineGutter': { backgroundColor: '#0000000f' },
  },
  { dark: false },
);

/** The editor's colours and its highlighting for the page's light or dark scheme. */
export function editorLook(scheme: ColorScheme): Extension {
  return scheme === 'light'
    ? [lightTheme, syntaxHighlighting(defaultHighlightStyle)]
    : [darkTheme, syntaxHighlighting(oneDarkHighlightStyle)];
}

/** What the editor tells assistive technology and shows below itself about Tab. */
export const TAB_HINT_ID = 'code-editor-tab-hint';
export const TAB_HINT = 'Tab indents. To leave the editor, press Esc, then Tab.';

// Reached by the keyboard, Tab first moves on as everywhere else on the page: the editor takes it
// for indenting once the user types or clicks in it (CodeMirror's Escape-then-Tab leaves it then).
export const tabFocusOnKeyboardEntry = EditorView.domEventHandlers({
  focus: (_event, view) => {
    if (!view.dom.dataset.pointerFocus) view.setTabFocusMode(true);
    delete view.dom.dataset.pointerFocus;
  },
  mousedown: (_event, view) => {
    if (!view.hasFocus) view.dom.dataset.pointerFocus = '1';
    view.setTabFocusMode(false);
  },
  keydown: (event, view) => {
    if (event.key !== 'Tab' && event.key !== 'Shift') view.setTabFocusMode(false);
  },
});
