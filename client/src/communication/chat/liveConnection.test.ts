import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startLiveConnection, type LiveConnectionDeps } from './liveConnection';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

/**
 * A loop whose every stream fails at once unless the script for that attempt says otherwise;
 * `starts` holds the fake clock's time at each attempt.
 */
function loop(script: ((onEvent: (event: unknown) => void) => Promise<void>)[] = []) {
  const starts: number[] = [];
  const statuses: string[] = [];
  const deps: LiveConnectionDeps = {
    checkSession: () => Promise.resolve(),
    openStream: (_signal, onEvent) => {
      starts.push(Date.now());
      const step = script[starts.length - 1];
      return step ? step(onEvent) : Promise.reject(new Error('refused'));
    },
    onStatus: (status) => statuses.push(status),
    onMessage: vi.fn(),
  };
  const stop = startLiveConnection(deps);
  const waits = () => starts.slice(1).map((at, index) => (at - (starts[index] ?? 0)) / 1000);
  return { starts, statuses, waits, stop, deps };
}

describe('the live connection loop', () => {
  it('waits 1, 2, 4, 8, 16, then 30 s between failed attempts', async () => {
    const { waits, statuses, stop } = loop();
    await vi.advanceTimersByTimeAsync(200_000);
    expect(waits().slice(0, 8)).toEqual([1, 2, 4, 8, 16, 30, 30, 30]);
    expect(new Set(statuses)).toEqual(new Set(['reconnecting']));
    stop();
  });

  it('starts again at 1 s after a connection that delivered an event', async () => {
    const event = (type: string) => (onEvent: (event: unknown) => void) => {
      onEvent({ type });
      return Promise.reject(new Error('dropped'));
    };
    const fail = () => Promise.reject(new Error('refused'));
    // Fail, fail, fail (waits 1, 2, 4), then an event and a drop, then failures again.
    const { waits, statuses, deps, stop } = loop([fail, fail, fail, event('ping'), fail, fail]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(waits().slice(0, 6)).toEqual([1, 2, 4, 1, 2, 4]);
    expect(statuses.slice(0, 5)).toEqual([
      'reconnecting',
      'reconnecting',
      'reconnecting',
      'live',
      'reconnecting',
    ]);
    // Only a "message" event reads the conversation again.
    expect(deps.onMessage).not.toHaveBeenCalled();
    stop();
  });

  it('reads "/me" before every attempt, and counts its failure as a failed attempt', async () => {
    const order: string[] = [];
    let refusals = 1;
    const stop = startLiveConnection({
      checkSession: () => {
        order.push('me');
        return refusals-- > 0 ? Promise.reject(new Error('401')) : Promise.resolve();
      },
      openStream: (_signal, onEvent) => {
        order.push('stream');
        onEvent({ type: 'message' });
        return new Promise(() => undefined);
      },
      onStatus: (status) => order.push(status),
      onMessage: () => order.push('re-read'),
    });
    await vi.advanceTimersByTimeAsync(1000);
    expect(order).toEqual(['me', 'reconnecting', 'me', 'stream', 'live', 're-read']);
    stop();
  });

  it('stops for good: the stream in progress is aborted and no retry follows', async () => {
    let signal: AbortSignal | undefined;
    const streams: number[] = [];
    const stop = startLiveConnection({
      checkSession: () => Promise.resolve(),
      openStream: (cancel) => {
        signal = cancel;
        streams.push(Date.now());
        return new Promise((_, reject) =>
          cancel.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
        );
      },
      onStatus: vi.fn(),
      onMessage: vi.fn(),
    });
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(signal?.aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(streams).toHaveLength(1);
  });
});
