// The markup of an answer that is still arriving, in whatever shape the model writes it: the JSON
// record (sometimes inside a ```json fence), markup in a fenced block with or without a language,
// or markup written straight out (small local models often write a whole document). While it
// streams, the text so far is a prefix of the answer, cut anywhere. For the record this finds the
// top-level "markup" member and decodes as much of its string as is complete; markup is shown as
// it comes (the back end's final reply reduces a document to its body).

const SIMPLE_ESCAPES: Record<string, string> = { '"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t' };

interface Decoded {
  text: string;
  /** Index just past the closing quote, or -1 when the string is not complete yet. */
  end: number;
}

function hex4(source: string, at: number): number | null {
  const digits = source.slice(at, at + 4);
  return /^[0-9a-fA-F]{4}$/.test(digits) ? parseInt(digits, 16) : null;
}

const QUOTE_OR_ESCAPE = /["\\]/g;
// An escape cut off at the end of what arrived, or a whole high surrogate still waiting for its
// low half (possibly with the low half's backslash already there).
const CUT_ESCAPE = /(?:\\u[dD][89abAB][0-9a-fA-F]{2}\\?|\\(?:u[0-9a-fA-F]{0,3})?)$/;

/**
 * Decodes the JSON string whose opening quote is at `start`; stops before an incomplete escape.
 * An answer is decoded again at every screen update while it streams, so the common case runs
 * natively: find the string's end by its quotes and escapes, then let JSON.parse decode it.
 * Strings JSON.parse refuses (raw control characters, bad escapes) take the tolerant path.
 */
function decodeString(source: string, start: number): Decoded {
  QUOTE_OR_ESCAPE.lastIndex = start + 1;
  let close = -1;
  for (let found = QUOTE_OR_ESCAPE.exec(source); found; found = QUOTE_OR_ESCAPE.exec(source)) {
    if (found[0] === '"') {
      close = found.index;
      break;
    }
    QUOTE_OR_ESCAPE.lastIndex = found.index + 2; // the escaped character never ends the string
  }
  let body = source.slice(start + 1, close < 0 ? source.length : close);
  if (close < 0) {
    // A backslash as the very last character may have been skipped past the end above.
    // Twice: a high surrogate may wait behind a cut low half. Only the tail is searched.
    for (let pass = 0; pass < 2; pass += 1) {
      const tail = body.slice(-16);
      const cut = CUT_ESCAPE.exec(tail);
      if (!cut) break;
      body = body.slice(0, body.length - tail.length + cut.index);
    }
  }
  try {
    const text = JSON.parse(`"${body}"`) as string;
    return { text, end: close < 0 ? -1 : close + 1 };
  } catch {
    return decodeStringTolerantly(source, start);
  }
}

/** Decodes character by character, taking what JSON.parse would refuse as it comes. */
function decodeStringTolerantly(source: string, start: number): Decoded {
  const parts: string[] = [];
  let i = start + 1;
  let run = i;
  const end = (closedAt: number): Decoded => {
    if (i > run) parts.push(source.slice(run, i));
    return { text: parts.join(''), end: closedAt };
  };
  while (i < source.length) {
    const code = source.charCodeAt(i);
    if (code !== 0x22 && code !== 0x5c) {
      i += 1;
      continue;
    }
    if (code === 0x22) return end(i + 1);
    if (i > run) parts.push(source.slice(run, i));
    run = i;
    const kind = source[i + 1];
    if (kind === undefined) break;
    if (kind !== 'u') {
      parts.push(SIMPLE_ESCAPES[kind] ?? kind);
      i += 2;
      run = i;
      continue;
    }
    const unit = hex4(source, i + 2);
    if (unit === null) break; // cut inside \uXXXX
    if (unit >= 0xd800 && unit <= 0xdbff) {
      // A high surrogate shows only with its pair; wait for the low half when it is cut off.
      if (i + 6 >= source.length || (source[i + 6] === '\\' && i + 7 >= source.length)) break;
      const low = source.startsWith('\\u', i + 6) ? hex4(source, i + 8) : -1;
      if (low === null) break;
      if (low >= 0xdc00 && low <= 0xdfff) {
        parts.push(String.fromCharCode(unit, low));
        i += 12;
        run = i;
        continue;
      }
    }
    parts.push(String.fromCharCode(unit));
    i += 6;
    run = i;
  }
  return end(-1);
}

function skipSpace(source: string, i: number): number {
  while (i < source.length && /\s/.test(source[i])) i += 1;
  return i;
}

/** Words a model may put before its markup ("Here is the HTML:"), at most. */
const LEAD_IN_LIMIT = 300;
const FENCE = '```';
const TAG_START = /^<[A-Za-z!]/;
// A component's code in a fence (React's JSX starts with its imports or its function).
const SCRIPT_START = /^(?:import|export|function|const|let|class|['"]use \w+['"])\b/;

/** Markup written out: from the start, or from a line starting with a tag after a short lead-in. */
function plainMarkupStart(text: string): number {
  if (TAG_START.test(text)) return 0;
  const line = /\n<[A-Za-z!]/.exec(text.slice(0, LEAD_IN_LIMIT + 2));
  return line ? line.index + 1 : -1;
}

/**
 * The markup received so far ('' before it starts): the record's "markup" member, the content of
 * a fenced block of markup, or markup written out.
 */
export function partialMarkup(received: string): string {
  const text = received.trimStart();
  const fence = text.indexOf(FENCE);
  if (fence >= 0) {
    const lineEnd = text.indexOf('\n', fence);
    if (lineEnd < 0) return '';
    const content = text.slice(lineEnd + 1).trimStart();
    const close = content.indexOf(FENCE);
    // A closing fence may still be arriving: a trailing run of backticks is not shown.
    const inside = (close < 0 ? content : content.slice(0, close)).replace(/`{1,2}$/, '');
    if (TAG_START.test(inside) || SCRIPT_START.test(inside)) return inside.trimEnd();
    if (inside.startsWith('{') || inside === '') return recordMarkup(inside);
  }
  if (!text.startsWith('{')) {
    const start = plainMarkupStart(text);
    if (start >= 0) return text.slice(start);
  }
  return recordMarkup(received);
}

/** The decoded text of the top-level "markup" member received so far ('' before it starts). */
function recordMarkup(received: string): string {
  const open = received.indexOf('{');
  if (open < 0) return '';
  let depth = 0;
  let expectKey = false;
  let i = open;
  while (i < received.length) {
    const c = received[i];
    if (c === '"') {
      const key = decodeString(received, i);
      if (key.end < 0) return '';
      i = key.end;
      if (depth !== 1 || !expectKey) continue;
      expectKey = false;
      i = skipSpace(received, i);
      if (received[i] !== ':') continue;
      i = skipSpace(received, i + 1);
      if (key.text === 'markup' && received[i] === '"') return decodeString(received, i).text;
      continue;
    }
    if (c === '{' || c === '[') depth += 1;
    else if (c === '}' || c === ']') depth -= 1;
    if (depth <= 0) return '';
    // A key follows an opening brace or a comma of the outer object, whitespace aside.
    if (!/\s/.test(c)) expectKey = depth === 1 && (c === '{' || c === ',');
    i += 1;
  }
  return '';
}
