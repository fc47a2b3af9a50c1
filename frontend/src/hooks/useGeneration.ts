import { useState } from 'react';
import { Command, invoke } from '../contract';
import { EMPTY_CODE, toGeneratedCode, type GeneratedCode } from '../types';

interface Request {
  apiKey: string;
  prompt: string;
  filePath: string;
}

/** One generation at a time on screen; overlapping replies land in the order they arrive. */
export function useGeneration(onFailed: (error: unknown) => void) {
  const [generatedCode, setGeneratedCode] = useState<GeneratedCode>(EMPTY_CODE);
  const [isLoading, setIsLoading] = useState(false);

  const generate = (request: Request) => {
    setIsLoading(true);
    invoke(Command.image_to_notes, request).then(
      (reply) => {
        setGeneratedCode(toGeneratedCode(reply));
        setIsLoading(false);
      },
      (error: unknown) => {
        console.error('Error generating questions from screenshot:', error);
        setIsLoading(false);
        console.error({ title: 'Error', description: `Oops! There was an error: ${String(error)}` });
        onFailed(error);
      },
    );
  };

  const setMarkup = (markup: string) => setGeneratedCode((code) => ({ ...code, markup }));
  return { generatedCode, isLoading, generate, setMarkup };
}
