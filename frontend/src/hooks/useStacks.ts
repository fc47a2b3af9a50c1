import { useEffect, useState } from 'react';
import { Command, invoke, type StackInfo } from '../contract';
import { DEFAULT_STACK } from '../stacks';
import { useAlive } from './useAlive';

const STACK_KEY = 'stack';

function readChosen(): string {
  try {
    return window.localStorage.getItem(STACK_KEY) ?? DEFAULT_STACK.id;
  } catch {
    return DEFAULT_STACK.id;
  }
}

function isStack(value: unknown): value is StackInfo {
  const stack = value as StackInfo | null;
  return !!stack && typeof stack.id === 'string' && typeof stack.label === 'string' && typeof stack.fileSuffix === 'string';
}

/**
 * The output stacks the back end offers (listed once) and the one new code is asked in: the
 * setting, kept like the prompt; the settings panel and the choice beside "Generate" set it.
 */
export function useStacks() {
  const [stacks, setStacks] = useState<StackInfo[]>([DEFAULT_STACK]);
  const [chosen, setChosen] = useState(readChosen);
  const alive = useAlive();

  useEffect(() => {
    invoke(Command.list_stacks).then(
      (reply: unknown) => {
        const listed = Array.isArray(reply) ? reply.filter(isStack) : [];
        if (alive.current && listed.length > 0) setStacks(listed);
      },
      (error: unknown) => console.error('The output stacks could not be listed:', error),
    );
  }, [alive]);

  const choose = (id: string) => {
    setChosen(id);
    try {
      window.localStorage.setItem(STACK_KEY, id);
    } catch (error) {
      console.error('Unable to store the output stack:', error);
    }
  };

  // A stack this build no longer offers is asked for as the default.
  const chosenStack = stacks.find((stack) => stack.id === chosen) ?? DEFAULT_STACK;
  return { stacks, chosen: chosenStack, choose };
}
