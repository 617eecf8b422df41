import { QueryClientProvider, useMutation, useQuery } from '@tanstack/react-query';
import { renderHook } from '@testing-library/react';
import { createElement, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeServer, hang, json, type FakeHandler } from '../testing/fakeServer';
import { testUser } from '../testing/users';
import { createApiClient, memoryKeeper, type RefreshTokenKeeper } from './createApiClient';
import { createQueryClient } from './queryCache';
import { createSessionStore } from './session';

const CONNECTION_TEXT =
  '서버에 연결할 수 없습니다. 인터넷 연결을 확인하고 다시 시도해 주세요. 연결 주소: https://hq.tarnwick.test/hq-api';

function setup(
  handler: FakeHandler,
  keeper: RefreshTokenKeeper = memoryKeeper(),
  network: { online: boolean; lost?: () => void } = { online: true },
) {
  const server = fakeServer(handler);
  const queryClient = createQueryClient();
  const session = createSessionStore(queryClient);
  const api = createApiClient({
    apiBase: 'https://hq.tarnwick.test/hq-api',
    pageOrigin: 'tarnwick://localhost',
    session,
    keeper,
    fetch: server.fetch,
    isOnline: () => network.online,
    onOffline: (lost) => {
      network.lost = lost;
      return () => (network.lost = undefined);
    },
  });
  return { server, queryClient, session, api, keeper };
}

const UNKNOWN_TEXT =
  '서버의 응답을 받지 못해 요청이 처리되었는지 알 수 없습니다. 반영 여부를 확인한 뒤 다시 시도해 주세요. 연결 주소: https://hq.tarnwick.test/hq-api';

function keeperWith(token: string): RefreshTokenKeeper {
  const keeper = memoryKeeper();
  void keeper.save(token);
  return keeper;
}

/** Answers with the new pair only after every microtask queued so far has run. */
const afterPendingWork = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  vi.useRealTimers();
});

