// Every command the page may call on the back end, with its arguments and reply, and every event
// the back end sends. Callers go through `invoke`/`listen` below, never through bridge.ts directly,
// so a renamed command or a changed argument shows up as a type error here and at every caller.
import { invoke as bridgeInvoke, listen as bridgeListen } from './bridge';
import type { OverlayLayout, PixelSample, Rect, SelectionCoords } from './selection';

export type ImageSize = 512 | 2048;

/** The effective service settings: environment first, then the settings file, then defaults. */
/** A model server found on this machine (find_local_services). */
export interface LocalService {
  name: string;
  baseUrl: string;
  models: string[];
}

export interface ServiceSettings {
  baseUrl: string;
  model: string;
  /** More models for variants 2 to 4, asked in turn after `model` (variantModels.ts); empty: `model` alone. */
  variantModels: string[];
  imageSize: ImageSize;
  /** The most tokens one generation may write. */
  maxOutputTokens: number;
  fromEnvironment: { baseUrl: boolean; model: boolean };
  /** Set when the settings file was damaged or unreadable and the defaults are used. */
  notice: string | null;
}

/** Reply of a generation: the parsed JSON object of the answer; only `markup` is shown. */
export interface GenerationReply {
  markup?: unknown;
  short_description?: unknown;
  [key: string]: unknown;
}

/** How closely a markup, rendered off screen at the screenshot's size, matches the screenshot. */
export interface ScoreReply {
  /** 0-100, one decimal. */
  score: number;
  /** The render and the difference map (a heat map at the screenshot's size), as PNG data URLs. */
  render: string;
  diff: string;
  /** The viewport rendered, in CSS pixels. */
  width: number;
  height: number;
  /** The score's four parts, 0-100 (absent from back ends before them). */
  parts?: ScoreParts;
  /** What differs, the largest first, each with where it is. */
  differences?: ScoreDifference[];
}

export interface ScoreParts {
  layout: number;
  text: number;
  colour: number;
  visual: number;
}

/** A box in the screenshot's CSS pixels. */
export interface ScoreBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface ScoreDifference {
  /** "Missing text: 'Forgot password?'", "Colour of the button 'Sign in': #2563eb / #16a34a"... */
  text: string;
  /** Where, in the screenshot. */
  box: ScoreBox;
  /** Where the render has it, when it does. */
  renderBox?: ScoreBox;
}

/** One kept version of a screenshot's result; the current one is what the result file holds. */
export interface ResultVersion {
  id: number;
  /** The score recorded for it, or null when it was never scored as it is. */
  score: number | null;
  /** When it was kept (UTC, ISO 8601); '' for a result kept before versions were. */
  savedAt: string;
  /** The output stack it is written in (an id of `list_stacks`); none: the default stack. */
  stack?: string;
  current: boolean;
  /** Made by the user's edit of the version before it (one per editing stretch). */
  edited?: boolean;
  /** What it is called, when it has a name: an edit's instruction. */
  label?: string;
  /** The model's short description of the page it answered; none for edits and for versions kept before descriptions were. */
  description?: string;
}

type NoArgs = Record<string, never>;

/** An output stack: what the generated code is written in. */
export interface StackInfo {
  id: string;
  label: string;
  /** Of an exported or copied file: ".html". */
  fileSuffix: string;
  /** The editor's language for the code: "html". */
  editorLanguage: string;
  /** The code is one component that the preview compiles and mounts (React, Vue, Svelte). */
  component?: boolean;
}

/** Settings the back end keeps for the desktop. */
export interface DesktopSettingsState {
  keepRunningInBackground: boolean;
  startAtLogin: boolean;
  adjustBeforeCapturing: boolean;
  loadRemoteInPreview: boolean;
  /** "Send the text read from the screenshot": a generation carries the text OCR read (on by default). */
  sendScreenshotText: boolean;
}

interface GenerationArgs {
  filePath: string;
  apiKey: string;
  prompt: string;
}

