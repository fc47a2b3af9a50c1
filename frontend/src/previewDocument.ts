/**
 * The preview is a static mock-up, yet its markup comes from outside (a model's answer, an edit)
 * and scripts in it run. This policy lets them open no
 * connection (fetch, XHR, beacons, sockets, event streams), submit no form, embed no frame or
 * plug-in and start no worker, while the Tailwind runtime from the page's own origin, inline
 * styles, images and fonts still load. It comes right after the character set, before anything
 * it governs.
 */
export const PREVIEW_CONTENT_SECURITY_POLICY = [
  "default-src 'none'",
  "script-src 'self' 'unsafe-inline'",
  "style-src 'unsafe-inline'",
  'img-src * data: blob:',
  'font-src * data:',
  "connect-src 'none'",
  "form-action 'none'",
  "frame-src 'none'",
  "worker-src 'none'",
  "object-src 'none'",
  "base-uri 'none'",
].join('; ');

/** The document shown in the preview frame: the markup verbatim, styled by the Tailwind runtime. */
export function buildPreviewDocument(markup: string): string {
  return [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="UTF-8">',
    `<meta http-equiv="Content-Security-Policy" content="${PREVIEW_CONTENT_SECURITY_POLICY}">`,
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
