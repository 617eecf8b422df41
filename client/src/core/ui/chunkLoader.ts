import { useSyncExternalStore } from 'react';

export interface ChunkLoader<Module> {
  /** Fetches the chunk once; a failed fetch (a lost connection) is forgotten, so the next call tries again. */
  load(): Promise<Module>;
  /** The module once fetched, else null; a component using it redraws when it arrives. */
  useLoaded(): Module | null;
}

/**
 * A chunk fetched on demand and then drawn synchronously. Once the module is there, a component
 * renders it in the same pass as the event that needed it, which React.lazy would always put off
 * by one turn (a dialog opening one frame late, a chart box flashing empty).
 */
export function chunkLoader<Module>(importer: () => Promise<Module>): ChunkLoader<Module> {
  let loaded: Module | null = null;
  let loading: Promise<Module> | null = null;
  const listeners = new Set<() => void>();
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };
  return {
    load() {
      loading ??= importer().then(
        (module) => {
          loaded = module;
          for (const listener of listeners) listener();
          return module;
        },
        (error: unknown) => {
          loading = null;
          throw error;
        },
      );
      return loading;
    },
    useLoaded: () => useSyncExternalStore(subscribe, () => loaded),
  };
}