/** Command name -> [arguments, reply]. Failures always reject with a text. */
export interface CommandTable {
  screenshot: [{ coords: SelectionCoords }, null];
  stop_screenshot: [NoArgs, null];
  /** The layout the open overlay was shown with (as `overlay_layout` told it), or null when closed. */
  get_overlay_layout: [NoArgs, OverlayLayout | null];
  /** The magnifier's pixels around a point of the open overlay (page points), or null without a picture of the screen. */
  overlay_pixels: [{ x: number; y: number }, PixelSample | null];
  /** The selection on this monitor's overlay window (null: none), for the other monitors' windows to show. */
  share_overlay_selection: [{ monitor: number; rect: Rect | null }, null];
  /** Opens the overlay for a click on a window ("Capture window"). */
  capture_window: [NoArgs, null];
  get_screenshot_files: [NoArgs, string[] | null];
  get_screenshot_shortcut: [NoArgs, string];
  image_to_notes: [GenerationArgs, GenerationReply];
  generate_questions_from_text: [{ apiKey: string; model: string; prompt: string; text: string }, unknown];
  load_api_key: [NoArgs, string];
  store_api_key: [{ apiKey: string }, null];
  /** Like image_to_notes, streamed: text pieces arrive as `generation_delta` events. */
  generate_markup: [
    GenerationArgs & {
      generationId: string;
      imageSize?: ImageSize;
      /** Refines this markup: its render goes to the model after the screenshot. */
      refineMarkup?: string;
      /** The output stack asked for (an id of `list_stacks`); none: the default stack. */
      stack?: string;
      /** How the answer is asked for (the back end's default when absent). */
      replyShape?: 'json' | 'fenced' | 'schema' | 'parts';
      /** A variant's sampling: 0 to 2, and a whole number from 0 to 2147483647. */
      temperature?: number;
      seed?: number;
      /** Converts this code (written in `convertFrom`) to `stack` by a text request: no picture is sent. */
      convertMarkup?: string;
      convertFrom?: string;
      /** A variant's number (from 1): its own focus in the request's words. */
      variant?: number;
      /** One page from several screenshots: the others, in order, after `filePath`; and what they are. */
      morePictures?: string[];
      picturesAre?: 'widths' | 'parts';
      /** The model to ask (a variant's own); absent: the settings' model. */
      model?: string;
      /** An edit of this code by `instruction`: the reply is {answer} with the edits (features/edit/editBlocks.ts). */
      editMarkup?: string;
      instruction?: string;
    },
    GenerationReply,
  ];
  /** The matching generate_markup call fails with "Stopped" at once; unknown ids are ignored. */
  stop_generation: [{ generationId: string }, null];
  load_service_settings: [NoArgs, ServiceSettings];
  store_service_settings: [{ settings: Partial<Pick<ServiceSettings, 'baseUrl' | 'model' | 'variantModels' | 'imageSize' | 'maxOutputTokens'>> }, null];
  /** Model ids at GET {baseUrl}/models, sorted; an empty key sends no Authorization header. */
  list_models: [{ baseUrl: string; apiKey: string }, string[]];
  /** Model servers on this machine that answered their model list on a usual port. */
  find_local_services: [NoArgs, LocalService[]];
  /** The markup saved for a screenshot, or null when none. */
  load_result: [{ filePath: string }, string | null];
  store_result: [{ filePath: string; markup: string }, null];
  /** Base names of the screenshots that have a saved result. */
  get_result_files: [NoArgs, string[]];
  /** The versions of a screenshot's result, newest first ([] when it has none). */
  list_result_versions: [{ filePath: string }, ResultVersion[]];
  /** The screenshots a result was made from into one page (null: of its screenshot alone). */
  get_page_pictures: [{ filePath: string }, PagePictures | null];
  /** Keeps `markup` as the newest version and the current result; replies with the versions. */
  add_result_version: [
    /**
     * `label`: what the version is called (an edit's instruction). `current: false`: kept beside
     * the current version, which stays (unless there is none).
     */
    { filePath: string; markup: string; score?: number | null; edited?: boolean; stack?: string; label?: string; description?: string; current?: boolean },
    ResultVersion[],
  ];
  /** Makes an earlier version the current result; the others are kept. */
  restore_result_version: [{ filePath: string; id: number }, { markup: string; versions: ResultVersion[] }];
  copy_text: [{ text: string }, null];
  /** Opens a save dialog; the path written, or null when the user cancelled. */
  /** `title`: the exported page's title (the result's short description); none: "Document". `filePath`: the screenshot its picture regions are cut from. */
  export_result: [{ markup: string; suggestedName: string; stack?: string; title?: string; filePath?: string }, string | null];
  /** What presses the capture shortcut, as the desktop bound it. */
  get_shortcut_binding: [NoArgs, ShortcutBinding];
  get_desktop_settings: [NoArgs, DesktopSettingsState];
  set_keep_running_in_background: [{ enabled: boolean }, null];
  /** Writes or removes the desktop's autostart entry. */
  set_start_at_login: [{ enabled: boolean }, null];
  /** The setting "Adjust before capturing": a released selection stays for the arrow keys and handles. */
  set_adjust_before_capturing: [{ enabled: boolean }, null];
  /** The setting "Load pictures and fonts from the web in the preview" (off: only the app's and data: ones). */
  set_load_remote_in_preview: [{ enabled: boolean }, null];
  /** Captures the last region again: the Capture button after another program asked for it. */
  capture_last_region: [NoArgs, null];
  /** The monitor under the pointer, after `delaySeconds` (0, 3 or 5), without the overlay; announced by on_screenshot. */
  capture_screen: [{ delaySeconds?: 0 | 3 | 5 }, null];
  /** The setting "Send the text read from the screenshot". */
  set_send_screenshot_text: [{ enabled: boolean }, null];
  /** Renders the markup off screen and scores it against the screenshot; fails with a reason. */
  score_markup: [{ filePath: string; markup: string; stack?: string }, ScoreReply];
  /** The output stacks, the default first. */
  list_stacks: [NoArgs, StackInfo[]];
  /**
   * Lays the native preview over the page's area (CSS pixels of the window's page), or hides it.
   * The preview is drawn by a web view of its own, so the page's own elements cannot cover it:
   * `visible` is false whenever something of the page lies over the area.
   */
  place_preview: [PreviewArea, null];
  /** Shows the markup in the native preview; fails for a markup above the preview's limit. */
  load_preview: [{ markup: string; stack?: string; filePath?: string }, null];
  /** The results of a screenshot are open (or closed): the back end keeps its renderer ready meanwhile. */
  set_results_open: [{ open: boolean }, null];
  /** The Open dialog for pictures (several at once), each taken in as a screenshot; null when cancelled. */
  open_pictures: [NoArgs, ImportReply | null];
  /** Takes in the picture files as screenshots (PNG, JPEG, WebP, GIF first frame). */
  import_pictures: [{ paths: string[] }, ImportReply];
  /** Takes in a pasted or dropped picture's bytes (`data` in Base64); `name` says where it came from. */
  import_picture_data: [{ name: string; data: string }, ImportReply];
  /** Ctrl+V outside text: an image on the clipboard, else a file list's pictures; null when neither. */
  paste_pictures: [NoArgs, ImportReply | null];
  /** Puts a screenshot of the folder on the clipboard as an image. */
  copy_image: [{ filePath: string }, null];
  /** Puts the screenshot, its result and versions aside; `token` undoes it (undo_delete) or ends it (forget_deleted). */
  delete_screenshot: [{ filePath: string }, { token: string }];
  /** Puts a deleted screenshot back; its path. */
  undo_delete: [{ token: string }, string];
  /** Removes a deleted screenshot for good once its undo time has passed. */
  forget_deleted: [{ token: string }, null];
  /** Renames the screenshot and its result (".png" kept, no folders, no dot first); the new path. */
  rename_screenshot: [{ filePath: string; name: string }, string];
  /** Opens the desktop's file manager on the screenshot folder. */
  show_in_file_manager: [NoArgs, null];
  /** Test builds only: runs the script as an async function body in the preview; its value. */
  evaluate_in_preview: [{ script: string }, unknown];
}

