// The store of the screenshot in view, driven by long seeded walks of actions arriving in any
// order (late replies, late listings, captures during generations): after every action, all that
// the state holds belongs to the screenshot in view.
import { describe, expect, it } from 'vitest';
import type { ResultVersion } from '../../src/contract';
import { INITIAL_WORK, workReducer, type WorkAction, type WorkState } from '../../src/features/screenshot/workState';

const SHOTS = ['/s/a.png', '/s/b.png', '/s/c.png'];
// Every text names the screenshot it was made for, so the state can be checked against it.
const textOf = (path: string, what: string) => `<p data-shot="${path}">${what}</p>`;
const shotOf = (markup: string) => /data-shot="([^"]*)"/.exec(markup)?.[1] ?? null;
const versionsOf = (path: string): ResultVersion[] => [{ id: 1, score: null, savedAt: path, current: true }];

/** A small, seeded generator (mulberry32), so a failing walk can be run again. */
function random(seed: number) {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

interface Started {
  id: string;
  filePath: string;
  refining: boolean;
  before: string;
}

/** The next action: what a user does, or what the back end answers, possibly long after it was asked. */
function nextAction(state: WorkState, started: Started[], asked: number[], pick: <T>(list: T[]) => T, chance: () => number): WorkAction {
  const shot = pick(SHOTS);
  const late = started.length > 0 ? pick(started) : null;
  const roll = chance();
  if (roll < 0.1) return { type: 'selected', filePath: shot };
  if (roll < 0.18) return { type: 'captured', filePath: shot };
  if (roll < 0.22) return { type: 'screenshotDiscarded' };
  if (roll < 0.32) return { type: 'resultLoaded', filePath: shot, markup: textOf(shot, 'saved'), revision: pick(asked) };
  if (roll < 0.4) return { type: 'versionsListed', filePath: shot, versions: versionsOf(shot) };
  if (roll < 0.5 && state.screenshotPath !== '') {
    const refining = chance() < 0.3 && state.markup !== '';
    const next = { id: `g${started.length}`, filePath: state.screenshotPath, refining, before: state.markup };
    started.push(next);
    return { type: 'generationStarted', id: next.id, filePath: next.filePath, refining, startedAt: 0 };
  }
  if (late && roll < 0.6) return { type: 'streamed', id: late.id, markup: textOf(late.filePath, 'part'), characters: 10 };
  if (late && roll < 0.7) {
    const { id, filePath, refining, before } = late;
    return { type: 'generationFinished', id, filePath, markup: textOf(filePath, `answer ${id}`), refining, before };
  }
  if (late && roll < 0.75) return { type: 'generationFailed', id: late.id, filePath: late.filePath, refining: late.refining };
  if (late && roll < 0.8) return { type: 'generationStopped', id: late.id };
  if (roll < 0.87) return { type: 'edited', markup: state.markup === '' ? '' : state.markup + '!' };
  if (roll < 0.9) return { type: 'candidateKept' };
  if (roll < 0.93) return { type: 'candidateDiscarded' };
  if (roll < 0.97) return { type: 'versionRestored', filePath: shot, markup: textOf(shot, 'restored'), versions: versionsOf(shot) };
  return { type: 'panelShown', panel: pick(['settings', 'screenshot-preview', 'present-notes'] as const) };
}

function problemsOf(state: WorkState): string[] {
  const problems: string[] = [];
  const { screenshotPath } = state;
  if (state.markup !== '' && shotOf(state.markup) !== screenshotPath) problems.push(`code of ${shotOf(state.markup)}`);
  if (state.generation && state.generation.filePath !== screenshotPath) problems.push(`generation of ${state.generation.filePath}`);
  if (state.generation && state.generation.before !== '' && shotOf(state.generation.before) !== screenshotPath) problems.push('a generation falling back to another text');
  if (state.candidate && shotOf(state.candidate.before) !== screenshotPath) problems.push('a candidate over another text');
  if (state.versions.some((v) => v.savedAt !== screenshotPath)) problems.push('versions of another screenshot');
  return problems;
}

describe('the store of the screenshot in view', () => {
  it.each([1, 2, 3, 4, 5, 6, 7, 8])('holds only what belongs to the screenshot in view (walk %i, 2000 actions)', (seed) => {
    const chance = random(seed);
    const pick = <T>(list: T[]): T => list[Math.floor(chance() * list.length)];
    let state = INITIAL_WORK;
    const started: Started[] = [];
    const asked: number[] = [0];
    for (let step = 0; step < 2000; step += 1) {
      const action = nextAction(state, started, asked, pick, chance);
      state = workReducer(state, action);
      asked.push(state.revision);
      const problems = problemsOf(state);
      if (problems.length > 0) throw new Error(`seed ${seed}, step ${step}, after ${JSON.stringify(action)}: ${problems.join(', ')}`);
    }
  });

  it('a capture during a generation on screen changes nothing in view; after it, one opens on itself', () => {
    const base = workReducer({ ...INITIAL_WORK, panel: 'present-notes' }, { type: 'selected', filePath: SHOTS[0] });
    const generating = workReducer(base, { type: 'generationStarted', id: 'g', filePath: SHOTS[0], refining: false, startedAt: 0 });
    expect(workReducer(generating, { type: 'captured', filePath: SHOTS[1] })).toBe(generating);
    const done = workReducer(generating, { type: 'generationFinished', id: 'g', filePath: SHOTS[0], markup: 'x', refining: false, before: '' });
    const captured = workReducer(done, { type: 'captured', filePath: SHOTS[1] });
    expect([captured.panel, captured.screenshotPath, captured.markup, captured.versions]).toEqual(['screenshot-preview', SHOTS[1], '', []]);
    expect(captured.revision).toBeGreaterThan(done.revision);
  });

  it('the screenshot in view chosen again keeps its versions; another one starts without', () => {
    // The listing follows a change of screenshot only: versions cleared without a change stayed empty.
    const chosen = workReducer(INITIAL_WORK, { type: 'selected', filePath: SHOTS[0] });
    const listed = workReducer(chosen, { type: 'versionsListed', filePath: SHOTS[0], versions: versionsOf(SHOTS[0]) });
    expect(workReducer(listed, { type: 'selected', filePath: SHOTS[0] }).versions).toEqual(versionsOf(SHOTS[0]));
    expect(workReducer(listed, { type: 'selected', filePath: SHOTS[1] }).versions).toEqual([]);
  });

  it.each([
    ['', 'screenshot-preview'],
    ['<p>kept</p>', 'present-notes'],
  ] as const)('variants closed without a choice over the code %j leave %s on screen, the code as it was', (markup, panel) => {
    const chosen = { ...workReducer(INITIAL_WORK, { type: 'selected', filePath: SHOTS[0] }), markup };
    const started = workReducer(chosen, { type: 'variantsStarted', variants: { filePath: SHOTS[0], stack: 'html-tailwind', items: [], shown: '' } });
    expect(started.panel).toBe('present-notes');
    const closed = workReducer(started, { type: 'variantsClosed', markup: null, stack: null });
    expect([closed.panel, closed.markup, closed.variants]).toEqual([panel, markup, null]);
  });

  it('a saved result read after an answer replaced it stays unshown', () => {
    const chosen = workReducer(INITIAL_WORK, { type: 'selected', filePath: SHOTS[0] });
    const asked = chosen.revision;
    const started = workReducer(chosen, { type: 'generationStarted', id: 'g', filePath: SHOTS[0], refining: false, startedAt: 0 });
    const answered = workReducer(started, { type: 'generationFinished', id: 'g', filePath: SHOTS[0], markup: 'new', refining: false, before: '' });
    expect(workReducer(answered, { type: 'resultLoaded', filePath: SHOTS[0], markup: 'old', revision: asked }).markup).toBe('new');
  });
});

describe('an earlier answer for the screenshot in view', () => {
  const shot = SHOTS[0];
  const late: WorkAction = { type: 'generationFinished', id: 'early', filePath: shot, markup: textOf(shot, 'late'), refining: false, before: '' };
  const run = (actions: WorkAction[]) => actions.reduce(workReducer, workReducer(INITIAL_WORK, { type: 'selected', filePath: shot }));
  const loaded: WorkAction = { type: 'resultLoaded', filePath: shot, markup: textOf(shot, 'kept'), revision: 1 };
  const start = (id: string, more: Partial<Extract<WorkAction, { type: 'generationStarted' }>> = {}): WorkAction => ({ type: 'generationStarted', id, filePath: shot, refining: false, startedAt: 0, ...more });
  const finish = (id: string): WorkAction => ({ type: 'generationFinished', id, filePath: shot, markup: textOf(shot, id), refining: false, before: '' });
  const refined: WorkAction = { type: 'generationFinished', id: 'r', filePath: shot, markup: textOf(shot, 'refined'), refining: true, before: textOf(shot, 'kept') };

  // What is on screen when it lands, and whether it takes the place of that.
  it.each<[string, boolean, WorkAction[]]>([
    ['a kept result nobody touched', true, [loaded]],
    ['an edit of it', false, [loaded, { type: 'edited', markup: textOf(shot, 'kept') + '!' }]],
    ['a kept result with the cursor in the editor', false, [loaded, { type: 'editorEntered' }]],
    ['a version the user restored', false, [loaded, { type: 'versionRestored', filePath: shot, markup: textOf(shot, 'v1'), versions: [] }]],
    ['a refinement the user discarded', false, [loaded, start('r', { refining: true }), refined, { type: 'candidateDiscarded' }]],
    ['an edit, then the screenshot chosen again', true, [loaded, { type: 'edited', markup: 'x' }, { type: 'selected', filePath: SHOTS[1] }, { type: 'selected', filePath: shot }, { ...loaded, revision: 3 }]],
    ['a refinement waiting for Keep', false, [loaded, start('r', { refining: true }), refined]],
    ['a refinement kept, then edited', false, [loaded, start('r', { refining: true }), refined, { type: 'candidateKept' }, { type: 'edited', markup: 'y' }]],
    ['a refinement streaming in', false, [loaded, start('r', { refining: true })]],
    ['a conversion streaming in', false, [loaded, start('c', { converting: true })]],
    ['the generation that took its place (Back, then Enter again)', true, [loaded, start('early'), start('g')]],
    ['a generation asked after it was left running in the background', false, [start('early'), { type: 'selected', filePath: SHOTS[1] }, { type: 'selected', filePath: shot }, loaded, start('g')]],
    ['the answer of that generation, watched as it streamed in', false, [start('early'), { type: 'selected', filePath: SHOTS[1] }, { type: 'selected', filePath: shot }, loaded, start('g'), finish('g')]],
    ['the answer of the generation that took its place, in first (Back, then Enter again)', true, [loaded, start('early'), start('g'), finish('g')]],
    ['a refine loop between its rounds', false, [loaded, { type: 'refineLoopScored', filePath: shot, scores: [50] }]],
  ])('over %s: replaces it %s', (_name, replaces, actions) => {
    const before = run(actions);
    const after = workReducer(before, late);
    expect(after.markup === textOf(shot, 'late')).toBe(replaces);
    if (!replaces) expect(after).toBe(before);
  });
});
