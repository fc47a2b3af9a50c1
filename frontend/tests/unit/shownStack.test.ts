// The output stack of the code on screen decides the editor's language, the preview's document,
// the score's render and the export: it must follow the code through answers, failures, Discard
// and restores, never lag behind it.
import { describe, expect, it } from 'vitest';
import type { ResultVersion } from '../../src/contract';
import { versionsOf } from '../../src/features/screenshot/versionsReply';
import { INITIAL_WORK, shownStack, workReducer, type WorkAction, type WorkState } from '../../src/features/screenshot/workState';

const SHOT = '/s/a.png';
const version = (id: number, stack: string, current: boolean): ResultVersion => ({ id, score: null, savedAt: '', stack, current });

function run(actions: WorkAction[]): WorkState {
  return actions.reduce(workReducer, INITIAL_WORK);
}

const open: WorkAction[] = [
  { type: 'selected', filePath: SHOT },
  { type: 'resultLoaded', filePath: SHOT, markup: '<p>html</p>', revision: 1 },
  { type: 'versionsListed', filePath: SHOT, versions: [version(1, 'html-css', true)] },
];
const start = (id: string, stack: string, refining = false): WorkAction => ({
  type: 'generationStarted',
  id,
  filePath: SHOT,
  refining,
  startedAt: 0,
  stack,
});

describe('the stack of the code on screen', () => {
  it.each<[string, WorkAction[], string]>([
    ['a result opened from disk is its current version', open, 'html-css'],
    ['an answer streaming in is its generation', [...open, start('g', 'vue-tailwind')], 'vue-tailwind'],
    [
      'an answer in, before the versions list it',
      [...open, start('g', 'vue-tailwind'), { type: 'generationFinished', id: 'g', filePath: SHOT, markup: '<template/>', refining: false, before: '', stack: 'vue-tailwind' }],
      'vue-tailwind',
    ],
    ['a failed conversion gives back the one before', [...open, start('g', 'react-tailwind'), { type: 'generationFailed', id: 'g', filePath: SHOT, refining: false, converting: true }], 'html-css'],
    ['a stopped generation gives back the one before', [...open, start('g', 'react-tailwind'), { type: 'generationStopped', id: 'g' }], 'html-css'],
    [
      'a stopped conversion gives back the one before, on the results panel',
      [...open, { ...start('g', 'react-tailwind'), converting: true } as WorkAction, { type: 'generationStopped', id: 'g' }],
      'html-css',
    ],
    [
      'a discarded refinement gives back the one before',
      [
        ...open,
        start('g', 'svelte-tailwind', true),
        { type: 'generationFinished', id: 'g', filePath: SHOT, markup: '<div/>', refining: true, before: '<p>html</p>', stack: 'svelte-tailwind' },
        { type: 'candidateDiscarded' },
      ],
      'html-css',
    ],
    [
      'a restored version is its own',
      [...open, start('g', 'react-tailwind'), { type: 'generationFinished', id: 'g', filePath: SHOT, markup: 'x', refining: false, before: '', stack: 'react-tailwind' }, { type: 'versionRestored', filePath: SHOT, markup: '<p>html</p>', versions: [version(2, 'react-tailwind', false), version(1, 'html-css', true)] }],
      'html-css',
    ],
    ['another screenshot starts from its own versions', [...open, start('g', 'react-tailwind'), { type: 'selected', filePath: '/s/b.png' }], 'html-tailwind'],
  ])('%s', (name, actions, expected) => {
    const state = run(actions);
    expect(shownStack(state)).toBe(expected);
    if (name.includes('conversion')) expect(state.panel).toBe('present-notes');
  });

  it('reads versions kept before stacks as the default stack', () => {
    const listed = versionsOf([{ id: 1, score: null, savedAt: '', current: true }, { id: 2, score: 50, savedAt: '', current: false, stack: 'vue-tailwind' }]);
    expect(listed.map((v) => v.stack)).toEqual(['html-tailwind', 'vue-tailwind']);
  });
});