describe('request', () => {
  it('sends JSON with the current bearer token, caller headers laid over the defaults', async () => {
    const { server, session, api } = setup(() => json(200, { ok: true }));
    session.set(testUser(), 'tok-1');

    await api.request('/tasks/7', {
      method: 'PUT',
      body: '{"a":1}',
      headers: { 'X-Trace': 't', 'Content-Type': 'text/csv' },
    });
    await api.postJson('/tasks');
    await api.patchJson('/tasks/7', { title: '보고서' });

    const [put, post, patch] = server.calls;
    expect(put).toMatchObject({
      method: 'PUT',
      url: 'https://hq.tarnwick.test/hq-api/api/v1/tasks/7',
      body: '{"a":1}',
      headers: { authorization: 'Bearer tok-1', 'content-type': 'text/csv', 'x-trace': 't' },
    });
    expect(post).toMatchObject({ method: 'POST', body: '{}' });
    expect(post?.headers['content-type']).toBe('application/json');
    expect(patch).toMatchObject({ method: 'PATCH', body: '{"title":"보고서"}' });
  });

  it.each([
    [
      'a string detail as it stands',
      json(409, { detail: '이미 처리된 요청입니다.' }),
      '이미 처리된 요청입니다.',
    ],
    [
      'a list detail as the status text',
      json(422, { detail: [{ loc: ['body'], msg: 'x', type: 't' }] }),
      '요청 실패 (422)',
    ],
    [
      'a non-JSON failure as the status text',
      new Response('<h1>Bad gateway</h1>', { status: 502 }),
      '요청 실패 (502)',
    ],
    [
      'a JSON failure without detail as the status text',
      json(500, { error: 'boom' }),
      '요청 실패 (500)',
    ],
    ['a non-JSON success as a failure', new Response('OK', { status: 200 }), '요청 실패 (200)'],
  ])('shows %s', async (_, answer, text) => {
    const { api } = setup(() => answer);
    await expect(api.request('/tasks')).rejects.toThrow(text);
  });

  it('shows the connection text with the address when the network fails', async () => {
    const { api } = setup(() => Promise.reject(new TypeError('Failed to fetch')));
    await expect(api.request('/tasks')).rejects.toThrow(CONNECTION_TEXT);
  });

  it('gives up after 10 seconds with the connection text, and not before', async () => {
    vi.useFakeTimers();
    const { api } = setup((_, signal) => hang(signal));
    const outcome = api.request('/tasks').catch((error: unknown) => error);
    let settled = false;
    void outcome.then(() => (settled = true));

    await vi.advanceTimersByTimeAsync(9_999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toMatchObject({ message: CONNECTION_TEXT, status: null });
  });

  it('uses the page origin in the connection text when the API shares it', async () => {
    const server = fakeServer(() => Promise.reject(new TypeError('offline')));
    const queryClient = createQueryClient();
    const api = createApiClient({
      apiBase: '',
      pageOrigin: 'http://127.0.0.1:8080',
      session: createSessionStore(queryClient),
      keeper: memoryKeeper(),
      fetch: server.fetch,
    });
    await expect(api.request('/me')).rejects.toThrow('연결 주소: http://127.0.0.1:8080');
    expect(server.calls[0]?.url).toBe('/api/v1/me');
  });
});

describe('how a call without a usable answer fails', () => {
  const cut = () => Promise.reject(new TypeError('Failed to fetch'));
  it.each([
    ['a read whose connection fails', 'GET', cut, CONNECTION_TEXT, 'unreachable'],
    ['a write whose connection is cut', 'POST', cut, UNKNOWN_TEXT, 'unknown'],
    ['a change whose connection is cut', 'PATCH', cut, UNKNOWN_TEXT, 'unknown'],
    [
      'a refused write',
      'POST',
      () => json(409, { detail: '이미 있습니다.' }),
      '이미 있습니다.',
      'refused',
    ],
  ] as const)('%s: %s', async (_, method, answer, message, kind) => {
    const { api } = setup(answer);
    await expect(api.request('/tasks', { method })).rejects.toMatchObject({ message, kind });
  });

  it('says a write that timed out may have been stored', async () => {
    vi.useFakeTimers();
    const { api } = setup((_, signal) => hang(signal));
    const outcome = api.postJson('/tasks', { title: '보고서' }).catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await outcome).toMatchObject({ message: UNKNOWN_TEXT, kind: 'unknown', status: null });
  });

  it('sends nothing while the machine is offline, reads and writes alike, downloads too', async () => {
    const network = { online: false };
    const { server, api } = setup(() => json(200, {}), memoryKeeper(), network);
    for (const call of [
      () => api.request('/tasks'),
      () => api.postJson('/tasks', {}),
      () => api.downloadFile('/finance/export?start=a&end=b', 'x.csv'),
    ]) {
      await expect(call()).rejects.toMatchObject({ message: CONNECTION_TEXT, kind: 'unreachable' });
    }
    expect(server.calls).toHaveLength(0);
    network.online = true;
    await expect(api.request('/tasks')).resolves.toEqual({});
  });

  it.each([
    ['a read', 'GET', CONNECTION_TEXT, 'unreachable'],
    ['a write', 'POST', UNKNOWN_TEXT, 'unknown'],
  ] as const)(
    '%s already out when the network goes fails then, not at the time limit',
    async (_, method, message, kind) => {
      const network: { online: boolean; lost?: () => void } = { online: true };
      const { server, api } = setup((_, signal) => hang(signal), memoryKeeper(), network);
      const outcome = api.request('/tasks', { method }).catch((error: unknown) => error);
      await vi.waitFor(() => expect(server.calls).toHaveLength(1));
      network.online = false;
      network.lost?.();
      expect(await outcome).toMatchObject({ message, kind });
      expect(network.lost, 'still watching after the call ended').toBeUndefined();
    },
  );

  it("sends a write's request key, and no key header without one", async () => {
    const { server, api } = setup(() => json(200, {}));
    await api.postJson('/tasks', { title: 'a' }, 'key-1');
    await api.patchJson('/tasks/7', { title: 'b' }, 'key-1');
    await api.postJson('/tasks', { title: 'c' });
    expect(server.calls.map((call) => call.headers['idempotency-key'])).toEqual([
      'key-1',
      'key-1',
      undefined,
    ]);
  });
});

