import { useEffect, useState } from 'react';
import { Command, Event, invoke, listen, type ImageSize } from '../../contract';
import { useLatest } from '../../hooks/useLatest';
import type { Panel } from '../../types';
import { createEditSaver } from './editSaver';
import { createGenerationRunner, type GenerationRequest } from './generationRunner';
import { stackArgument } from '../../stacks';
import { versionsOf } from './versionsReply';
import { shownStack } from './workState';
import { loadRefineTarget, runRefineLoop } from './refineLoop';
import { createVariantsRunner } from '../variants/variantsRunner';
import type { WorkStore } from './workStore';

/** What a generation needs from the settings, read when it starts. */
export interface GenerationSettings {
  apiKey: string;
  prompt: string;
  imageSize: ImageSize;
  model: string;
  /** The output stack new code is asked in. */
  stack: string;
}

interface Options {
  settings: GenerationSettings;
  /** A generation, a save or a version command failed; `model` names the model of a generation. */
  onFailed: (error: unknown, model?: string) => void;
  /** A generation starts: the notice of the one before goes. */
  onGenerating: () => void;
  /** The user stopped the generation on screen. */
  onStopped: () => void;
  /** A generation's markup is only part of its answer (it looped, or reached the cap): why. */
  onPartial: (text: string) => void;
  /** An answer for the screenshot in view was kept as version `id` beside the code the user works on. */
  onKeptAside: (id: number) => void;
  /** The back end announced a capture: the list follows. */
  onCaptured: () => void;
  /** A screenshot's result was saved: the list's marks follow. */
  onResultSaved: () => void;
  /** The saved result of a screenshot, or null when it has none. */
  loadResult: (filePath: string) => Promise<string | null>;
}

/**
 * The commands of the main view's work for the screenshot in view. Each reads the store when it
 * runs and changes it by its actions, so no command works on a screenshot that has left the view.
 */
