import { describe, expect, it } from 'vitest';
import { partialMarkup } from '../../src/partialMarkup';

const fence = (json: string, eol = '\n') => '```json' + eol + json + eol + '```';

// Whole answers as a model sends them; the markup is what JSON.parse finds in the object.
const answers: [string, string][] = [
  ['plain object', JSON.stringify({ markup: '<p class="a">Hi</p>', short_description: 'x' })],
  ['fenced, LF', fence(JSON.stringify({ markup: '<div>\n  <b>1</b>\n</div>' }))],
  ['fenced, CRLF, pretty-printed', fence(JSON.stringify({ markup: '<i>\r\n</i>' }, null, 2).replace(/\n/g, '\r\n'), '\r\n')],
  ['every simple escape', JSON.stringify({ markup: 'q" s\\ /\b\f\n\r\t end' })],
  ['unicode escapes incl. a surrogate pair', '{"markup": "caf\\u00e9 \\u2713 \\ud83d\\ude00 \\u003cb\\u003e"}'],
  ['markup after other members', JSON.stringify({ short_description: 'has "markup": "no"', meta: { markup: 'nested' }, list: [1, '{'], markup: '<a>real</a>' })],
  ['escaped slash in closing tags', '{"markup":"<p>x<\\/p>"}'],
];

function finalMarkup(answer: string): string {
  const json = answer.slice(answer.indexOf('{'), answer.lastIndexOf('}') + 1);
  return (JSON.parse(json) as { markup: string }).markup;
}

// Markup that is not in a record, as small local models write it; the second text is the markup.
const markupAnswers: [string, string, string][] = [
  ['an html fence', '```html\n<div class="p-4">\n  <p>Hi</p>\n</div>\n```', '<div class="p-4">\n  <p>Hi</p>\n</div>'],
  ['a fence without a language, after words', 'Sure:\n```\n<form>\n</form>\n```\nEnjoy.', '<form>\n</form>'],
  ['a whole document', '<html>\n<body>\n<p>{"markup": "no"}</p>\n</body>\n</html>', '<html>\n<body>\n<p>{"markup": "no"}</p>\n</body>\n</html>'],
  ['markup after a lead-in', 'Here is the HTML:\n<section>S</section>', '<section>S</section>'],
  [
    'a React component in a jsx fence',
    "```jsx\nimport { useState } from 'react';\nexport default function A() {\n  return <p>{1}</p>;\n}\n```",
    "import { useState } from 'react';\nexport default function A() {\n  return <p>{1}</p>;\n}",
  ],
];

describe('partialMarkup of markup answers', () => {
  it.each(markupAnswers)('%s: every cut point gives a growing prefix of the markup', (_name, answer, whole) => {
    let previous = '';
    for (let cut = 0; cut <= answer.length; cut += 1) {
      const shown = partialMarkup(answer.slice(0, cut));
      if (!whole.startsWith(shown) || shown.length < previous.length)
        throw new Error(`cut at ${cut} (${JSON.stringify(answer.slice(0, cut))}) gave ${JSON.stringify(shown)}`);
      previous = shown;
    }
    expect(partialMarkup(answer)).toBe(whole);
  });

  it('shows nothing of an answer in words', () => {
    expect(partialMarkup(' Sign in to your account is a login page.')).toBe('');
    expect(partialMarkup('```\nSign in\n```')).toBe('');
  });
});

describe('partialMarkup', () => {
  it.each(answers)('%s: every cut point gives a growing prefix of the final markup', (_name, answer) => {
    const whole = finalMarkup(answer);
    let previous = '';
    for (let cut = 0; cut <= answer.length; cut += 1) {
      const shown = partialMarkup(answer.slice(0, cut));
      if (!whole.startsWith(shown) || shown.length < previous.length)
        throw new Error(`cut at ${cut} (${JSON.stringify(answer.slice(0, cut))}) gave ${JSON.stringify(shown)}`);
      previous = shown;
    }
    expect(partialMarkup(answer)).toBe(whole);
  });

  it.each([
    ['nothing yet', '', ''],
    ['fence only', '```json\n', ''],
    ['key cut', '{"mark', ''],
    ['value not started', '{"markup":', ''],
    ['value opened', '{"markup": "', ''],
    ['cut after a backslash', '{"markup": "a\\', 'a'],
    ['cut inside \\u', '{"markup": "a\\u00', 'a'],
    ['high surrogate waits for its pair', '{"markup": "a\\ud83d', 'a'],
    ['high surrogate, pair cut', '{"markup": "a\\ud83d\\ude', 'a'],
    ['lone high surrogate before text', '{"markup": "a\\ud83dz', 'a\ud83dz'],
    ['no markup member', '{"short_description": "x"}', ''],
    ['markup not a string', '{"markup": 12, "x": "y"}', ''],
    ['markup only nested', '{"a": {"markup": "no"}, "b": "', ''],
  ])('%s', (_name, received, expected) => {
    expect(partialMarkup(received)).toBe(expected);
  });
});