describe('renewing an expired access token', () => {
  it('lets five reads refused together share one refresh, then repeats each with the new token', async () => {
    const { server, session, api, keeper } = setup(async (call) => {
      if (call.path === '/auth/refresh') {
        await afterPendingWork();
        return json(200, { access_token: 'new', refresh_token: 'r2' });
      }
      return call.headers.authorization === 'Bearer new'
        ? json(200, { path: call.path })
        : json(401, { detail: '만료됨' });
    }, keeperWith('r1'));
    const user = testUser();
    session.set(user, 'old');

    const paths = ['/a', '/b', '/c', '/d', '/e'];
    const answers = await Promise.all(paths.map((path) => api.request(path)));

    expect(answers).toEqual(paths.map((path) => ({ path })));
    const refreshes = server.callsTo('POST', '/auth/refresh');
    expect(refreshes).toHaveLength(1);
    expect(JSON.parse(refreshes[0]?.body ?? '')).toEqual({ refresh_token: 'r1' });
    expect(refreshes[0]?.headers.authorization).toBeUndefined();
    const reads = server.calls.filter((call) => call.method === 'GET');
    expect(reads.map((call) => call.headers.authorization)).toEqual([
      ...paths.map(() => 'Bearer old'),
      ...paths.map(() => 'Bearer new'),
    ]);
    expect(await keeper.read()).toBe('r2');
    expect(session.getState()).toEqual({ user, access: 'new' });
  });

  it('starts a new refresh for a 401 after the last one settled, also after a network failure', async () => {
    let refreshes = 0;
    const { server, session, api } = setup((call) => {
      if (call.path === '/auth/refresh') {
        refreshes += 1;
        if (refreshes === 1) return Promise.reject(new TypeError('offline'));
        return json(200, { access_token: `a${refreshes}`, refresh_token: `r${refreshes}` });
      }
      return call.headers.authorization === 'Bearer a2' ? json(200, {}) : json(401, {});
    }, keeperWith('r0'));

    session.set(testUser(), 'old');
    await expect(api.request('/me')).rejects.toThrow('요청 실패 (401)');
    expect(session.getState().user).toBeNull();

    session.set(testUser(), 'old');
    await expect(api.request('/me')).resolves.toEqual({});
    expect(server.callsTo('POST', '/auth/refresh')).toHaveLength(2);
  });

  it('signs out without asking the server when no refresh token is kept', async () => {
    const { server, session, api } = setup(() => json(401, { detail: '로그인이 필요합니다.' }));
    session.set(testUser(), 'old');

    await expect(api.request('/tasks')).rejects.toThrow('로그인이 필요합니다.');

    expect(server.callsTo('POST', '/auth/refresh')).toHaveLength(0);
    expect(session.getState()).toEqual({ user: null, access: '' });
  });

  it('treats a failing keychain read as having no token', async () => {
    const keeper: RefreshTokenKeeper = {
      read: () => Promise.reject(new Error('No stored credential')),
      save: () => Promise.resolve(),
      clear: () => Promise.resolve(),
    };
    const { server, api } = setup(() => json(401, {}), keeper);
    await expect(api.refreshAccess()).resolves.toBe(false);
    expect(server.calls).toHaveLength(0);
  });

  it('keeps the kept token when the server refuses the refresh, and signs out', async () => {
    const { session, api, keeper } = setup(
      () => json(401, { detail: '세션이 만료되었습니다.' }),
      keeperWith('r1'),
    );
    session.set(testUser(), 'old');

    await expect(api.request('/tasks')).rejects.toThrow('세션이 만료되었습니다.');

    expect(await keeper.read()).toBe('r1');
    expect(session.getState().user).toBeNull();
  });

  it('reports a second 401 after a successful refresh without signing out', async () => {
    const { server, session, api } = setup(
      (call) =>
        call.path === '/auth/refresh'
          ? json(200, { access_token: 'new', refresh_token: 'r2' })
          : json(401, { detail: '권한이 회수되었습니다.' }),
      keeperWith('r1'),
    );
    const user = testUser();
    session.set(user, 'old');

    await expect(api.request('/tasks')).rejects.toThrow('권한이 회수되었습니다.');

    expect(server.callsTo('GET', '/tasks')).toHaveLength(2);
    expect(session.getState()).toEqual({ user, access: 'new' });
  });

  it('never refreshes for a 401 under /auth/, showing the server text', async () => {
    const { server, api } = setup(
      () => json(401, { detail: '이메일, 비밀번호 또는 인증 코드가 올바르지 않습니다.' }),
      keeperWith('r1'),
    );
    await expect(
      api.postJson('/auth/login', { email: 'a@b.kr', password: 'x', otp: '' }),
    ).rejects.toThrow('이메일, 비밀번호 또는 인증 코드가 올바르지 않습니다.');
    expect(server.calls.map((call) => call.path)).toEqual(['/auth/login']);
  });

  it.each([
    ['a non-JSON answer', new Response('ok', { status: 200 })],
    ['an answer without the pair', json(200, { access_token: 'only' })],
  ])('counts %s to a refresh as a failure', async (_, answer) => {
    const { api, keeper } = setup(() => answer, keeperWith('r1'));
    await expect(api.refreshAccess()).resolves.toBe(false);
    expect(await keeper.read()).toBe('r1');
  });
});

