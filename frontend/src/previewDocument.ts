/** The document shown in the preview frame: the markup verbatim, styled by the Tailwind runtime. */
export function buildPreviewDocument(markup: string): string {
  return [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="UTF-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1.0">',
    '<script src="/tailwind.js"></script>',
    '<title>Document</title>',
    '</head>',
    '<body>',
    markup,
    '</body>',
    '</html>',
  ].join('\n');
}
