import { QueryClientProvider, useQuery } from '@tanstack/react-query';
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
  const api = createApiClient({
    apiBase: '',
    pageOrigin: 'http://127.0.0.1:8080',
    session: createSessionStore(queryClient),
    keeper: memoryKeeper(),
    fetch: server.fetch,
  });
  const wrapper = ({ children }: { children: ReactNode }) =>
    createElement(QueryClientProvider, { client: queryClient }, children);
  const read = (path: string, interval?: number) =>
    renderHook(() => useQuery(api.pathQuery(path, true, interval)), { wrapper });
  return { server, queryClient, read };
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
