// The markup of an answer that is still arriving. The model answers one JSON object, sometimes inside
// a ```json fence; while it streams, the text so far is a prefix of that object, cut anywhere. This
// finds the top-level "markup" member and decodes as much of its string as is complete.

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

/** Decodes the JSON string whose opening quote is at `start`; stops before an incomplete escape. */
function decodeString(source: string, start: number): Decoded {
  let text = '';
  let i = start + 1;
  while (i < source.length) {
    const c = source[i];
    if (c === '"') return { text, end: i + 1 };
    if (c !== '\\') {
      text += c;
      i += 1;
      continue;
    }
    const kind = source[i + 1];
    if (kind === undefined) break;
    if (kind !== 'u') {
      text += SIMPLE_ESCAPES[kind] ?? kind;
      i += 2;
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
        text += String.fromCharCode(unit, low);
        i += 12;
        continue;
      }
    }
    text += String.fromCharCode(unit);
    i += 6;
  }
  return { text, end: -1 };
}

function skipSpace(source: string, i: number): number {
  while (i < source.length && /\s/.test(source[i])) i += 1;
  return i;
}

/** The decoded text of the top-level "markup" member received so far ('' before it starts). */
export function partialMarkup(received: string): string {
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
