/** The last part of a path: the name shown for a screenshot and the key of its saved result. */
export function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** The screenshot's name with .html in place of its extension, for an exported page. */
export function exportName(screenshotPath: string): string {
  const name = baseName(screenshotPath);
  if (name === '') return 'notewick.html';
  const dot = name.lastIndexOf('.');
  return (dot > 0 ? name.slice(0, dot) : name) + '.html';
}
