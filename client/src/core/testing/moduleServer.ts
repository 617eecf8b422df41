// Points the page's one API client (core/api/client) at a fake server, for tests of screens that
// use it directly, and puts its session and cache back afterwards.
import { cleanup } from '@testing-library/react';
import { afterEach, vi } from 'vitest';
import { queryClient, sessionStore } from '../api/client';
import { fakeServer, type FakeHandler } from './fakeServer';

export function withModuleServer() {
  let handler: FakeHandler = () => new Response('{}', { status: 404 });
  const server = fakeServer((request, signal) => handler(request, signal));
  vi.stubGlobal('fetch', server.fetch);
  afterEach(() => {
    // The page goes first: a page still shown when the cache is cleared reads again at once, and
    // that late request would be counted as the next test's.
    cleanup();
    server.calls.length = 0;
    sessionStore.set(null, '');
    queryClient.clear();
  });
  return {
    server,
    answer(next: FakeHandler) {
      handler = next;
    },
  };
}