describe('signing out while a refresh is pending', () => {
  /** A refresh answer held back until the test lets it go; it ignores the caller giving up. */
  function gate() {
    let open: () => void = () => undefined;
    const opened = new Promise<void>((resolve) => (open = resolve));
    return { open, opened };
  }

  it.each([
    ['lands after the sign-out', false],
    ['never answers', true],
  ])('keeps nothing of the old session when the refresh %s', async (_, hangs) => {
    const held = gate();
    const { server, session, api, keeper } = setup(async (call, signal) => {
      if (call.path === '/auth/refresh') {
        if (hangs) return hang(signal);
        await held.opened;
        return json(200, { access_token: 'new', refresh_token: 'r2' });
      }
      if (call.path === '/auth/logout') return json(200, {});
      return call.headers.authorization === 'Bearer new'
        ? json(200, { items: [] })
        : json(401, { detail: '로그인이 만료되었습니다.' });
    }, keeperWith('r1'));
    session.set(testUser(), 'old');

    const read = api.request('/tasks').catch((error: unknown) => error);
    await vi.waitFor(() => expect(server.callsTo('POST', '/auth/refresh')).toHaveLength(1));
    const leaving = api.signOut();
    held.open();
    await leaving;

    expect(await read).toMatchObject({ message: '로그인이 만료되었습니다.', status: 401 });
    expect(await keeper.read()).toBe('');
    expect(session.getState()).toEqual({ user: null, access: '' });
    expect(server.callsTo('GET', '/tasks')).toHaveLength(1);
    expect(server.callsTo('POST', '/auth/refresh')).toHaveLength(1);
  });

  it('starts no refresh for a 401 that arrives while the sign-out runs', async () => {
    const held = gate();
    const { server, session, api, keeper } = setup(async (call) => {
      if (call.path === '/auth/logout') {
        await held.opened;
        return json(200, {});
      }
      return json(401, {});
    }, keeperWith('r1'));
    session.set(testUser(), 'old');

    const leaving = api.signOut();
    await vi.waitFor(() => expect(server.callsTo('POST', '/auth/logout')).toHaveLength(1));
    await expect(api.request('/tasks')).rejects.toThrow('요청 실패 (401)');
    held.open();
    await leaving;

    expect(server.callsTo('POST', '/auth/refresh')).toHaveLength(0);
    expect(server.callsTo('POST', '/auth/logout')[0]?.headers.authorization).toBe('Bearer old');
    expect(await keeper.read()).toBe('');
  });
});

