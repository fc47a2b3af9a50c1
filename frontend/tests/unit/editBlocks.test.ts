import { describe, expect, it } from 'vitest';
import { applyEdits, editBlocks, editedCode, failuresText } from '../../src/features/edit/editBlocks';

const CODE = ['<header class="p-4">', '  <h1>Shop</h1>', '</header>', '<button class="bg-blue-500">Buy</button>', '<button class="bg-blue-500">Sell</button>'].join('\n');

const block = (find: string, replace: string) => `<<<<<<< FIND\n${find}\n=======\n${replace}\n>>>>>>> REPLACE\n`;

describe('edit answers', () => {
  const cases: { name: string; answer: string; code: string; failed: string[] }[] = [
    {
      name: 'several blocks, applied in turn',
      answer: block('<header class="p-4">', '<header class="p-4 sticky top-0">') + block('<h1>Shop</h1>', '<h1>Store</h1>'),
      code: CODE.replace('p-4">', 'p-4 sticky top-0">').replace('Shop', 'Store'),
      failed: [],
    },
    {
      name: 'a block not found changes nothing; the rest apply',
      answer: block('<footer>', '<footer class="x">') + block('Buy</button>', 'Order</button>'),
      code: CODE.replace('Buy', 'Order'),
      failed: ['1 not found'],
    },
    {
      name: 'a block found twice is not guessed at',
      answer: block('<button class="bg-blue-500">', '<button class="bg-indigo-500">'),
      code: CODE,
      failed: ['1 found more than once'],
    },
    {
      name: 'fences and prose around the blocks',
      answer: 'Here is the change:\n\n```\n' + block('  <h1>Shop</h1>', '  <h1 class="font-bold">Shop</h1>') + '```\nThat makes the title bold.',
      code: CODE.replace('<h1>', '<h1 class="font-bold">'),
      failed: [],
    },
    {
      name: 'a multi-line find and an empty replacement (a deletion), with CRLF line ends',
      answer: block('<header class="p-4">\n  <h1>Shop</h1>\n</header>\n', '').replace(/\n/g, '\r\n'),
      code: CODE.slice(CODE.indexOf('<button')),
      failed: [],
    },
    {
      name: 'a later block finds what an earlier one wrote',
      answer: block('Buy', 'Buy now') + block('Buy now', 'Buy today'),
      code: CODE.replace('Buy', 'Buy today'),
      failed: [],
    },
    {
      name: 'no block but a whole document in a fence replaces the code',
      answer: 'The whole page:\n```html\n<main>New</main>\n```',
      code: '<main>New</main>',
      failed: [],
    },
    { name: 'words only change nothing', answer: 'I cannot do that.', code: CODE, failed: [] },
  ];
  it.each(cases)('$name', ({ answer, code, failed }) => {
    const result = editedCode(CODE, answer, true);
    expect(result.code).toBe(code);
    expect(result.failures.map((failure) => `${failure.number} ${failure.reason}`)).toEqual(failed);
  });

  it('while streaming only closed blocks apply; a marker cut in two is not one yet', () => {
    const whole = block('Shop', 'Store') + block('Buy', 'Order');
    const cuts = [whole.indexOf('>>>>>>> REPLACE') + 8, whole.indexOf('>>>>>>> REPLACE') + 16, whole.lastIndexOf('>>>>>>> REPLACE') + 10];
    expect(cuts.map((cut) => editedCode(CODE, whole.slice(0, cut), false).code)).toEqual([
      CODE,
      CODE.replace('Shop', 'Store'),
      CODE.replace('Shop', 'Store'),
    ]);
    expect(editedCode(CODE, '```html\n<main>', false).code).toBe(CODE); // no whole document until the end
    expect(editBlocks(whole)).toHaveLength(2);
  });

  it('names the edits that did not apply', () => {
    const { failures } = applyEdits(CODE, [{ find: '<nav>', replace: '' }, { find: 'Shop', replace: 'Store' }, { find: '', replace: 'x' }]);
    expect(failuresText(failures, 3)).toBe('2 of 3 edits did not apply, the others did: edit 1 (not found: "<nav>"); edit 3 (empty).');
  });
});
