/** Where the preview's Tailwind runtime comes from: the page's own "/tailwind.js". */
export const TAILWIND_PATH = '/tailwind.js';

/**
 * The preview is a static mock-up, yet its markup comes from outside (a model's answer, an edit)
 * and scripts in it run. This policy lets them open no connection (fetch, XHR, beacons,
 * sockets, event streams), submit no form, embed no frame or plug-in and start no worker,
 * while the Tailwind runtime, inline styles, images and fonts still load. The runtime is
 * named by its full address: the sandboxed frame has an opaque origin, so 'self' would match
 * nothing there (WebKit takes it so).
 */
export function previewContentSecurityPolicy(tailwindUrl = new URL(TAILWIND_PATH, window.location.href).href): string {
  return [
    "default-src 'none'",
    `script-src ${tailwindUrl} 'unsafe-inline'`,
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
}

/** The document shown in the preview frame: the markup verbatim, styled by the Tailwind runtime. */
export function buildPreviewDocument(markup: string): string {
  return [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="UTF-8">',
    `<meta http-equiv="Content-Security-Policy" content="${previewContentSecurityPolicy()}">`,
    '<meta name="viewport" content="width=device-width, initial-scale=1.0">',
    `<script src="${TAILWIND_PATH}"></script>`,
    '<title>Document</title>',
    '</head>',
    '<body>',
    markup,
    '</body>',
    '</html>',
  ].join('\n');
}
