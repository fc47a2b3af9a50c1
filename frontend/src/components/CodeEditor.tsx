import { indentWithTab } from '@codemirror/commands';
import { Compartment, EditorState, Transaction, type Extension } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';
import { basicSetup } from 'codemirror';
import { useEffect, useRef } from 'react';
import { editorLanguage } from './editorLanguage';
import { useColorScheme } from '../hooks/useColorScheme';
import { editorLook, externalChange, TAB_HINT, TAB_HINT_ID, tabFocusOnKeyboardEntry } from './editorSetup';

interface Props {
  value: string;
  /**
   * Names the document the editor holds: when it changes the text is a new one (an answer, a
   * restored version, another screenshot) and Undo starts afresh, so it never crosses into the
   * text that was there before.
   */
  history: number;
  onChange: (value: string) => void;
  /** The cursor went into the editor (a click, Tab, or a script focusing it). */
  onFocus?: () => void;
  /** While an answer streams in, the text is not the user's to edit. */
  readOnly?: boolean;
  /** The stack's editor language ("html"). */
  language?: string;
}

const editable = (readOnly: boolean) => [EditorState.readOnly.of(readOnly), EditorView.editable.of(!readOnly)];

export function CodeEditor({ value, history, onChange, onFocus, readOnly = false, language = 'html' }: Props) {
  const readOnlyMode = useRef(new Compartment());
  const languageMode = useRef(new Compartment());
  const lookMode = useRef(new Compartment());
  const scheme = useColorScheme();
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const shownHistory = useRef(history);
  const latestOnChange = useRef(onChange);
  const latestOnFocus = useRef(onFocus);
  useEffect(() => {
    latestOnChange.current = onChange;
    latestOnFocus.current = onFocus;
  });

  // Made with the editor, kept for the fresh states of later documents.
  const fixed = useRef<Extension>([]);
  const stateOf = (doc: string): EditorState =>
    EditorState.create({
      doc,
      extensions: [
        fixed.current,
        readOnlyMode.current.of(editable(readOnly)),
        languageMode.current.of(editorLanguage(language)),
        lookMode.current.of(editorLook(scheme)),
      ],
    });

  useEffect(() => {
    if (!host.current) return undefined;
    fixed.current = [
      basicSetup,
      keymap.of([indentWithTab]),
      tabFocusOnKeyboardEntry,
      EditorView.domEventHandlers({ focus: () => void latestOnFocus.current?.() }),
      EditorView.contentAttributes.of({ 'aria-describedby': TAB_HINT_ID }),
      EditorView.updateListener.of((update) => {
        if (!update.docChanged || update.transactions.some((tr) => tr.annotation(externalChange))) return;
        latestOnChange.current(update.state.doc.toString());
      }),
    ];
    const editor = new EditorView({ parent: host.current, state: stateOf(value) });
    view.current = editor;
    return () => {
      editor.destroy();
      view.current = null;
    };
    // The editor is created once; later values arrive through the effects below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    view.current?.dispatch({ effects: readOnlyMode.current.reconfigure(editable(readOnly)) });
  }, [readOnly]);

  useEffect(() => {
    view.current?.dispatch({ effects: languageMode.current.reconfigure(editorLanguage(language)) });
  }, [language]);

  useEffect(() => {
    view.current?.dispatch({ effects: lookMode.current.reconfigure(editorLook(scheme)) });
  }, [scheme]);

  useEffect(() => {
    const editor = view.current;
    if (!editor) return;
    if (shownHistory.current !== history) {
      // Another document: a fresh state, so its undo history begins with this text.
      shownHistory.current = history;
      editor.setState(stateOf(value));
      return;
    }
    const current = editor.state.doc.toString();
    if (current === value) return;
    // Streamed text only grows: add the new tail instead of replacing the whole document. Text
    // from outside is no step of the user's to undo.
    const from = value.startsWith(current) ? current.length : 0;
    editor.dispatch({
      changes: { from, to: current.length, insert: value.slice(from) },
      annotations: [externalChange.of(true), Transaction.addToHistory.of(false)],
    });
    // stateOf reads readOnly and language, which have effects of their own.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value, history]);

  return (
    <div className="code-editor-frame">
      <div className="code-editor" ref={host} />
      <p id={TAB_HINT_ID} className="code-editor-hint">
        {TAB_HINT}
      </p>
    </div>
  );
}
