/** The last part of a path: the name shown for a screenshot and the key of its saved result. */
export function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** The most characters of a description kept in a file name. */
const DESCRIBED_NAME_MAX = 60;

/** A description as a file name: no path separators, control or reserved characters, on one line, not too long. */
function describedName(description: string): string {
  // Control characters go by their code; the rest by a pattern.
  let name = [...description]
    .map((c) => (c.charCodeAt(0) < 0x20 || c.charCodeAt(0) === 0x7f ? ' ' : c))
    .join('')
    .replace(/[/\\:*?"<>|]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/^\.+/, '');
  if (name.length > DESCRIBED_NAME_MAX) {
    const cut = name.slice(0, DESCRIBED_NAME_MAX);
    const space = cut.lastIndexOf(' ');
    name = space > DESCRIBED_NAME_MAX / 2 ? cut.slice(0, space) : cut;
  }
  return name.replace(/[. ]+$/, '');
}

/**
 * The name an export is offered under, with the stack's suffix (".html"): the result's short
 * description when it has one, else the screenshot's name in place of its extension.
 */
export function exportName(screenshotPath: string, suffix = '.html', description = ''): string {
  const described = describedName(description);
  if (described !== '') return described + suffix;
  const name = baseName(screenshotPath);
  if (name === '') return `notewick${suffix}`;
  const dot = name.lastIndexOf('.');
  return (dot > 0 ? name.slice(0, dot) : name) + suffix;
}
