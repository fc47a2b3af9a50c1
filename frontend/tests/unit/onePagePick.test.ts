import { describe, expect, it } from 'vitest';
import { nextPicked } from '../../src/features/onePage/useOnePagePick';

const LIST = ['e', 'd', 'c', 'b', 'a'];

describe('screenshots chosen together', () => {
  it.each([
    { what: 'Ctrl+click starts from the screenshot in view', picked: [], inView: 'd', path: 'b', how: 'toggle', expected: ['d', 'b'] },
    { what: 'Ctrl+click adds in the order clicked', picked: ['b', 'd'], inView: 'b', path: 'e', how: 'toggle', expected: ['b', 'd', 'e'] },
    { what: 'Ctrl+click on a chosen one takes it out', picked: ['b', 'd', 'e'], inView: 'b', path: 'd', how: 'toggle', expected: ['b', 'e'] },
    { what: 'Ctrl+click on the one in view alone', picked: [], inView: 'd', path: 'd', how: 'toggle', expected: ['d'] },
    { what: 'nothing in view', picked: [], inView: '', path: 'c', how: 'toggle', expected: ['c'] },
    { what: 'a screenshot in view that left the list', picked: [], inView: 'gone', path: 'c', how: 'toggle', expected: ['c'] },
    { what: 'Shift+click adds the run down the list', picked: ['e'], inView: 'e', path: 'c', how: 'range', expected: ['e', 'd', 'c'] },
    { what: 'Shift+click up the list runs upwards', picked: ['b'], inView: 'b', path: 'd', how: 'range', expected: ['b', 'c', 'd'] },
    { what: 'Shift+click keeps those chosen already once', picked: ['a', 'c'], inView: 'a', path: 'e', how: 'range', expected: ['a', 'c', 'd', 'e'] },
  ] as const)('$what', ({ picked, inView, path, how, expected }) => {
    expect(nextPicked(picked, LIST, inView, path, how)).toEqual(expected);
  });
});
