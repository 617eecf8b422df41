import { useSyncExternalStore } from 'react';
import type { CurrentUser } from '@tarnwick/contract/auth';

export interface SessionState {
  readonly user: CurrentUser | null;
  readonly access: string;
}

export interface SessionStore {
  getState(): SessionState;
  subscribe(listener: () => void): () => void;
  /** Signs in, switches user or signs out; a different (or no) user never sees the previous one's reads. */
  set(user: CurrentUser | null, access: string): void;
  /** A renewed access token for the same user: the cached reads stay valid. */
  setAccess(access: string): void;
}

export function createSessionStore(cache: { clear(): void }): SessionStore {
  let state: SessionState = { user: null, access: '' };
  const listeners = new Set<() => void>();

  const replace = (next: SessionState) => {
    state = next;
    for (const listener of listeners) listener();
  };

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    set(user, access) {
      if (user === null || user.id !== state.user?.id) cache.clear();
      replace({ user, access });
    },
    setAccess(access) {
      replace({ ...state, access });
    },
  };
}

export function useSessionStore(store: SessionStore): SessionState {
  return useSyncExternalStore(store.subscribe, store.getState);
}
