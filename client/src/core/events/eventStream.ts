// The server's live event stream: one long POST answer read as events until it ends, fails or is
// cancelled. Reconnecting is the caller's business.
import { apiBase } from '../api/base';
import { sessionStore } from '../api/client';
import { ApiError } from '../api/errors';
import { readEventStream } from './frames';

export { FRAME_LIMIT, STREAM_LIMIT_EXCEEDED } from './frames';

export const STREAM_REFUSED = '실시간 연결을 확인하세요';

/**
 * Opens the live event stream with the session's current access token. There is no timeout and no
 * token refresh here: the stream lives as long as the server keeps it, and a caller that wants a
 * fresh token makes an ordinary request first.
 */
export async function openEventStream(
  cancelSignal: AbortSignal,
  onEvent: (event: unknown) => void,
): Promise<void> {
  const response = await globalThis.fetch(`${apiBase}/api/v1/events`, {
    method: 'POST',
    headers: {
      Authorization: `Bearer ${sessionStore.getState().access}`,
      'Content-Type': 'application/json',
    },
    body: '{}',
    cache: 'no-store',
    signal: cancelSignal,
  });
  if (!response.ok || !response.body) {
    await response.body?.cancel().catch(() => undefined);
    throw new ApiError(STREAM_REFUSED, response.status);
  }
  await readEventStream(response.body, cancelSignal, onEvent);
}
