import { lazy, type ComponentType } from 'react';

export interface LazyScreen {
  /** The screen as React.lazy loads it; read at each drawing, since reload() replaces it. */
  readonly component: ComponentType;
  /** Forgets a failed load so the next drawing fetches the chunk again. */
  reload(): void;
}

/**
 * React.lazy remembers a failed import for good; a retry after a lost connection needs a fresh
 * one, so the lazy component lives in a holder that can be renewed.
 */
export function lazyScreen(load: () => Promise<ComponentType>): LazyScreen {
  const make = () => lazy(async () => ({ default: await load() }));
  let current = make();
  return {
    get component() {
      return current;
    },
    reload() {
      current = make();
    },
  };
}
