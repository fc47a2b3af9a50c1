import { createStore, type StoreApi } from 'zustand/vanilla';
import { INITIAL_WORK, workReducer, type WorkAction, type WorkState } from './workState';

/** The work for the screenshot in view, changed only through `dispatch` (see workState.ts). */
export interface WorkStore {
  getState: () => WorkState;
  dispatch: (action: WorkAction) => void;
  subscribe: StoreApi<WorkState>['subscribe'];
  api: StoreApi<WorkState>;
}

export function createWorkStore(initial: WorkState = INITIAL_WORK): WorkStore {
  const api = createStore<WorkState>()(() => initial);
  return {
    getState: api.getState,
    dispatch: (action) => {
      const before = api.getState();
      const after = workReducer(before, action);
      if (after !== before) api.setState(after, true);
    },
    subscribe: api.subscribe,
    api,
  };
}
