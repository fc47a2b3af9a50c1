// An edit answer: the model asked to change code by an instruction answers with blocks, each the
// exact text to find in the code and what replaces it, each marker on a line of its own:
//
//   <<<<<<< FIND
//   <h1 class="text-xl">Title</h1>
//   =======
//   <h1 class="text-xl sticky top-0">Title</h1>
//   >>>>>>> REPLACE
//
// Words and code fences around the blocks are ignored. An answer with no block that holds a whole
// document (in a fence, or markup written straight out) replaces the code whole. While the answer
// streams, only the blocks already closed count, so each edit applies the moment it is complete.

export const FIND_MARKER = '<<<<<<< FIND';
export const SPLIT_MARKER = '=======';
export const REPLACE_MARKER = '>>>>>>> REPLACE';

export interface EditBlock {
  find: string;
  replace: string;
}

export interface EditFailure {
  /** The block's place in the answer, from 1. */
  number: number;
  find: string;
  reason: 'not found' | 'found more than once' | 'empty';
}

const FENCE = /^\s*```[\w-]*\s*$/;

const isMarker = (line: string, marker: string) => line.trim() === marker;

/** The closed blocks of `text`, in order. */
export function editBlocks(text: string): EditBlock[] {
  const blocks: EditBlock[] = [];
  let state: 'outside' | 'find' | 'replace' = 'outside';
  let find: string[] = [];
  let replace: string[] = [];
  // The last line is only whole once a line feed follows it: a marker cut in two is not one yet.
  const lines = text.split('\n');
  lines.pop();
  for (const raw of lines) {
    const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
    if (state === 'outside') {
      if (isMarker(line, FIND_MARKER)) {
        state = 'find';
        find = [];
      }
    } else if (state === 'find') {
      if (isMarker(line, SPLIT_MARKER)) {
        state = 'replace';
        replace = [];
      } else find.push(line);
    } else if (isMarker(line, REPLACE_MARKER)) {
      blocks.push({ find: find.join('\n'), replace: replace.join('\n') });
      state = 'outside';
    } else replace.push(line);
  }
  return blocks;
}

/** Whether the answer holds a block, closed or still arriving. */
export const hasEditBlock = (text: string) => text.split('\n').some((line) => isMarker(line, FIND_MARKER));

/** The whole document an answer with no block holds: a fence's content, or markup written out; else null. */
export function wholeDocument(text: string): string | null {
  if (hasEditBlock(text)) return null;
  const lines = text.split('\n');
  const open = lines.findIndex((line) => FENCE.test(line));
  if (open >= 0) {
    const close = lines.findIndex((line, index) => index > open && /^\s*```\s*$/.test(line));
    const body = lines.slice(open + 1, close < 0 ? undefined : close).join('\n');
    return body.trim() === '' ? null : body;
  }
  const trimmed = text.trim();
  return trimmed.startsWith('<') ? trimmed : null;
}

function occurrences(text: string, find: string): number {
  let count = 0;
  for (let at = text.indexOf(find); at >= 0 && count < 2; at = text.indexOf(find, at + 1)) count += 1;
  return count;
}

/**
 * The code with each block applied in turn (each to the code the ones before it left). A block
 * whose text is not in the code, or is in it more than once, changes nothing and is reported.
 */
export function applyEdits(code: string, blocks: readonly EditBlock[]): { code: string; failures: EditFailure[] } {
  const failures: EditFailure[] = [];
  let current = code;
  blocks.forEach((block, index) => {
    const number = index + 1;
    if (block.find === '') return void failures.push({ number, find: block.find, reason: 'empty' });
    const count = occurrences(current, block.find);
    if (count === 0) return void failures.push({ number, find: block.find, reason: 'not found' });
    if (count > 1) return void failures.push({ number, find: block.find, reason: 'found more than once' });
    const at = current.indexOf(block.find);
    current = current.slice(0, at) + block.replace + current.slice(at + block.find.length);
  });
  return { code: current, failures };
}

/** What an edit answer (so far) makes of `code`. `whole`: the answer replaced it whole. */
export function editedCode(code: string, answer: string, complete: boolean): { code: string; failures: EditFailure[]; whole: boolean } {
  const blocks = editBlocks(complete ? `${answer}\n` : answer);
  if (blocks.length > 0 || !complete) return { ...applyEdits(code, blocks), whole: false };
  const document = wholeDocument(answer);
  return document === null ? { code, failures: [], whole: false } : { code: document, failures: [], whole: true };
}

/** The notice for edits that did not apply: how many, and the start of each one's text. */
export function failuresText(failures: readonly EditFailure[], total: number): string {
  const each = failures.map((failure) => {
    const start = failure.find.split('\n')[0].trim().slice(0, 60);
    return `edit ${failure.number} (${failure.reason}${start ? `: "${start}"` : ''})`;
  });
  return `${failures.length} of ${total} edits did not apply, the others did: ${each.join('; ')}.`;
}
