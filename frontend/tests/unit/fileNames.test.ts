import { describe, expect, it } from 'vitest';
import { exportName } from '../../src/fileNames';
import { describedAs } from '../../src/features/screenshot/versionsReply';
import type { ResultVersion } from '../../src/contract';

const SHOT = '/home/u/.local/share/io.notewick.Notewick/screenshots/2024-01-02_03-04-05.png';

describe('exportName', () => {
  it.each<[string, string, string, string]>([
    ['no description: the screenshot', '', '.html', '2024-01-02_03-04-05.html'],
    ['a description', 'A pricing table', '.html', 'A pricing table.html'],
    ['separators and reserved characters', 'Login: a/b\\c *form* "x" <y>?|', '.jsx', 'Login a b c form x y.jsx'],
    ['lines and tabs', 'Two\nlines\tand  spaces', '.html', 'Two lines and spaces.html'],
    ['a hidden-file dot and trailing dots', '...dotted name...', '.html', 'dotted name.html'],
    ['only characters a name cannot hold', '/// ***', '.html', '2024-01-02_03-04-05.html'],
    [
      'cut at a word within 60 characters',
      'A dashboard with a sidebar, a chart of monthly sales and a table of the latest orders',
      '.html',
      'A dashboard with a sidebar, a chart of monthly sales and a.html',
    ],
  ])('%s', (_what, description, suffix, name) => {
    expect(exportName(SHOT, suffix, description)).toBe(name);
  });
});

describe('describedAs', () => {
  const version = (id: number, current: boolean, description?: string): ResultVersion => ({
    id,
    score: null,
    savedAt: '',
    current,
    ...(description ? { description } : {}),
  });
  it.each<[string, ResultVersion[], string]>([
    ['the current version', [version(2, false, 'Newer'), version(1, true, 'Older')], 'Older'],
    ['an edit: the newest earlier description', [version(3, true), version(2, false, 'Card'), version(1, false, 'First')], 'Card'],
    ['none described', [version(1, true)], ''],
    ['no versions', [], ''],
  ])('%s', (_what, versions, described) => {
    expect(describedAs(versions)).toBe(described);
  });
});
