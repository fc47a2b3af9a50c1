/** The last part of a path: the name shown for a screenshot and the key of its saved result. */
export function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** The screenshot's name with the stack's suffix (".html") in place of its extension, for an export. */
export function exportName(screenshotPath: string, suffix = '.html'): string {
  const name = baseName(screenshotPath);
  if (name === '') return `notewick${suffix}`;
  const dot = name.lastIndexOf('.');
  return (dot > 0 ? name.slice(0, dot) : name) + suffix;
}
