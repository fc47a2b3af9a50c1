// The page's work for the screenshot in view, as one value changed only by the actions below.
// Everything the results panel shows (picture, code, preview, score, versions, Copy/Export,
// Refine) is read from here, so a capture, a switch of screenshot or a late reply changes all of
// it in one step: no render can show the code of one screenshot beside the picture of another.
import type { ResultVersion } from '../../contract';
import { DEFAULT_STACK } from '../../stacks';
import type { Panel } from '../../types';
import { bestVariant, type Variant, type VariantsState } from '../variants/variantsState';

/** The generation whose answer streams into the editor. */
export interface RunningGeneration {
  id: string;
  filePath: string;
  /** It refines `before`; its answer waits for Keep or Discard. */
  refining: boolean;
  /** It asks for `before` in another stack: stopped or failed, `before` stays on screen. */
  converting?: boolean;
  startedAt: number;
  characters: number;
  /** The markup on screen when it started: shown again when it is stopped or fails. */
  before: string;
  /** It changes `before` in place (an edit by instruction): Stop or a failure leave it on screen. */
  keepsMarkup?: boolean;
  /** The output stack asked for, and the one of `before` (see WorkState.stack). */
  stack: string;
  beforeStack: string | null;
  /**
   * The generations it took the place of on screen (Back, then Enter again): the first of their
   * answers to arrive ends its waiting. A generation left running in the background (the user
   * chose another screenshot meanwhile) is not among them.
   */
  supersedes: readonly string[];
}

/** What one request for the screenshot in view cost, as its service reported it. */
export interface TokenRound {
  /** What the round was: "Generation", "Refine", "Conversion". */
  label: string;
  prompt: number;
  completion: number;
}

export interface WorkState {
  panel: Panel;
  /** The screenshot in view ('' for none). */
  screenshotPath: string;
  /** The code shown for it: its result, an answer streaming in, or the user's edit of them. */
  markup: string;
  /**
   * Counts each time `markup` was replaced from outside the editor (an answer, a restored version,
   * another screenshot): the editor's undo history and an editing stretch start again with it.
   */
  revision: number;
  /**
   * The user has worked in the editor (put the cursor in it or typed) since `markup` was placed
   * there: an answer arriving late is then kept as a version without replacing it.
   */
  inUse: boolean;
  /**
   * The generations whose late answers may still replace the code on screen: null, any (the code
   * is no answer, such as the result read for the screenshot the user came back to); else only
   * these (the code is an answer that took their place: Back, then Enter again, and the last to
   * finish decides). An answer left running in the background never replaces one the user watched.
   */
  replaceableBy: readonly string[] | null;
  /** The kept versions of its result, newest first. */
  versions: ResultVersion[];
  /** A refined answer on screen, waiting for Keep or Discard; `before` is what it would replace. */
  candidate: { before: string; beforeStack: string | null } | null;
  generation: RunningGeneration | null;
  /**
   * The output stack of the code on screen while it is an answer (streaming, just in, or a
   * candidate); null: the current version's (see shownStack).
   */
  stack: string | null;
  /** Variants asked for the screenshot in view, in their tabs; null: none. */
  variants: VariantsState | null;
  /** "Refine until it stops getting better" running: its screenshot and the scores so far (the start first). */
  refineLoop: { filePath: string; scores: readonly number[] } | null;
  /** The tokens of each answer for each screenshot in this session, by its path, oldest first. */
  tokens: Readonly<Record<string, readonly TokenRound[]>>;
}

/** The output stack the code on screen is written in. */
export function shownStack(state: WorkState): string {
  return state.stack ?? state.versions.find((version) => version.current)?.stack ?? DEFAULT_STACK.id;
}

export const INITIAL_WORK: WorkState = {
  panel: 'settings',
  screenshotPath: '',
  markup: '',
  revision: 0,
  inUse: false,
  replaceableBy: null,
  versions: [],
  candidate: null,
  generation: null,
  stack: null,
  refineLoop: null,
  variants: null,
  tokens: {},
};

