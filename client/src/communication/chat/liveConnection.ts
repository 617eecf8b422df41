// The chat page's hold on the server's event stream: read "/me" (which renews an expired access
// token), open the stream, and when it ends try again after a wait that doubles up to 30 s and
// starts over at 1 s once a connection has delivered an event.

export type ConnectionStatus = 'waiting' | 'live' | 'reconnecting';

export const CONNECTION_LABELS: Record<ConnectionStatus, string> = {
  waiting: '연결 대기',
  live: '실시간 연결',
  reconnecting: '재연결 중 · REST 이력 동기화',
};

export const FIRST_RETRY_MS = 1000;
export const LONGEST_RETRY_MS = 30_000;

export interface LiveConnectionDeps {
  /** GET "/me" through the API client. */
  checkSession: () => Promise<unknown>;
  openStream: (cancel: AbortSignal, onEvent: (event: unknown) => void) => Promise<void>;
  onStatus: (status: Exclude<ConnectionStatus, 'waiting'>) => void;
  /** A "message" event: the open conversation has news. */
  onMessage: () => void;
}

const isMessageEvent = (event: unknown) =>
  typeof event === 'object' && event !== null && (event as { type?: unknown }).type === 'message';

/** Starts the loop at once; the answer stops it (no further attempt, the stream in progress aborted). */
export function startLiveConnection(deps: LiveConnectionDeps): () => void {
  let stopped = false;
  let retryMs = FIRST_RETRY_MS;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let attempt: AbortController | null = null;

  const onEvent = (event: unknown) => {
    if (stopped) return;
    deps.onStatus('live');
    retryMs = FIRST_RETRY_MS;
    if (isMessageEvent(event)) deps.onMessage();
  };

  const connect = async () => {
    timer = undefined;
    const cancel = new AbortController();
    attempt = cancel;
    try {
      await deps.checkSession();
      if (!stopped) await deps.openStream(cancel.signal, onEvent);
    } catch {
      // Not shown: the badge tells the user, and the periodic re-read keeps the conversation current.
    }
    if (stopped) return;
    deps.onStatus('reconnecting');
    timer = setTimeout(() => void connect(), retryMs);
    retryMs = Math.min(retryMs * 2, LONGEST_RETRY_MS);
  };

  void connect();
  return () => {
    stopped = true;
    if (timer !== undefined) clearTimeout(timer);
    attempt?.abort();
  };
}
