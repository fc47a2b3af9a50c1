// The page's command names against the back end's command table, as the test binary lists it.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { Command } from '../../src/contract';

const buildDir = process.env.NOTEWICK_BUILD_DIR;

describe('the command contract', () => {
  it.skipIf(!buildDir)('names exactly the commands of the back end (NOTEWICK_BUILD_DIR unset: skipped)', () => {
    const listed = execFileSync(path.join(buildDir ?? '', 'notewick-test'), ['--list-commands'], {
      encoding: 'utf8',
      timeout: 20000,
    });
    const backEnd = listed.split('\n').filter((line) => line !== '');
    expect([...Object.keys(Command)].sort()).toEqual([...backEnd].sort());
    expect(new Set(backEnd).size).toBe(backEnd.length);
  });
});