/** Pictures taken in: the screenshots written (each also announced with on_screenshot) and those refused. */
export interface ImportReply {
  imported: string[];
  failed: ImportFailure[];
}

export interface ImportFailure {
  /** The file's name, or where the picture came from ("pasted picture"). */
  file: string;
  message: string;
}

/** Where the native preview lies over the page. */
export interface PreviewArea {
  x: number;
  y: number;
  width: number;
  height: number;
  visible: boolean;
  /** The width the page is laid out at (CSS pixels); wider than the area, it is drawn smaller. Absent: the area's. */
  viewportWidth?: number;
}

/** A result's screenshots, the one it is kept with first, each with its size in CSS pixels. */
export interface PagePictures {
  arrangement: 'widths' | 'parts';
  pictures: { filePath: string; width: number; height: number }[];
}

/** Why the preview was stopped: a script that did not finish, a crash, or too much memory. */
export type PreviewStopReason = 'hung' | 'crashed' | 'memory';

/**
 * What presses the capture shortcut: `keys` as the desktop names them ("Super+Ctrl+A"); `binding`
 * while the desktop has yet to answer (KDE binds a moment after start); `none` where nothing does
 * (a desktop that binds no shortcuts for programs, a refusal, a key taken by another program).
 */
export type ShortcutBinding = { state: 'bound'; keys: string } | { state: 'binding' } | { state: 'none' };

/** Event name -> payload. */
export interface EventTable {
  /** A new screenshot was written; the payload is its path. */
  on_screenshot: string;
  /** The overlay was shown: the monitors and windows under it, and the adjust setting. */
  overlay_layout: OverlayLayout;
  /** The selection on monitor `monitor`'s overlay window, which the other windows show their part of. */
  overlay_selection: { monitor: number; rect: Rect | null };
  generation_delta: { generationId: string; text: string };
  /** The preview's page was stopped; it starts again with the next markup. */
  preview_stopped: { reason: PreviewStopReason };
  /** Another program asked to capture the last region again; nothing is captured until the user confirms. */
  capture_last_asked: { region: { x: number; y: number; width: number; height: number } | null };
  /** Pictures named on the command line or chosen in the menu's Open dialog that could not be taken in. */
  import_failed: ImportFailure[];
  /** Files from another program are dragged over the live preview (whose drags the page does not see), or no longer. */
  files_over_preview: { over: boolean };
  /** The menu's Settings... was chosen. */
  open_settings: Record<string, never>;
  /** The desktop's light or dark preference changed; the page had it at load as `data-color-scheme` on its root. */
  color_scheme: { scheme: 'light' | 'dark' };
  /** What presses the capture shortcut changed since the page asked (get_shortcut_binding). */
  shortcut_binding: ShortcutBinding;
}

