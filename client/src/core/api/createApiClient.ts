import { queryOptions } from '@tanstack/react-query';
import type { CurrentUser, TokenPair } from '@tarnwick/contract/auth';
import {
  ApiError,
  connectionText,
  DOWNLOAD_FAILED,
  failureText,
  outcomeUnknownText,
  statusText,
} from './errors';
import { offerDownload } from './download';
import type { SessionStore } from './session';

export type HttpMethod = 'GET' | 'POST' | 'PATCH' | 'PUT' | 'DELETE';

export interface RequestOptions {
  method?: HttpMethod;
  /** JSON text. */
  body?: string;
  /** Laid over the defaults (Content-Type and Authorization). */
  headers?: Record<string, string>;
  /**
   * The opening's key for a write that creates: sent as `Idempotency-Key`, so that a server which
   * knows it answers a repeat (the person's retry, or the browser's own resend of a cut connection)
   * with the first answer instead of storing the thing twice. A server that does not know it ignores it.
   */
  requestKey?: string;
}

export const REQUEST_KEY_HEADER = 'Idempotency-Key';

/** Where the long-lived refresh token is kept: the keychain in the shell, a module string in a browser. */
export interface RefreshTokenKeeper {
  /** Rejects when nothing is kept (the keychain says "No stored credential"). */
  read(): Promise<string>;
  save(token: string): Promise<void>;
  clear(): Promise<void>;
}

export interface ApiClientOptions {
  /** "" for the page's own origin. */
  apiBase: string;
  /** The page's origin, named in the connection text when apiBase is empty. */
  pageOrigin: string;
  /** Also owns the query cache it clears on a change of user. */
  session: SessionStore;
  keeper: RefreshTokenKeeper;
  /** Looked up per call so tests can stand in for the network. */
  fetch: typeof fetch;
  /** Whether the machine reports a network; by default the browser's own flag. */
  isOnline?: () => boolean;
  /** Calls `lost` when the machine reports losing its network; gives back the way to stop. */
  onOffline?: (lost: () => void) => () => void;
}

const browserOnline = () => typeof navigator === 'undefined' || navigator.onLine !== false;

function browserOffline(lost: () => void): () => void {
  if (typeof window === 'undefined') return () => undefined;
  window.addEventListener('offline', lost);
  return () => window.removeEventListener('offline', lost);
}

const TIMEOUT_MS = 10_000;

interface Answer {
  status: number;
  body: string;
}

export function memoryKeeper(): RefreshTokenKeeper {
  let kept = '';
  return {
    read: () => Promise.resolve(kept),
    save: (token) => {
      kept = token;
      return Promise.resolve();
    },
    clear: () => {
      kept = '';
      return Promise.resolve();
    },
  };
}

function isTokenPair(value: unknown): value is TokenPair {
  if (typeof value !== 'object' || value === null) return false;
  const pair = value as Record<string, unknown>;
  return typeof pair.access_token === 'string' && typeof pair.refresh_token === 'string';
}

