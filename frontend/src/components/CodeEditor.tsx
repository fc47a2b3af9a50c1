import { indentWithTab } from '@codemirror/commands';
import { syntaxHighlighting } from '@codemirror/language';
import { Annotation, Compartment, EditorState } from '@codemirror/state';
import { oneDarkHighlightStyle } from '@codemirror/theme-one-dark';
import { EditorView, keymap } from '@codemirror/view';
import { basicSetup } from 'codemirror';
import { useEffect, useRef } from 'react';
import { editorLanguage } from './editorLanguage';

/** Marks content replaced from outside (a new reply) so it is not reported as a user edit. */
const externalChange = Annotation.define<boolean>();

const editorTheme = EditorView.theme(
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

interface Props {
  value: string;
  onChange: (value: string) => void;
  /** While an answer streams in, the text is not the user's to edit. */
  readOnly?: boolean;
  /** The stack's editor language ("html"). */
  language?: string;
}

const editable = (readOnly: boolean) => [EditorState.readOnly.of(readOnly), EditorView.editable.of(!readOnly)];

export function CodeEditor({ value, onChange, readOnly = false, language = 'html' }: Props) {
  const readOnlyMode = useRef(new Compartment());
  const languageMode = useRef(new Compartment());
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const latestOnChange = useRef(onChange);
  latestOnChange.current = onChange;

  useEffect(() => {
    if (!host.current) return undefined;
    const editor = new EditorView({
      parent: host.current,
      state: EditorState.create({
        doc: value,
        extensions: [
          basicSetup,
          keymap.of([indentWithTab]),
          languageMode.current.of(editorLanguage(language)),
          syntaxHighlighting(oneDarkHighlightStyle),
          editorTheme,
          readOnlyMode.current.of(editable(readOnly)),
          EditorView.updateListener.of((update) => {
            if (!update.docChanged || update.transactions.some((tr) => tr.annotation(externalChange))) return;
            latestOnChange.current(update.state.doc.toString());
          }),
        ],
      }),
    });
    view.current = editor;
    return () => {
      editor.destroy();
      view.current = null;
    };
    // The editor is created once; later values arrive through the effect below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    view.current?.dispatch({ effects: readOnlyMode.current.reconfigure(editable(readOnly)) });
  }, [readOnly]);

  useEffect(() => {
    view.current?.dispatch({ effects: languageMode.current.reconfigure(editorLanguage(language)) });
  }, [language]);

  useEffect(() => {
    const editor = view.current;
    if (!editor) return;
    const current = editor.state.doc.toString();
    if (current === value) return;
    // Streamed text only grows: add the new tail instead of replacing the whole document.
    const from = value.startsWith(current) ? current.length : 0;
    editor.dispatch({
      changes: { from, to: current.length, insert: value.slice(from) },
      annotations: externalChange.of(true),
    });
  }, [value]);

  return <div className="code-editor" ref={host} />;
}