function createWorkCommands(store: WorkStore, options: { current: Options }) {
  const runner = createGenerationRunner(store);
  // Only the newest versions call of a screenshot may set its list: an older reply would show an
  // older list. (Calls for other screenshots are no reason to drop one: the store ignores those.)
  const versionsCalls = new Map<string, number>();
  const nextCall = (filePath: string) => {
    const call = (versionsCalls.get(filePath) ?? 0) + 1;
    versionsCalls.set(filePath, call);
    return call;
  };
  const isNewest = (filePath: string, call: number) => versionsCalls.get(filePath) === call;
  const applyVersions = (filePath: string, reply: unknown, call: number) => {
    if (isNewest(filePath, call)) store.dispatch({ type: 'versionsListed', filePath, versions: versionsOf(reply) });
  };
  const failed = (error: unknown) => options.current.onFailed(error);
  const saver = createEditSaver({
    onSaved: (filePath, versions) => {
      if (versions !== null) applyVersions(filePath, versions, nextCall(filePath));
      options.current.onResultSaved();
    },
    onFailed: failed,
  });

  const listVersions = () => {
    const { screenshotPath } = store.getState();
    const call = nextCall(screenshotPath);
    if (screenshotPath === '') return applyVersions('', [], call);
    invoke(Command.list_result_versions, { filePath: screenshotPath }).then(
      (reply) => applyVersions(screenshotPath, reply, call),
      (error: unknown) => {
        applyVersions(screenshotPath, [], call);
        failed(error);
      },
    );
  };

  // An empty text is never kept over a result: the versions stay as they were.
  const variantsRunner = createVariantsRunner(store);
  // Set by Stop: a refine loop ends after the round or score in progress, keeping its best.
  let loopStopped = false;
  // `aside`: kept beside the current version, which stays the code on screen.
  const addVersion = (filePath: string, markup: string, score: number | null, stack: string, label?: string, aside = false, description = '') => {
    if (markup.trim() === '') return Promise.resolve();
    const call = nextCall(filePath);
    const place = aside ? { current: false } : {};
    const described = description ? { description } : {};
    return invoke(Command.add_result_version, { filePath, markup, score, ...stackArgument(stack), ...(label ? { label } : {}), ...place, ...described }).then((reply) => {
      applyVersions(filePath, reply, call);
      options.current.onResultSaved();
      const newest = versionsOf(reply)[0];
      if (aside && newest && !newest.current) options.current.onKeptAside(newest.id);
    }, failed);
  };

  const run = async (request: GenerationRequest) => {
    options.current.onGenerating();
    void saver.flush(); // an edit still waiting is saved before the answer replaces it
    const outcome = await runner.generate(request);
    // An answer lands on its own screenshot's result, in view or not; a refinement waits for Keep.
    if (outcome.kind === 'finished' && request.refineMarkup === undefined) {
      // An edit still waiting (an answer of an earlier generation can land while the user types)
      // is kept first: the code on screen is the current version, whether the answer went on
      // screen or was kept beside it.
      await saver.flush();
      // An edit's version is named by what the user asked.
      void addVersion(request.filePath, outcome.markup, null, request.stack, request.edit?.instruction.trim(), outcome.aside, outcome.description);
    }
    if (outcome.kind === 'finished' && outcome.notice) options.current.onPartial(outcome.notice);
    if (outcome.kind === 'failed') options.current.onFailed(outcome.error, request.model);
    return outcome.kind;
  };

  const requestFor = (filePath: string, stack: string): GenerationRequest => {
    const { apiKey, prompt, imageSize, model } = options.current.settings;
    return { apiKey, prompt, imageSize, model, filePath, stack };
  };

  /** Shows `filePath` in the preview panel, and its saved result once it has been read. */
  const select = (filePath: string) => {
    void saver.flush(); // saved into the screenshot it was typed for
    store.dispatch({ type: 'selected', filePath });
    const { revision } = store.getState();
    if (store.getState().generation) return;
    void options.current.loadResult(filePath).then((markup) => store.dispatch({ type: 'resultLoaded', filePath, markup, revision }));
  };

  return {
    runner,
    listVersions,
    select,
    showPanel: (panel: Panel) => store.dispatch({ type: 'panelShown', panel }),
    capture: (filePath: string) => {
      void saver.flush();
      store.dispatch({ type: 'captured', filePath });
    },
    discardScreenshot: () => {
      void saver.flush();
      store.dispatch({ type: 'screenshotDiscarded' });
    },
    /** One page from the screenshots `paths` (two or more, in order): the result is kept with the first. */
    generateOnePage: (paths: string[], parts: boolean) => {
      const [first, ...more] = paths;
      if (first === undefined || more.length === 0 || store.getState().generation) return;
      select(first);
      void run({ ...requestFor(first, options.current.settings.stack), onePage: { more, parts } });
    },
    generate: (count = 1) => {
      const { screenshotPath, generation, variants } = store.getState();
      if (screenshotPath === '') return;
      if (count <= 1) return void run(requestFor(screenshotPath, options.current.settings.stack));
      if (generation) return;
      if (variantsRunner.busy()) {
        // One run at a time: this screenshot's own go back on screen; another's are waited for.
        if (variants?.filePath === screenshotPath) return store.dispatch({ type: 'panelShown', panel: 'present-notes' });
        return options.current.onFailed('The variants of another screenshot are still being written: stop them there, or wait for them.');
      }
      options.current.onGenerating();
      void saver.flush();
      void variantsRunner.run(requestFor(screenshotPath, options.current.settings.stack), Math.min(4, count));
    },
    showVariant: (id: string) => store.dispatch({ type: 'variantShown', id }),
    /** Keeps the variant as a version and closes the tabs. */
    chooseVariant: (id: string) => {
      const { variants } = store.getState();
      const chosen = variants?.items.find((item) => item.id === id);
      if (!variants || !chosen || chosen.status !== 'done') return;
      store.dispatch({ type: 'variantsClosed', markup: chosen.markup, stack: variants.stack });
      void addVersion(variants.filePath, chosen.markup, chosen.score, variants.stack, `Variant ${chosen.number} (${chosen.model})`);
    },
    closeVariants: () => store.dispatch({ type: 'variantsClosed', markup: null, stack: null }),
    refine: () => {
      const state = store.getState();
      if (state.screenshotPath !== '') void run({ ...requestFor(state.screenshotPath, shownStack(state)), refineMarkup: state.markup });
    },
    /** Asks for the code on screen in `stack`, by text alone; the answer becomes a new version. */
    convert: (stack: string) => {
      const state = store.getState();
      if (state.screenshotPath === '' || state.markup === '') return;
      void run({ ...requestFor(state.screenshotPath, stack), convert: { markup: state.markup, from: shownStack(state) } });
    },
    /**
     * Asks for `instruction`'s change to the code on screen; its edits apply as they stream, and it
     * becomes a version named by it. Resolves to whether it did (not when it failed, changed
     * nothing or was stopped).
     */
    editByInstruction: async (instruction: string): Promise<boolean> => {
      const state = store.getState();
      if (state.screenshotPath === '' || state.markup === '' || state.generation || instruction.trim() === '') return false;
      const ended = await run({ ...requestFor(state.screenshotPath, shownStack(state)), edit: { markup: state.markup, instruction: instruction.trim() } });
      return ended === 'finished';
    },
    /** Refine rounds until the score stops rising; the best code is kept as a version. */
    refineUntilBest: async () => {
      const state = store.getState();
      const { screenshotPath: filePath, markup: start } = state;
      if (filePath === '' || start === '' || state.generation || state.refineLoop) return;
      const stack = shownStack(state);
      loopStopped = false;
      void saver.flush();
      // On screen (with its Stop) from the press, while the code it starts from is scored.
      store.dispatch({ type: 'refineLoopScored', filePath, scores: [] });
      const result = await runRefineLoop(start, {
        refine: async (markup) => {
          options.current.onGenerating();
          const outcome = await runner.generate({ ...requestFor(filePath, stack), refineMarkup: markup });
          if (outcome.kind === 'failed') options.current.onFailed(outcome.error, options.current.settings.model);
          return outcome.kind === 'finished' ? outcome.markup : null;
        },
        score: async (markup) => {
          try {
            return (await invoke(Command.score_markup, { filePath, markup, ...stackArgument(stack) })).score;
          } catch (error) {
            failed(error);
            return null;
          }
        },
        onScore: (scores) => store.dispatch({ type: 'refineLoopScored', filePath, scores: [...scores] }),
        stopped: () => loopStopped,
        target: loadRefineTarget(),
      });
      store.dispatch({ type: 'refineLoopEnded', filePath, markup: result.markup, improved: result.improved });
      const rounds = result.scores.length - 1;
      if (result.improved) void addVersion(filePath, result.markup, result.score, stack, `Refined, best of ${rounds} round${rounds === 1 ? '' : 's'}`);
    },
    stop: () => {
      const looping = store.getState().refineLoop !== null;
      loopStopped = true;
      // Variants of a screenshot out of view go on: Stop is for what is on screen.
      const { variants, screenshotPath } = store.getState();
      const variantsStopped = variants?.filePath === screenshotPath && variantsRunner.stop();
      if (runner.stop() || looping || variantsStopped) options.current.onStopped();
    },
    edit: (markup: string) => {
      store.dispatch({ type: 'edited', markup });
      const state = store.getState();
      const { screenshotPath, revision, candidate, generation } = state;
      // A refined answer not yet kept is no saved result: its edits are kept with it by Keep.
      if (!candidate && !generation) saver.schedule({ filePath: screenshotPath, revision, stack: shownStack(state) }, markup);
    },
    /** The cursor went into the editor: a late answer no longer replaces the code there. */
    enterEditor: () => store.dispatch({ type: 'editorEntered' }),
    keep: (score: number | null) => {
      const state = store.getState();
      const { screenshotPath, markup, candidate } = state;
      if (!candidate) return;
      store.dispatch({ type: 'candidateKept' });
      void addVersion(screenshotPath, markup, score, shownStack(state));
    },
    discardCandidate: () => store.dispatch({ type: 'candidateDiscarded' }),
    restore: async (id: number) => {
      await saver.flush(); // saved into the version it was typed in, not the restored one
      const { screenshotPath } = store.getState();
      const call = nextCall(screenshotPath);
      try {
        const reply = await invoke(Command.restore_result_version, { filePath: screenshotPath, id });
        if (typeof reply?.markup !== 'string') return;
        // The restored text is the current version on disk now: it is shown whatever listing came
        // meanwhile; a listing newer than this reply is asked for again.
        const newest = isNewest(screenshotPath, call);
        const versions = newest ? versionsOf(reply.versions) : store.getState().versions;
        store.dispatch({ type: 'versionRestored', filePath: screenshotPath, markup: reply.markup, versions });
        if (!newest) listVersions();
      } catch (error) {
        failed(error);
      }
    },
    flushEdit: () => saver.flush(),
  };
}