export function createApiClient(options: ApiClientOptions) {
  const { apiBase, session, keeper } = options;
  const address = apiBase || options.pageOrigin;
  const isOnline = options.isOnline ?? browserOnline;
  const onOffline = options.onOffline ?? browserOffline;
  let pendingRefresh: Promise<boolean> | null = null;
  let cancelRefresh: AbortController | null = null;
  let restoring: Promise<void> | null = null;
  // Moves on when a sign-out begins. Work of the old session that lands later (a refresh, a request
  // waiting on it) compares the number it started with and leaves no trace: no token kept, no access
  // token set, nothing repeated.
  let sessionEra = 0;
  let signingOut = false;

  // The whole exchange, body included, must finish within the limit: a server that sends headers and
  // then stalls is as unreachable to the user as one that never answers.
  // Offline, nothing is sent at all: the failure is said at once, and nothing waits to go out later.
  // A call already out when the network goes ends then too: its answer may never be let through,
  // and the screen would otherwise keep old figures until the time limit.
  // Once a write has left, a missing answer does not mean it was not stored: its outcome is unknown.
  async function send(url: string, init: RequestInit, cancel?: AbortSignal): Promise<Answer> {
    if (!isOnline()) throw new ApiError(connectionText(address), null, 'unreachable');
    const writes = (init.method ?? 'GET') !== 'GET';
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), TIMEOUT_MS);
    const stopWatching = onOffline(() => abort.abort());
    cancel?.addEventListener('abort', () => abort.abort());
    try {
      const response = await options.fetch(url, {
        ...init,
        signal: abort.signal,
        cache: 'no-store',
      });
      return { status: response.status, body: await response.text() };
    } catch {
      if (writes) throw new ApiError(outcomeUnknownText(address), null, 'unknown');
      throw new ApiError(connectionText(address), null, 'unreachable');
    } finally {
      clearTimeout(timer);
      stopWatching();
    }
  }

  async function saveRefreshToken(token: string): Promise<void> {
    await keeper.save(token);
  }

  async function refreshAccess(cancel?: AbortSignal): Promise<boolean> {
    if (signingOut) return false;
    const era = sessionEra;
    const current = () => era === sessionEra;
    try {
      const token = await keeper.read();
      if (!token || !current()) return false;
      const answer = await send(
        `${apiBase}/api/v1/auth/refresh`,
        {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ refresh_token: token }),
        },
        cancel,
      );
      if (answer.status < 200 || answer.status > 299 || !current()) return false;
      const pair: unknown = JSON.parse(answer.body);
      if (!isTokenPair(pair)) return false;
      await keeper.save(pair.refresh_token);
      // A sign-out that began during the save clears the keychain after it (it waits for this refresh).
      if (!current()) return false;
      session.setAccess(pair.access_token);
      return true;
    } catch {
      // Any failure on the way means "no session to renew": the caller signs the user out.
      return false;
    }
  }

  // Every 401 that meets a pending refresh joins it; the slot empties when it settles, so a 401 that
  // arrives later starts a fresh one (refreshAccess never rejects, so it always settles).
  function sharedRefresh(): Promise<boolean> {
    if (!pendingRefresh) {
      const cancel = new AbortController();
      const refresh = refreshAccess(cancel.signal);
      pendingRefresh = refresh;
      cancelRefresh = cancel;
      void refresh.finally(() => {
        if (pendingRefresh !== refresh) return;
        pendingRefresh = null;
        cancelRefresh = null;
      });
    }
    return pendingRefresh;
  }

  async function request<T = unknown>(
    path: string,
    requestOptions: RequestOptions = {},
    allowRefresh = true,
  ): Promise<T> {
    const era = sessionEra;
    const answer = await send(`${apiBase}/api/v1${path}`, {
      method: requestOptions.method ?? 'GET',
      body: requestOptions.body,
      headers: {
        'Content-Type': 'application/json',
        Authorization: `Bearer ${session.getState().access}`,
        ...(requestOptions.requestKey ? { [REQUEST_KEY_HEADER]: requestOptions.requestKey } : {}),
        ...requestOptions.headers,
      },
    });
    // Under "/auth/" a 401 means wrong credentials, not an expired token.
    // A 401 that meets a sign-out (begun before or during the refresh) renews nothing and leaves the
    // session to the sign-out.
    const live = () => era === sessionEra && !signingOut;
    if (answer.status === 401 && allowRefresh && !path.startsWith('/auth/') && live()) {
      const renewed = await sharedRefresh();
      if (live()) {
        if (renewed) return request<T>(path, requestOptions, false);
        session.set(null, '');
      }
    }
    if (answer.status < 200 || answer.status > 299) {
      throw new ApiError(failureText(answer.status, answer.body), answer.status);
    }
    if (answer.status === 204 && answer.body === '') return null as T;
    try {
      return JSON.parse(answer.body) as T;
    } catch {
      throw new ApiError(statusText(answer.status), answer.status);
    }
  }

  function postJson<T = unknown>(
    path: string,
    body: unknown = {},
    requestKey?: string,
  ): Promise<T> {
    return request<T>(path, { method: 'POST', body: JSON.stringify(body), requestKey });
  }

  function patchJson<T = unknown>(path: string, body: unknown, requestKey?: string): Promise<T> {
    return request<T>(path, { method: 'PATCH', body: JSON.stringify(body), requestKey });
  }

  function restoreSession(): Promise<void> {
    restoring ??= (async () => {
      // The shared refresh: a read made during boot joins it instead of spending the same token twice.
      if (!(await sharedRefresh())) return;
      try {
        const user = await request<CurrentUser>('/me');
        session.set(user, session.getState().access);
      } catch {
        // Without "/me" there is no user to show: stay signed out, the sign-in screen follows.
      }
    })();
    return restoring;
  }

  async function signOut(): Promise<void> {
    sessionEra += 1;
    signingOut = true;
    let failure: unknown = null;
    try {
      // A refresh in flight may be writing its new token; the keychain is cleared only after it.
      cancelRefresh?.abort();
      await pendingRefresh;
      try {
        await postJson('/auth/logout');
      } catch (error) {
        failure = error;
      }
      try {
        await keeper.clear();
      } catch (error) {
        failure ??= error;
      }
      session.set(null, '');
    } finally {
      signingOut = false;
    }
    if (failure !== null) throw failure;
  }

  async function downloadFile(path: string, fileName: string): Promise<void> {
    // Renews an expired access token through the ordinary 401 path before the raw GET below.
    await request('/me');
    let response: Response;
    if (!isOnline()) throw new ApiError(connectionText(address), null, 'unreachable');
    try {
      response = await options.fetch(`${apiBase}/api/v1${path}`, {
        headers: { Authorization: `Bearer ${session.getState().access}` },
        cache: 'no-store',
      });
    } catch {
      throw new ApiError(connectionText(address), null);
    }
    if (!response.ok) throw new ApiError(DOWNLOAD_FAILED, response.status);
    let data: Blob;
    try {
      data = await response.blob();
    } catch {
      // The connection broke while the body was arriving: the same text as a call that never got through.
      throw new ApiError(connectionText(address), null);
    }
    offerDownload(data, fileName);
  }

  /** Query options for a read whose cache key is the path itself, query string included. */
  function pathQuery<T = unknown>(path: string, enabled = true, refetchInterval?: number) {
    return queryOptions({
      queryKey: [path],
      queryFn: () => request<T>(path),
      enabled,
      refetchInterval,
    });
  }

  return {
    request,
    postJson,
    patchJson,
    pathQuery,
    saveRefreshToken,
    refreshAccess: () => refreshAccess(),
    restoreSession,
    signOut,
    downloadFile,
  };
}

export type ApiClient = ReturnType<typeof createApiClient>;