describe('restoreSession', () => {
  it('lets a read made during the restore join its refresh instead of spending the token twice', async () => {
    const user = testUser({ id: 4 });
    let rotated = false;
    const { server, session, api, keeper } = setup(async (call) => {
      if (call.path === '/auth/refresh') {
        // The server rotates the token: a second use of r1 is refused.
        if (rotated || !call.body.includes('"r1"')) return json(401, {});
        rotated = true;
        await afterPendingWork();
        return json(200, { access_token: 'a1', refresh_token: 'r2' });
      }
      if (call.headers.authorization !== 'Bearer a1') return json(401, {});
      return call.path === '/me' ? json(200, user) : json(200, { items: [] });
    }, keeperWith('r1'));

    const restoring = api.restoreSession();
    const read = api.request('/tasks');

    await expect(read).resolves.toEqual({ items: [] });
    await restoring;
    expect(server.callsTo('POST', '/auth/refresh')).toHaveLength(1);
    expect(session.getState()).toEqual({ user, access: 'a1' });
    expect(await keeper.read()).toBe('r2');
  });

  it('runs once per page load and signs the kept user in', async () => {
    const user = testUser({ id: 9 });
    const { server, session, api } = setup(
      (call) =>
        call.path === '/auth/refresh'
          ? json(200, { access_token: 'a1', refresh_token: 'r2' })
          : json(200, user),
      keeperWith('r1'),
    );

    await Promise.all([api.restoreSession(), api.restoreSession()]);
    await api.restoreSession();

    expect(server.calls.map((call) => `${call.method} ${call.path}`)).toEqual([
      'POST /auth/refresh',
      'GET /me',
    ]);
    expect(server.calls[1]?.headers.authorization).toBe('Bearer a1');
    expect(session.getState()).toEqual({ user, access: 'a1' });
  });

  it.each([
    ['no kept token', '', () => json(200, {})],
    [
      'a failing /me',
      'r1',
      (call: { path: string }) =>
        call.path === '/auth/refresh'
          ? json(200, { access_token: 'a1', refresh_token: 'r2' })
          : json(500, {}),
    ],
  ])('stays signed out without failing on %s', async (_, token, handler) => {
    const { session, api } = setup(handler, keeperWith(token));
    await expect(api.restoreSession()).resolves.toBeUndefined();
    expect(session.getState().user).toBeNull();
  });
});

describe('signOut', () => {
  const failingKeeper = (): RefreshTokenKeeper => ({
    read: () => Promise.resolve('r1'),
    save: () => Promise.resolve(),
    clear: () => Promise.reject(new Error('Cannot delete credential')),
  });

  it.each([
    ['both steps succeed', 200, memoryKeeper, null],
    ['the logout call fails', 500, memoryKeeper, '요청 실패 (500)'],
    ['only deleting the token fails', 200, failingKeeper, 'Cannot delete credential'],
    ['both fail (the logout failure wins)', 503, failingKeeper, '요청 실패 (503)'],
  ])('cleans up everything when %s', async (_, status, makeKeeper, failure) => {
    const keeper = makeKeeper();
    await keeper.save('r1').catch(() => undefined);
    const { server, session, queryClient, api } = setup(() => json(status, {}), keeper);
    session.set(testUser(), 'tok');
    queryClient.setQueryData(['/tasks'], { items: [] });

    const outcome = api.signOut();
    if (failure) await expect(outcome).rejects.toThrow(failure);
    else await expect(outcome).resolves.toBeUndefined();

    expect(server.calls).toMatchObject([{ method: 'POST', path: '/auth/logout', body: '{}' }]);
    expect(session.getState()).toEqual({ user: null, access: '' });
    expect(queryClient.getQueryData(['/tasks'])).toBeUndefined();
    if (makeKeeper === memoryKeeper) expect(await keeper.read()).toBe('');
  });

  it('does not refresh when the logout call meets a 401', async () => {
    const { server, api } = setup(() => json(401, {}), keeperWith('r1'));
    await expect(api.signOut()).rejects.toThrow('요청 실패 (401)');
    expect(server.callsTo('POST', '/auth/refresh')).toHaveLength(0);
  });
});

