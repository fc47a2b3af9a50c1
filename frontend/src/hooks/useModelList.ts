import { useEffect, useState } from 'react';
import { Command, invoke } from '../contract';

export const MODEL_LIST_DELAY_MS = 400;

export interface ModelList {
  models: string[];
  error: string | null;
}

/** The models the service offers, fetched while `active`, again (debounced) when address or key change. */
export function useModelList(baseUrl: string, apiKey: string, active: boolean): ModelList {
  const [list, setList] = useState<ModelList>({ models: [], error: null });
  useEffect(() => {
    if (!active) return undefined;
    let current = true;
    const timer = setTimeout(() => {
      invoke(Command.list_models, { baseUrl, apiKey }).then(
        (reply: unknown) => {
          const models = Array.isArray(reply) ? reply.filter((id): id is string => typeof id === 'string') : [];
          if (current) setList({ models, error: null });
        },
        (error: unknown) => {
          if (current) setList({ models: [], error: String(error) });
        },
      );
    }, MODEL_LIST_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [baseUrl, apiKey, active]);
  return list;
}