export type WorkAction =
  | { type: 'panelShown'; panel: Panel }
  /** A list entry was chosen. */
  | { type: 'selected'; filePath: string }
  /** The back end announced a new capture. */
  | { type: 'captured'; filePath: string }
  /** The screenshot in view was put away (Escape, "Discard screenshot"). */
  | { type: 'screenshotDiscarded' }
  /** The saved result of a screenshot arrived (null: it has none), asked for at `revision`. */
  | { type: 'resultLoaded'; filePath: string; markup: string | null; revision: number }
  | { type: 'versionsListed'; filePath: string; versions: ResultVersion[] }
  /** `stack`: the output stack asked for (none: the default). */
  /** `keepsMarkup`: the code on screen stays while the answer streams (an edit changes it in place). */
  | { type: 'generationStarted'; id: string; filePath: string; refining: boolean; startedAt: number; stack?: string; converting?: boolean; keepsMarkup?: boolean }
  | { type: 'streamed'; id: string; markup: string; characters: number }
  | { type: 'generationFinished'; id: string; filePath: string; markup: string; refining: boolean; before: string; stack?: string }
  /** `converting`: it asked for the code on screen in another stack, or for an edit of it: that code stays on screen. */
  | { type: 'generationFailed'; id: string; filePath: string; refining: boolean; converting?: boolean }
  | { type: 'generationStopped'; id: string }
  | { type: 'variantsStarted'; variants: VariantsState }
  | { type: 'variantChanged'; id: string; change: Partial<Variant> }
  | { type: 'variantShown'; id: string }
  /** All have ended: the best goes on screen. */
  | { type: 'variantsEnded' }
  /** The tabs close; `markup` (the chosen variant's), when given, is the code on screen. */
  | { type: 'variantsClosed'; markup: string | null; stack: string | null }
  | { type: 'refineLoopScored'; filePath: string; scores: readonly number[] }
  /** The loop ended: `markup` (its best) is shown; `improved`: it is a new version, else the code it started from. */
  | { type: 'refineLoopEnded'; filePath: string; markup: string; improved: boolean }
  /** A service reported what an answer for `filePath` cost. */
  | { type: 'tokensCounted'; filePath: string; round: TokenRound }
  | { type: 'edited'; markup: string }
  /** The cursor went into the editor. */
  | { type: 'editorEntered' }
  | { type: 'candidateKept' }
  | { type: 'candidateDiscarded' }
  | { type: 'versionRestored'; filePath: string; markup: string; versions: ResultVersion[] };

/**
 * `state` showing another screenshot (or none): nothing of the one before stays in view. Its
 * variants are kept aside with their screenshot (they go on, and are there when it comes back).
 */
function showScreenshot(state: WorkState, filePath: string, panel: Panel): WorkState {
  // The same one chosen again keeps its versions: they are its own, and the listing follows only a
  // change of screenshot, so clearing them would leave the Versions row empty until the next one.
  const versions = filePath === state.screenshotPath ? state.versions : [];
  return { ...state, panel, screenshotPath: filePath, markup: '', revision: state.revision + 1, inUse: false, replaceableBy: null, versions, candidate: null, generation: null, stack: null, refineLoop: null };
}

/** `markup` replacing the code on screen from outside the editor. */
function replaced(state: WorkState, markup: string): WorkState {
  return { ...state, markup, revision: state.revision + 1, inUse: false, replaceableBy: null };
}

function sameVersions(a: ResultVersion[], b: ResultVersion[]): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

function selected(state: WorkState, filePath: string): WorkState {
  // The screenshot whose answer is streaming in: its preview, as "Back" shows it.
  if (state.generation?.filePath === filePath && state.screenshotPath === filePath) {
    return { ...state, panel: 'screenshot-preview' };
  }
  // The screenshot whose variants are kept: their tabs again.
  if (state.variants?.filePath === filePath) return showScreenshot(state, filePath, 'present-notes');
  return showScreenshot(state, filePath, 'screenshot-preview');
}

