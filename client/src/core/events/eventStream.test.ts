import { describe, expect, it, vi } from 'vitest';
import { sessionStore } from '../api/client';
import { json } from '../testing/fakeServer';
import { withModuleServer } from '../testing/moduleServer';
import { testUser } from '../testing/users';
import { openEventStream, STREAM_REFUSED } from './eventStream';

const { server, answer } = withModuleServer();

describe('openEventStream', () => {
  it('posts "{}" with the bearer token, no caching and the caller\'s signal, and hands over each event', async () => {
    sessionStore.set(testUser(), 'access-1');
    let signal: AbortSignal | undefined;
    answer((_call, callSignal) => {
      signal = callSignal;
      return new Response('data: {"type":"message"}\n\n', { status: 200 });
    });
    const cancel = new AbortController();
    const events: unknown[] = [];
    const sent = vi.spyOn(globalThis, 'fetch');
    await openEventStream(cancel.signal, (event) => events.push(event));
    expect(sent.mock.calls[0]?.[1]).toMatchObject({ cache: 'no-store' });
    sent.mockRestore();
    expect(events).toEqual([{ type: 'message' }]);
    expect(server.calls).toMatchObject([
      {
        method: 'POST',
        path: '/events',
        body: '{}',
        headers: { authorization: 'Bearer access-1', 'content-type': 'application/json' },
      },
    ]);
    expect(signal).toBe(cancel.signal);
  });

  it.each([
    ['a 401', () => json(401, { detail: '로그인이 필요합니다.' })],
    ['a 503', () => json(503, { detail: '점검 중입니다.' })],
    ['an answer without a body', () => new Response(null, { status: 200 })],
  ])("refuses %s with its own text, not the server's", async (_name, reply) => {
    answer(reply);
    await expect(openEventStream(new AbortController().signal, () => undefined)).rejects.toThrow(
      STREAM_REFUSED,
    );
  });

  it.each([401, 503])(
    'releases the body of a refused %i answer, which would otherwise hold the connection',
    async (status) => {
      let cancelled = false;
      const body = new ReadableStream<Uint8Array>({
        pull: () => new Promise<void>(() => undefined),
        cancel: () => {
          cancelled = true;
        },
      });
      answer(() => new Response(body, { status }));
      await expect(openEventStream(new AbortController().signal, () => undefined)).rejects.toThrow(
        STREAM_REFUSED,
      );
      expect(cancelled).toBe(true);
    },
  );
});
