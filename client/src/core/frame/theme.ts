import { useSyncExternalStore } from 'react';

export interface ThemeState {
  readonly dark: boolean;
}

export interface ThemeStore {
  getState(): ThemeState;
  subscribe(listener: () => void): () => void;
  setDark(dark: boolean): void;
}

/** Every start is dark: the choice lives only as long as the page. */
export function createThemeStore(): ThemeStore {
  let state: ThemeState = { dark: true };
  const listeners = new Set<() => void>();
  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setDark(dark) {
      if (dark === state.dark) return;
      state = { dark };
      for (const listener of listeners) listener();
    },
  };
}

export const themeStore = createThemeStore();

export function useTheme(store: ThemeStore = themeStore): ThemeState {
  return useSyncExternalStore(store.subscribe, store.getState);
}
