// The output stacks come from the back end (`list_stacks`, markup/stack.h), which decides the
// prompt, the preview document and the export for each. The page needs only what it shows and
// the editor's language; until the list arrives it knows the default stack.
import type { StackInfo } from './contract';

/** What a result without a recorded stack is written in. */
export const DEFAULT_STACK: StackInfo = {
  id: 'html-tailwind',
  label: 'HTML + Tailwind',
  fileSuffix: '.html',
  editorLanguage: 'html',
  component: false,
};

/** The stack of `id` in `stacks`, or the default one when it is not listed. */
export function stackById(stacks: readonly StackInfo[], id: string | undefined): StackInfo {
  return stacks.find((stack) => stack.id === id) ?? DEFAULT_STACK;
}

/**
 * The `stack` argument of a command: none for the default stack, so that its requests stay as
 * they were before there were others (a back end without stacks reads them the same).
 */
export function stackArgument(id: string): { stack?: string } {
  return id === DEFAULT_STACK.id ? {} : { stack: id };
}