function captured(state: WorkState, filePath: string): WorkState {
  // An answer streaming in goes on and lands on its own screenshot; the capture waits in the list.
  if (state.generation) return state;
  return showScreenshot(state, filePath, state.panel === 'settings' ? 'settings' : 'screenshot-preview');
}

function resultLoaded(state: WorkState, { filePath, markup, revision }: Extract<WorkAction, { type: 'resultLoaded' }>): WorkState {
  // Anything shown since it was asked for (an answer, another screenshot) is newer than the file.
  if (markup === null || filePath !== state.screenshotPath || revision !== state.revision || state.generation) return state;
  return { ...replaced(state, markup), panel: 'present-notes', stack: null };
}

function generationStarted(state: WorkState, action: Extract<WorkAction, { type: 'generationStarted' }>): WorkState {
  if (action.filePath !== state.screenshotPath) return state;
  const { id, filePath, refining, startedAt } = action;
  const stack = action.stack ?? DEFAULT_STACK.id;
  // A generation started over another one (Back, then Enter again) falls back to the same markup.
  const before = state.generation ? state.generation.before : state.markup;
  const beforeStack = state.generation ? state.generation.beforeStack : state.stack;
  const converting = action.converting === true;
  const keepsMarkup = action.keepsMarkup === true;
  const supersedes = state.generation ? [...state.generation.supersedes, state.generation.id] : [];
  const generation = { id, filePath, refining, converting, keepsMarkup, startedAt, characters: 0, before, stack, beforeStack, supersedes };
  return { ...replaced(state, keepsMarkup ? state.markup : ''), panel: 'present-notes', candidate: null, generation, stack };
}

/**
 * Whether a finished answer goes on screen. The answer of the generation on screen does. Another
 * screenshot's does not (the caller keeps it with its own screenshot), nor a refinement whose code
 * has left the screen. Another answer for the screenshot in view (a generation started before
 * Back and Enter again, or left streaming while the user was elsewhere): while a generation
 * streams in, only one it took the place of ends its waiting (the user is watching the one they
 * asked for, Stop included); otherwise it replaces only code the user has not worked on: an edit,
 * a refinement waiting for Keep, variants or a refine loop are not changed behind their back.
 */
export function answerShown(state: WorkState, action: Extract<WorkAction, { type: 'generationFinished' }>): boolean {
  if (action.filePath !== state.screenshotPath) return false;
  const { generation } = state;
  if (generation?.id === action.id) return true;
  if (action.refining) return false;
  if (generation) return generation.supersedes.includes(action.id) && !generation.refining && !generation.converting && !generation.keepsMarkup;
  if (state.replaceableBy !== null && !state.replaceableBy.includes(action.id)) return false;
  const variantsInView = state.variants?.filePath === state.screenshotPath;
  return !state.inUse && state.candidate === null && !variantsInView && state.refineLoop === null;
}

function generationFinished(state: WorkState, action: Extract<WorkAction, { type: 'generationFinished' }>): WorkState {
  if (!answerShown(state, action)) return state;
  const { generation } = state;
  const beforeStack = generation?.beforeStack ?? null;
  // Late answers of the generations this one took the place of may still follow (the last
  // decides); when it is one of those, the generation it ended the waiting for may follow too.
  const chain = generation ? [...generation.supersedes, ...(generation.id === action.id ? [] : [generation.id])] : state.replaceableBy;
  const shown = { ...replaced(state, action.markup), generation: null, stack: action.stack ?? DEFAULT_STACK.id, replaceableBy: chain };
  return { ...shown, candidate: action.refining ? { before: action.before, beforeStack } : null };
}

function generationFailed(state: WorkState, action: Extract<WorkAction, { type: 'generationFailed' }>): WorkState {
  const onScreen = state.generation?.id === action.id;
  // A failed stream leaves no half answer behind.
  const next =
    onScreen && state.generation
      ? { ...replaced(state, state.generation.before), generation: null, stack: state.generation.beforeStack }
      : state;
  const forThis = action.filePath === next.screenshotPath && next.generation === null;
  // A failed refinement or conversion leaves the result it started from on screen.
  return forThis && !action.refining && !action.converting ? { ...next, panel: 'screenshot-preview' } : next;
}