describe('downloadFile', () => {
  function captureDownloads() {
    const saved: { name: string; href: string }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      saved.push({ name: this.download, href: this.href });
    });
    const create = vi.fn(() => 'blob:tarnwick/1');
    const revoke = vi.fn();
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke }));
    return { saved, create, revoke };
  }

  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each([
    ['separators become underscores', 'a/b\\c.csv', 'a_b_c.csv'],
    ['a 150-character name is cut to 100', '가'.repeat(150), '가'.repeat(100)],
    ['a plain name is kept', 'Tarnwick-HQ-finance.csv', 'Tarnwick-HQ-finance.csv'],
  ])('offers the file: %s', async (_, name, expected) => {
    const { saved, revoke } = captureDownloads();
    const { server, session, api } = setup((call) =>
      call.path === '/me' ? json(200, testUser()) : new Response('a,b\n1,2\n'),
    );
    session.set(testUser(), 'tok');

    await api.downloadFile('/finance/export?start=2026-01-01&end=2026-01-31', name);

    expect(saved).toEqual([{ name: expected, href: 'blob:tarnwick/1' }]);
    expect(revoke).toHaveBeenCalledWith('blob:tarnwick/1');
    expect(server.calls[1]).toMatchObject({
      method: 'GET',
      path: '/finance/export?start=2026-01-01&end=2026-01-31',
      headers: { authorization: 'Bearer tok' },
    });
    expect(Object.keys(server.calls[1]?.headers ?? {})).toEqual(['authorization']);
    expect(document.querySelector('a[download]')).toBeNull();
  });

  it('renews an expired token through /me before the download', async () => {
    captureDownloads();
    const { server, session, api } = setup((call) => {
      if (call.path === '/auth/refresh')
        return json(200, { access_token: 'new', refresh_token: 'r2' });
      if (call.headers.authorization !== 'Bearer new') return json(401, {});
      return call.path === '/me' ? json(200, testUser()) : new Response('MIME');
    }, keeperWith('r1'));
    session.set(testUser(), 'old');

    await api.downloadFile('/mail/3/mime', 'Tarnwick-HQ-message.eml');

    expect(server.calls.map((call) => call.path)).toEqual([
      '/me',
      '/auth/refresh',
      '/me',
      '/mail/3/mime',
    ]);
    expect(server.calls[3]?.headers.authorization).toBe('Bearer new');
  });

  it('shows the connection text when the body breaks off part-way', async () => {
    const { saved } = captureDownloads();
    const broken = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(new TextEncoder().encode('a,b\n1,'));
        controller.error(new TypeError('network error'));
      },
    });
    const { api } = setup((call) =>
      call.path === '/me' ? json(200, testUser()) : new Response(broken),
    );
    await expect(api.downloadFile('/finance/export?start=a&end=b', 'x.csv')).rejects.toMatchObject({
      message: CONNECTION_TEXT,
      status: null,
    });
    expect(saved).toEqual([]);
  });

  it('fails with the export text for any refused file', async () => {
    const { saved } = captureDownloads();
    const { api } = setup((call) =>
      call.path === '/me' ? json(200, testUser()) : json(403, { detail: '권한 없음' }),
    );
    await expect(api.downloadFile('/documents/4/download', '계약서.pdf')).rejects.toThrow(
      'CSV 내보내기 실패',
    );
    expect(saved).toEqual([]);
  });
});

describe('reads through the query cache', () => {
  function wrapperFor(client: ReturnType<typeof createQueryClient>) {
    return ({ children }: { children: ReactNode }) =>
      createElement(QueryClientProvider, { client }, children);
  }

  it('sends a refused read twice, one second apart, and a refused write once', async () => {
    vi.useFakeTimers();
    const { server, queryClient, api } = setup(() => json(403, { detail: '권한이 없습니다.' }));
    const wrapper = wrapperFor(queryClient);

    renderHook(() => useQuery(api.pathQuery('/finance?month=2026-01')), { wrapper });
    await vi.advanceTimersByTimeAsync(999);
    expect(server.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(0);
    const reads = server.callsTo('GET', '/finance?month=2026-01');
    expect(reads).toHaveLength(2);
    expect((reads[1]?.at ?? 0) - (reads[0]?.at ?? 0)).toBe(1000);
    expect(queryClient.getQueryState(['/finance?month=2026-01'])?.error?.message).toBe(
      '권한이 없습니다.',
    );

    const write = renderHook(
      () => useMutation({ mutationFn: (body: object) => api.postJson('/costs', body) }),
      { wrapper },
    );
    await write.result.current.mutateAsync({ amount: 1 }).catch(() => undefined);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(server.callsTo('POST', '/costs')).toHaveLength(1);
  });

  it('shares one entry between two readers of the same path and waits while disabled', async () => {
    const { server, queryClient, api } = setup(() => json(200, { items: [1] }));
    const wrapper = wrapperFor(queryClient);

    const off = renderHook(() => useQuery(api.pathQuery('/tasks', false)), { wrapper });
    await afterPendingWork();
    expect(off.result.current.fetchStatus).toBe('idle');
    expect(server.calls).toHaveLength(0);

    const first = renderHook(() => useQuery(api.pathQuery('/tasks')), { wrapper });
    const second = renderHook(() => useQuery(api.pathQuery('/tasks')), { wrapper });
    await vi.waitFor(() => expect(first.result.current.data).toEqual({ items: [1] }));
    expect(second.result.current.data).toEqual({ items: [1] });
    expect(server.calls).toHaveLength(1);
    expect(queryClient.getQueryData(['/tasks'])).toEqual({ items: [1] });
  });
});
