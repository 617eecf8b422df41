// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { FRAME_LIMIT, readEventStream, STREAM_LIMIT_EXCEEDED } from './frames';

const encoder = new TextEncoder();

/**
 * A body that hands out the given chunks one read at a time, then ends (or fails with `failure`, or
 * waits for ever with `hold`). It records whether it was cancelled.
 */
function scripted(chunks: (string | Uint8Array)[], end: { failure?: Error; hold?: boolean } = {}) {
  const queue = chunks.map((chunk) => (typeof chunk === 'string' ? encoder.encode(chunk) : chunk));
  const state = { cancelled: false, reads: 0 };
  const body = new ReadableStream<Uint8Array>(
    {
      pull(controller) {
        state.reads += 1;
        const next = queue.shift();
        if (next) return controller.enqueue(next);
        if (end.failure) return controller.error(end.failure);
        if (end.hold) return new Promise<void>(() => undefined);
        controller.close();
      },
      cancel() {
        state.cancelled = true;
      },
    },
    { highWaterMark: 0 },
  );
  return { body, state };
}

async function read(chunks: (string | Uint8Array)[], end: { failure?: Error } = {}) {
  const events: unknown[] = [];
  const { body, state } = scripted(chunks, end);
  const outcome = await readEventStream(body, new AbortController().signal, (event) =>
    events.push(event),
  ).then(
    () => 'ended',
    (error: unknown) => error,
  );
  return { events, outcome, released: !body.locked, state };
}

/** Cuts bytes at the given offsets. */
function cut(bytes: Uint8Array, offsets: number[]): Uint8Array[] {
  const bounds = [0, ...offsets, bytes.length];
  return bounds.slice(1).map((end, index) => bytes.slice(bounds[index], end));
}

describe('readEventStream', () => {
  const text =
    'data: {"type":"message","body":"안녕하세요 👋"}\n\n: keep-alive\n\ndata: {"type":"ping"}\n\n';
  const expected = [{ type: 'message', body: '안녕하세요 👋' }, { type: 'ping' }];

  it('delivers the same events however the bytes are cut in two (inside "data: ", a Hangul syllable, an emoji, the separator)', async () => {
    const bytes = encoder.encode(text);
    for (let offset = 0; offset <= bytes.length; offset += 1) {
      const { events, outcome } = await read(cut(bytes, [offset]));
      expect([offset, outcome, events]).toEqual([offset, 'ended', expected]);
    }
  });

  it('delivers the same events from one byte per chunk', async () => {
    const bytes = encoder.encode(text);
    const { events } = await read(cut(bytes, Array.from(bytes.keys()).slice(1)));
    expect(events).toEqual(expected);
  });

  it.each([
    ['three frames in one chunk, in order', ['data: 1\n\ndata: 2\n\ndata: 3\n\n'], [1, 2, 3]],
    ['two data lines in one frame', ['data: {"a":1}\ndata: {"b":2}\n\n'], [{ a: 1 }, { b: 2 }]],
    [
      'comments, event and id fields and "data:" without its space ignored',
      [': hello\nevent: message\nid: 7\ndata:{"x":1}\ndata:  2\n\n'],
      [2],
    ],
    ['a separator split over two chunks', ['data: 1\n', '\ndata: 2\n', '\n'], [1, 2]],
    ['a third line feed starts the next frame', ['data: 1\n\n\ndata: 2\n\n'], [1, 2]],
    ['an unfinished frame at the end dropped', ['data: 1\n\ndata: 2\n'], [1]],
    ['nothing at all', [], []],
  ])('%s', async (_name, chunks, events) => {
    const result = await read(chunks);
    expect(result).toMatchObject({ events, outcome: 'ended', released: true });
  });

  it('never cuts frames separated by CRLF pairs, and fails once the text passes the limit', async () => {
    const frame = 'data: {"type":"message"}\r\n\r\n';
    const count = Math.ceil(FRAME_LIMIT / frame.length) + 1;
    const { events, outcome, released, state } = await read(
      Array.from({ length: count }, () => frame),
    );
    expect(events).toEqual([]);
    expect(outcome).toEqual(new Error('실시간 응답 제한 초과'));
    expect(released).toBe(true);
    expect(state.cancelled).toBe(true);
  });

  it('counts the limit in UTF-16 code units of the unfinished frame only', async () => {
    const finished = `data: ${JSON.stringify('가'.repeat(FRAME_LIMIT))}\n\n`;
    const atLimit = 'x'.repeat(FRAME_LIMIT - 1);
    // Exactly at the limit (three bytes a character, one a code unit) passes; one more fails.
    const kept = await read([finished, '가', atLimit]);
    expect(kept.outcome).toBe('ended');
    expect(kept.events).toHaveLength(1);
    const over = await read([finished, '가', atLimit, 'y']);
    expect(over.outcome).toEqual(new Error(STREAM_LIMIT_EXCEEDED));
    expect(over.events).toHaveLength(1);
  });

  it('fails on a data line that is not JSON, after the events before it', async () => {
    const { events, outcome, released } = await read(['data: 1\n\ndata: {nope\n\ndata: 3\n\n']);
    expect(events).toEqual([1]);
    expect(outcome).toBeInstanceOf(SyntaxError);
    expect(released).toBe(true);
  });

  it('fails with the network error when the body breaks; the events before it stay delivered', async () => {
    const broken = new TypeError('network error');
    const { events, outcome, released } = await read(['data: 1\n\ndata: 2\n\ndata: 3'], {
      failure: broken,
    });
    expect(events).toEqual([1, 2]);
    expect(outcome).toBe(broken);
    expect(released).toBe(true);
  });

  it('ends at once when cancelled while waiting for a chunk, and releases the reader', async () => {
    const { body, state } = scripted(['data: 1\n\n'], { hold: true });
    const events: unknown[] = [];
    const cancel = new AbortController();
    const reading = readEventStream(body, cancel.signal, (event) => {
      events.push(event);
      // The stream now waits for a chunk that never comes.
      setTimeout(() => cancel.abort(), 0);
    });
    await expect(reading).resolves.toBeUndefined();
    expect(events).toEqual([1]);
    expect(state.cancelled).toBe(true);
    expect(body.locked).toBe(false);
  });

  it('releases the reader when the callback throws', async () => {
    const { body } = scripted(['data: 1\n\n']);
    const failure = new Error('callback');
    await expect(
      readEventStream(body, new AbortController().signal, () => {
        throw failure;
      }),
    ).rejects.toBe(failure);
    expect(body.locked).toBe(false);
  });
});