function generationStopped(state: WorkState, id: string): WorkState {
  const { generation } = state;
  if (generation?.id !== id) return state;
  // What was there before is what the user chose to keep: an answer landing later is kept beside it.
  const next = { ...replaced(state, generation.before), generation: null, stack: generation.beforeStack, inUse: true };
  return generation.refining || generation.converting || generation.keepsMarkup ? next : { ...next, panel: 'screenshot-preview' };
}

export function workReducer(state: WorkState, action: WorkAction): WorkState {
  switch (action.type) {
    case 'panelShown':
      return state.panel === action.panel ? state : { ...state, panel: action.panel };
    case 'selected':
      return selected(state, action.filePath);
    case 'captured':
      return captured(state, action.filePath);
    case 'screenshotDiscarded':
      return showScreenshot(state, '', state.panel);
    case 'resultLoaded':
      return resultLoaded(state, action);
    case 'versionsListed':
      if (action.filePath !== state.screenshotPath || sameVersions(state.versions, action.versions)) return state;
      return { ...state, versions: action.versions };
    case 'generationStarted':
      return generationStarted(state, action);
    case 'streamed':
      if (state.generation?.id !== action.id) return state;
      return { ...state, markup: action.markup, generation: { ...state.generation, characters: action.characters } };
    case 'generationFinished':
      return generationFinished(state, action);
    case 'generationFailed':
      return generationFailed(state, action);
    case 'generationStopped':
      return generationStopped(state, action.id);
    case 'variantsStarted':
      if (action.variants.filePath !== state.screenshotPath) return state;
      return { ...state, panel: 'present-notes', candidate: null, variants: action.variants };
    case 'variantChanged':
      if (!state.variants) return state;
      return { ...state, variants: { ...state.variants, items: state.variants.items.map((item) => (item.id === action.id ? { ...item, ...action.change } : item)) } };
    case 'variantShown':
      return state.variants ? { ...state, variants: { ...state.variants, shown: action.id } } : state;
    case 'variantsEnded':
      return state.variants ? { ...state, variants: { ...state.variants, shown: bestVariant(state.variants) ?? state.variants.shown } } : state;
    case 'variantsClosed':
      if (state.variants?.filePath !== state.screenshotPath) return state;
      if (action.markup !== null) return { ...replaced(state, action.markup), variants: null, stack: action.stack, inUse: true };
      // Closed without a choice: back to the code there was, or to the screenshot when there was none.
      return { ...state, variants: null, panel: state.markup === '' ? 'screenshot-preview' : state.panel };
    case 'refineLoopScored':
      return { ...state, refineLoop: { filePath: action.filePath, scores: action.scores } };
    case 'refineLoopEnded':
      if (action.filePath !== state.screenshotPath) return { ...state, refineLoop: null };
      return { ...replaced(state, action.markup), replaceableBy: [], candidate: null, refineLoop: null, stack: action.improved ? state.stack : state.candidate?.beforeStack ?? state.stack };
    case 'tokensCounted':
      // Counted for its own screenshot, in view or not.
      return { ...state, tokens: { ...state.tokens, [action.filePath]: [...(state.tokens[action.filePath] ?? []), action.round] } };
    case 'edited':
      return state.generation ? state : { ...state, markup: action.markup, inUse: true };
    case 'editorEntered':
      return state.generation || state.inUse ? state : { ...state, inUse: true };
    case 'candidateKept':
      return { ...state, candidate: null };
    // Code the user chose to have on screen is theirs: a late answer is kept beside it.
    case 'candidateDiscarded':
      return state.candidate
        ? { ...replaced(state, state.candidate.before), candidate: null, stack: state.candidate.beforeStack, inUse: true }
        : state;
    case 'versionRestored':
      if (action.filePath !== state.screenshotPath) return state;
      return { ...replaced(state, action.markup), versions: action.versions, candidate: null, stack: null, inUse: true };
  }
}
