export const DEFAULT_PROMPT = [
  'You are an expert Tailwind designer. For the image below, write the HTML with Tailwind classes to ',
  '  recreate the UI.',
  '',
  '===',
].join('\n');
