import { createContext, useContext } from 'react';
import { useStore } from 'zustand';
import type { WorkCommands } from './useScreenshotWork';
import type { WorkState } from './workState';
import type { WorkStore } from './workStore';

/** The main view's store of the screenshot in view and its commands, for the parts inside it. */
export const WorkContext = createContext<{ store: WorkStore; commands: WorkCommands } | null>(null);

function useWorkContext() {
  const work = useContext(WorkContext);
  if (!work) throw new Error('a part of the main view was used outside of it');
  return work;
}

/** A part of the work for the screenshot in view; the component renders again when it changes. */
export function useWork<T>(select: (state: WorkState) => T): T {
  return useStore(useWorkContext().store.api, select);
}

export function useWorkCommands(): WorkCommands {
  return useWorkContext().commands;
}