export type WorkCommands = ReturnType<typeof createWorkCommands>;

/** The commands of `store` and their listeners, for the life of the main view. */
export function useScreenshotWork(store: WorkStore, options: Options): { store: WorkStore; commands: WorkCommands } {
  const latest = useLatest(options);
  const [work] = useState(() => ({ store, commands: createWorkCommands(store, latest) }));
  const { commands } = work;

  useEffect(() => commands.runner.listenToStreams(), [commands]);
  useEffect(
    () =>
      listen(Event.on_screenshot, (path: unknown) => {
        latest.current.onCaptured();
        if (typeof path === 'string') commands.capture(path);
      }),
    [commands, latest],
  );
  // The versions follow the screenshot in view.
  useEffect(() => {
    let shown = store.getState().screenshotPath;
    commands.listVersions();
    return store.subscribe((state) => {
      if (state.screenshotPath === shown) return;
      shown = state.screenshotPath;
      commands.listVersions();
    });
  }, [store, commands]);
  // An edit still waiting is saved rather than lost when the view goes away, and at once when the
  // window is hidden or the page is left (a quit right after typing would otherwise lose it).
  useEffect(() => {
    const flushWhenHidden = () => {
      if (document.visibilityState === 'hidden') void commands.flushEdit();
    };
    const flush = () => void commands.flushEdit();
    document.addEventListener('visibilitychange', flushWhenHidden);
    window.addEventListener('pagehide', flush);
    return () => {
      document.removeEventListener('visibilitychange', flushWhenHidden);
      window.removeEventListener('pagehide', flush);
      void commands.flushEdit();
    };
  }, [commands]);

  return work;
}
