import { createContext, useContext, useSyncExternalStore } from 'react';
import { updaterAdapter, type PendingUpdate, type UpdaterAdapter } from '../../desktop/updater';

export type UpdateStage =
  'idle' | 'checking' | 'latest' | 'available' | 'downloading' | 'ready' | 'installing' | 'error';

export interface UpdateState {
  readonly updateStage: UpdateStage;
  readonly currentVersion: string;
  readonly nextVersion: string;
  readonly notes: string;
  readonly received: number;
  readonly total: number;
  readonly error: string;
  readonly dismissed: boolean;
}

export const CHECK_FAILED =
  '업데이트를 확인하지 못했습니다. 네트워크 연결을 확인하고 다시 시도해 주세요.';
export const DOWNLOAD_FAILED =
  '업데이트 파일을 받거나 확인하지 못했습니다. 설치하지 않았습니다. 다시 확인해 주세요.';
export const INSTALL_FAILED =
  '업데이트를 완료하지 못했습니다. 앱을 다시 열어 버전을 확인하고 재시도해 주세요.';

export const initialUpdateState: UpdateState = {
  updateStage: 'idle',
  currentVersion: '1.0.0',
  nextVersion: '',
  notes: '',
  received: 0,
  total: 0,
  error: '',
  dismissed: false,
};

export interface UpdateStore {
  getState(): UpdateState;
  subscribe(listener: () => void): () => void;
  enabled(): boolean;
  /** The three operations never reject: their failures become the error stage. */
  check(): Promise<void>;
  download(): Promise<void>;
  install(): Promise<void>;
  dismiss(): void;
}

// Releasing a handle we are dropping anyway: the shell frees it with the process at the latest.
const closeQuietly = (handle: PendingUpdate) => handle.close().catch(() => undefined);

export function createUpdateStore(adapter: UpdaterAdapter): UpdateStore {
  let state = initialUpdateState;
  let handle: PendingUpdate | null = null;
  // Timers, several panels and the notice all drive this one store; one slot keeps them from overlapping.
  let inFlight = false;
  const listeners = new Set<() => void>();

  const update = (patch: Partial<UpdateState>) => {
    state = { ...state, ...patch };
    for (const listener of listeners) listener();
  };

  const occupy = async (operation: () => Promise<void>) => {
    inFlight = true;
    try {
      await operation();
    } finally {
      inFlight = false;
    }
  };

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    enabled: () => adapter.enabled(),

    check() {
      const stage = state.updateStage;
      if (!adapter.enabled() || inFlight) return Promise.resolve();
      if (stage === 'downloading' || stage === 'ready' || stage === 'installing') {
        return Promise.resolve();
      }
      return occupy(async () => {
        update({ updateStage: 'checking', error: '' });
        if (handle) {
          const earlier = handle;
          handle = null;
          // A stale handle the shell cannot release says nothing about whether a new version exists.
          await closeQuietly(earlier);
        }
        try {
          const currentVersion = await adapter.version();
          const found = await adapter.check();
          handle = found;
          update({
            updateStage: found ? 'available' : 'latest',
            currentVersion,
            nextVersion: found?.version ?? '',
            notes: found?.body ?? '',
            received: 0,
            total: 0,
            dismissed: false,
          });
        } catch {
          update({ updateStage: 'error', error: CHECK_FAILED });
        }
      });
    },

    download() {
      const held = handle;
      if (inFlight || state.updateStage !== 'available' || !held) return Promise.resolve();
      return occupy(async () => {
        update({ updateStage: 'downloading', received: 0, total: 0, error: '' });
        try {
          await held.download((event) => {
            if (state.updateStage !== 'downloading') return;
            if (event.event === 'Started') {
              update({ total: event.data.contentLength ?? 0, received: 0 });
            } else if (event.event === 'Progress') {
              update({ received: state.received + event.data.chunkLength });
            }
          });
          update({ updateStage: 'ready' });
        } catch {
          handle = null;
          await closeQuietly(held);
          update({ updateStage: 'error', error: DOWNLOAD_FAILED });
        }
      });
    },

    install() {
      const held = handle;
      if (inFlight || state.updateStage !== 'ready' || !held) return Promise.resolve();
      return occupy(async () => {
        update({ updateStage: 'installing', error: '' });
        try {
          await held.install();
          await adapter.restart();
        } catch {
          handle = null;
          await closeQuietly(held);
          update({ updateStage: 'error', error: INSTALL_FAILED });
        }
      });
    },

    dismiss() {
      update({ dismissed: true });
    },
  };
}

export interface ProgressFigure {
  /** Whole percent, or null when the shell announced no size. */
  readonly percent: number | null;
  readonly text: string;
}

export function progressFigure({
  received,
  total,
}: Pick<UpdateState, 'received' | 'total'>): ProgressFigure {
  if (total !== 0) {
    const percent = Math.min(100, Math.floor((received / total) * 100));
    return { percent, text: `${percent}%` };
  }
  return { percent: null, text: `${(received / 1048576).toFixed(1)} MB` };
}

export const updateStore: UpdateStore = createUpdateStore(updaterAdapter);

/** Tests and previews hand in their own store; the app uses the one shared instance. */
export const UpdateStoreContext = createContext<UpdateStore>(updateStore);

export function useUpdateStore(): [UpdateStore, UpdateState] {
  const store = useContext(UpdateStoreContext);
  return [store, useSyncExternalStore(store.subscribe, store.getState)];
}