export type CommandName = keyof CommandTable;
export type CommandArgs<C extends CommandName> = CommandTable[C][0];
export type CommandReply<C extends CommandName> = CommandTable[C][1];
export type EventName = keyof EventTable;

/**
 * The command names, for callers: `invoke(Command.load_api_key)`. Checked against CommandTable:
 * a name left out, one the table does not have, or a value other than its own name fails `tsc`.
 * A test compares these with the back end's table (`notewick-test --list-commands`).
 */
export const Command = {
  screenshot: 'screenshot',
  stop_screenshot: 'stop_screenshot',
  get_overlay_layout: 'get_overlay_layout',
  overlay_pixels: 'overlay_pixels',
  share_overlay_selection: 'share_overlay_selection',
  capture_window: 'capture_window',
  get_screenshot_files: 'get_screenshot_files',
  get_screenshot_shortcut: 'get_screenshot_shortcut',
  image_to_notes: 'image_to_notes',
  generate_questions_from_text: 'generate_questions_from_text',
  load_api_key: 'load_api_key',
  store_api_key: 'store_api_key',
  generate_markup: 'generate_markup',
  stop_generation: 'stop_generation',
  load_service_settings: 'load_service_settings',
  store_service_settings: 'store_service_settings',
  list_models: 'list_models',
  find_local_services: 'find_local_services',
  load_result: 'load_result',
  store_result: 'store_result',
  get_result_files: 'get_result_files',
  list_result_versions: 'list_result_versions',
  get_page_pictures: 'get_page_pictures',
  add_result_version: 'add_result_version',
  restore_result_version: 'restore_result_version',
  copy_text: 'copy_text',
  export_result: 'export_result',
  get_shortcut_binding: 'get_shortcut_binding',
  get_desktop_settings: 'get_desktop_settings',
  set_keep_running_in_background: 'set_keep_running_in_background',
  set_start_at_login: 'set_start_at_login',
  set_adjust_before_capturing: 'set_adjust_before_capturing',
  set_load_remote_in_preview: 'set_load_remote_in_preview',
  capture_last_region: 'capture_last_region',
  capture_screen: 'capture_screen',
  set_send_screenshot_text: 'set_send_screenshot_text',
  score_markup: 'score_markup',
  list_stacks: 'list_stacks',
  place_preview: 'place_preview',
  load_preview: 'load_preview',
  set_results_open: 'set_results_open',
  open_pictures: 'open_pictures',
  import_pictures: 'import_pictures',
  import_picture_data: 'import_picture_data',
  paste_pictures: 'paste_pictures',
  copy_image: 'copy_image',
  delete_screenshot: 'delete_screenshot',
  undo_delete: 'undo_delete',
  forget_deleted: 'forget_deleted',
  rename_screenshot: 'rename_screenshot',
  show_in_file_manager: 'show_in_file_manager',
  evaluate_in_preview: 'evaluate_in_preview',
} as const satisfies { readonly [C in CommandName]: C };

/** The event names, checked against EventTable in the same way. */
export const Event = {
  on_screenshot: 'on_screenshot',
  generation_delta: 'generation_delta',
  preview_stopped: 'preview_stopped',
  overlay_layout: 'overlay_layout',
  overlay_selection: 'overlay_selection',
  capture_last_asked: 'capture_last_asked',
  import_failed: 'import_failed',
  files_over_preview: 'files_over_preview',
  open_settings: 'open_settings',
  color_scheme: 'color_scheme',
  shortcut_binding: 'shortcut_binding',
} as const satisfies { readonly [E in EventName]: E };

type ArgsParam<C extends CommandName> = CommandArgs<C> extends NoArgs ? [args?: NoArgs] : [args: CommandArgs<C>];

/**
 * Calls a command. The reply is typed as the back end promises; values that reach the screen are
 * still checked where they are used, since a reply crosses a process boundary.
 */
export function invoke<C extends CommandName>(cmd: C, ...args: ArgsParam<C>): Promise<CommandReply<C>> {
  return bridgeInvoke<CommandReply<C>>(cmd, (args[0] ?? {}) as Record<string, unknown>);
}

/** Subscribes to an event; the returned function ends the subscription. */
export function listen<E extends EventName>(event: E, handler: (payload: EventTable[E]) => void): () => void {
  return bridgeListen<EventTable[E]>(event, handler);
}
