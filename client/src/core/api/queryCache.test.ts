import { QueryClientProvider, useMutation, useQuery } from '@tanstack/react-query';
import { act, renderHook } from '@testing-library/react';
import { createElement, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeServer, json } from '../testing/fakeServer';
import { createApiClient, memoryKeeper } from './createApiClient';
import { createQueryClient } from './queryCache';
import { createSessionStore } from './session';

function setVisibility(state: DocumentVisibilityState) {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  // Browsers dispatch it on the document, bubbling to the window where the cache listens.
  document.dispatchEvent(new Event('visibilitychange', { bubbles: true }));
}

function setup() {
  const server = fakeServer(() => json(200, { items: [] }));
  const queryClient = createQueryClient();
  const network = { online: true };
  const api = createApiClient({
    apiBase: '',
    pageOrigin: 'http://127.0.0.1:8080',
    session: createSessionStore(queryClient),
    keeper: memoryKeeper(),
    fetch: server.fetch,
    isOnline: () => network.online,
  });
  const wrapper = ({ children }: { children: ReactNode }) =>
    createElement(QueryClientProvider, { client: queryClient }, children);
  const read = (path: string, interval?: number) =>
    renderHook(() => useQuery(api.pathQuery(path, true, interval)), { wrapper });
  const write = () =>
    renderHook(
      () => useMutation({ mutationFn: () => api.postJson('/tasks', { title: '보고서' }) }),
      {
        wrapper,
      },
    );
  /** The machine's network as the browser reports it: the flag and the event together. */
  const goOnline = (online: boolean) =>
    act(() => {
      network.online = online;
      window.dispatchEvent(new Event(online ? 'online' : 'offline'));
    });
  return { server, queryClient, read, write, goOnline };
}

describe('query cache defaults', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  afterEach(() => {
    act(() => setVisibility('visible'));
    vi.useRealTimers();
  });

  it('repeats an interval read only while the page is visible', async () => {
    const { server, read } = setup();
    read('/notifications', 15_000);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(server.calls).toHaveLength(2);

    act(() => setVisibility('hidden'));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(server.calls).toHaveLength(2);

    act(() => setVisibility('visible'));
    await vi.advanceTimersByTimeAsync(15_000);
    expect(server.calls.length).toBeGreaterThan(2);
  });

  it('reads again when the network returns, not when the window regains focus', async () => {
    const { server, read } = setup();
    read('/tasks');
    await vi.advanceTimersByTimeAsync(0);
    expect(server.calls).toHaveLength(1);

    act(() => {
      setVisibility('hidden');
      setVisibility('visible');
      window.dispatchEvent(new Event('focus'));
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(server.calls).toHaveLength(1);

    act(() => {
      window.dispatchEvent(new Event('offline'));
      window.dispatchEvent(new Event('online'));
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(server.calls).toHaveLength(2);
  });

  it('drops an entry 60 seconds after the last screen using it goes away', async () => {
    const { queryClient, read } = setup();
    const screen = read('/home');
    await vi.advanceTimersByTimeAsync(0);
    screen.unmount();

    await vi.advanceTimersByTimeAsync(59_999);
    expect(queryClient.getQueryData(['/home'])).toEqual({ items: [] });
    await vi.advanceTimersByTimeAsync(1);
    expect(queryClient.getQueryData(['/home'])).toBeUndefined();
  });
});

describe('offline', () => {
  const CONNECTION =
    '서버에 연결할 수 없습니다. 인터넷 연결을 확인하고 다시 시도해 주세요. 연결 주소: http://127.0.0.1:8080';

  beforeEach(() => {
    vi.useFakeTimers();
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it('fails reads and writes at once with the connection text, and sends no write when the network returns', async () => {
    const { server, read, write, goOnline } = setup();
    // Mounted first: the cache hears of the network from the moment a screen uses it.
    const save = write();
    goOnline(false);
    const tasks = read('/tasks');

    act(() => save.result.current.mutate());
    await vi.advanceTimersByTimeAsync(0);
    expect(save.result.current.isPaused).toBe(false);
    expect(save.result.current.error?.message).toBe(CONNECTION);
    // The read's one retry, a second later, fails the same way: it is not paused either.
    await vi.advanceTimersByTimeAsync(1_500);
    expect(tasks.result.current.error?.message).toBe(CONNECTION);
    expect(server.calls).toHaveLength(0);

    goOnline(true);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(server.calls.map((call) => `${call.method} ${call.path}`)).toEqual(['GET /tasks']);
    expect(tasks.result.current.data).toEqual({ items: [] });
  });
});
