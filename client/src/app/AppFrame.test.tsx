import { QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import type { Permission } from '@tarnwick/contract/auth';
import { queryClient, saveRefreshToken, sessionStore } from '../core/api/client';
import { hang, json, type FakeHandler } from '../core/testing/fakeServer';
import { withModuleServer } from '../core/testing/moduleServer';
import { testUser } from '../core/testing/users';
import { AppFrame } from '../core/frame/AppFrame';
import { AppRoutes } from './AppRoutes';
import { themeStore } from '../core/frame/theme';

const { server, answer } = withModuleServer();

const HOME = '좋은 하루예요, Tarnwick.';

function renderFrame(path = '/', permissions: Permission[] | null = ['tasks']) {
  if (permissions) sessionStore.set(testUser({ permissions, roles: ['HR', 'FINANCE'] }), 'tok');
  const user = userEvent.setup();
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter initialEntries={[path]}>
        <AppFrame screens={AppRoutes} />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return user;
}

const settingsIn =
  (mode: string): FakeHandler =>
  (call) =>
    call.path === '/settings' ? json(200, { mode }) : json(200, { ok: true });

const menu = () => screen.getByRole('navigation', { name: '주 메뉴' });
const menuLabels = () =>
  within(menu())
    .getAllByRole('link')
    .map((link) => link.textContent);

describe('boot', () => {
  // First in the file: the start-up restore runs once per page load.
  it('shows only the loading block until the kept session is checked', async () => {
    let refuse: () => void = () => undefined;
    answer(
      () =>
        new Promise((resolve) => {
          refuse = () => resolve(json(401, { detail: '로그인 세션이 만료되었습니다.' }));
        }),
    );
    await saveRefreshToken('kept');
    renderFrame('/', null);
    expect(screen.getByRole('status')).toHaveTextContent('불러오는 중…');
    expect(screen.queryByRole('button', { name: '업무 공간 열기' })).toBeNull();
    await vi.waitFor(() => expect(server.calls).toHaveLength(1));
    await act(async () => refuse());
    expect(await screen.findByRole('button', { name: '업무 공간 열기' })).toBeInTheDocument();
    expect(server.calls.map((call) => call.path)).toEqual(['/auth/refresh']);
  });
});

describe('routes and menu', () => {
  it.each([
    ['"/finance" without finance:read', '/finance', ['tasks'], HOME],
    ['"/finance" with finance:read', '/finance', ['finance:read'], '숫자로 보는 비즈니스'],
    ['"/settings/email/signatures" without mail', '/settings/email/signatures', ['tasks'], HOME],
    [
      '"/settings/email/signatures" with mail',
      '/settings/email/signatures',
      ['mail'],
      '이메일 서명',
    ],
    ['an unknown path', '/nowhere', ['*'], HOME],
    ['"/settings" for anyone', '/settings', [], '안전하게 연결된 업무 공간'],
  ] as const)('opens %s as %s', async (_, path, permissions, heading) => {
    answer(settingsIn('development'));
    renderFrame(path, [...permissions]);
    expect(await screen.findByRole('heading', { level: 1, name: heading })).toBeInTheDocument();
  });

  it('filters the menu by permission, in the fixed order', async () => {
    answer(settingsIn('development'));
    renderFrame('/', ['finance:read', 'audit', 'docs:admin']);
    await screen.findByRole('heading', { level: 1 });
    expect(menuLabels()).toEqual(['통합 홈', '재무', '감사 기록', '설정']);
  });

  it('lists all ten entries for "*", marks the active one and sets the last two apart', async () => {
    answer(settingsIn('development'));
    const user = renderFrame('/settings/email/signatures', ['*']);
    await screen.findByRole('heading', { level: 1, name: '이메일 서명' });
    expect(menuLabels()).toEqual([
      '통합 홈',
      '운영 모니터링',
      '재무',
      '메일',
      '사내 채팅',
      '문서',
      '팀',
      '업무',
      '감사 기록',
      '설정',
    ]);
    const links = within(menu()).getAllByRole('link');
    // "/" is active only on exactly "/", the others also on deeper paths.
    expect(
      links.filter((link) => link.classList.contains('active')).map((link) => link.textContent),
    ).toEqual(['설정']);
    expect(links.map((link) => link.classList.contains('nav-gap'))).toEqual([
      ...Array<boolean>(8).fill(false),
      true,
      false,
    ]);
    await user.click(within(menu()).getByRole('link', { name: '재무' }));
    expect(within(menu()).getByRole('link', { name: '재무' })).toHaveClass('active');
    expect(within(menu()).getByRole('link', { name: '통합 홈' })).not.toHaveClass('active');
    expect(links[1]?.querySelector('.quenda-dot')).not.toBeNull();

    await user.click(screen.getByRole('button', { name: '사이드바 접기' }));
    expect(screen.getByRole('button', { name: '사이드바 펼치기' })).toBeInTheDocument();
    expect(menu().querySelector('.nav-label, .quenda-dot')).toBeNull();
    expect(within(menu()).getByRole('link', { name: '재무' })).toHaveAttribute('title', '재무');
  });
});

describe('top bar', () => {
  const badgeShown = () => screen.queryByText('DEMO · 개발 환경') !== null;

  it('shows the demo badge while the settings are still on their way', async () => {
    answer((call) => (call.path === '/settings' ? hang() : json(200, { ok: true })));
    renderFrame();
    await vi.waitFor(() => expect(server.calls.map((call) => call.path)).toContain('/settings'));
    expect(badgeShown()).toBe(true);
  });

  // The badge also shows before the settings arrive, so each row first waits for them to be read.
  it.each([
    ['development', true],
    ['staging', true],
    ['production', false],
  ] as const)('demo badge in %s: shown %s', async (mode, shown) => {
    answer(settingsIn(mode));
    renderFrame();
    await vi.waitFor(() => expect(queryClient.getQueryData(['/settings'])).toEqual({ mode }));
    await vi.waitFor(() => expect(badgeShown()).toBe(shown));
  });

  it('shows the demo badge again while a re-read of the settings fails', async () => {
    let failing = false;
    answer((call) =>
      failing && call.path === '/settings'
        ? json(503, { detail: '점검 중입니다.' })
        : settingsIn('production')(call),
    );
    renderFrame();
    await vi.waitFor(() => expect(queryClient.getQueryData(['/settings'])).toBeDefined());
    await vi.waitFor(() => expect(badgeShown()).toBe(false));
    failing = true;
    await queryClient.invalidateQueries({ queryKey: ['/settings'] });
    await vi.waitFor(() => expect(badgeShown()).toBe(true));
    failing = false;
    await queryClient.invalidateQueries({ queryKey: ['/settings'] });
    await vi.waitFor(() => expect(badgeShown()).toBe(false));
  });

  it('orders its tools: search, theme toggle, notification centre', async () => {
    answer(settingsIn('production'));
    renderFrame();
    await screen.findByRole('heading', { level: 1 });
    const tools = ['워크스페이스 검색', '색상 테마 변경', '알림 센터'];
    const order = screen
      .getAllByRole('button')
      .map((button) => button.getAttribute('aria-label') ?? button.textContent ?? '')
      .map((name) => tools.find((tool) => name.includes(tool)))
      .filter(Boolean);
    expect(order).toEqual(tools);
  });

  it('toggles the search palette with Ctrl+K and Meta+K and keeps the key from the page', async () => {
    answer(settingsIn('production'));
    const user = renderFrame();
    await screen.findByRole('heading', { level: 1 });
    for (const modifier of [{ ctrlKey: true }, { metaKey: true }]) {
      for (const key of ['k', 'K']) {
        const opened = !fireEvent.keyDown(window, { key, ...modifier });
        expect(opened).toBe(true);
        expect(screen.queryByRole('dialog', { name: '통합 검색' }) !== null).toBe(key === 'k');
      }
    }
    fireEvent.keyDown(window, { key: 'k' });
    expect(screen.queryByRole('dialog')).toBeNull();
    await user.click(screen.getByRole('button', { name: /워크스페이스 검색/ }));
    expect(screen.getByRole('dialog', { name: '통합 검색' })).toBeInTheDocument();
  });

  it('flips data-theme between dark and light', async () => {
    answer(settingsIn('production'));
    const user = renderFrame();
    await screen.findByRole('heading', { level: 1 });
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(document.querySelector('.app')).toHaveClass('dark');
    await user.click(screen.getByRole('button', { name: '색상 테마 변경' }));
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(document.querySelector('.app')).not.toHaveClass('dark');
    act(() => themeStore.setDark(true));
  });

  it('shows the profile, and signs out with every cached read gone before the sign-in screen', async () => {
    answer((call) =>
      call.path === '/auth/logout' ? json(500, { detail: '서버 오류' }) : json(200, { mode: 'x' }),
    );
    const user = renderFrame('/', ['tasks']);
    await screen.findByText('DEMO · 개발 환경');
    expect(screen.getByText('HR · FINANCE')).toBeInTheDocument();
    await vi.waitFor(() => expect(queryClient.getQueryData(['/settings'])).toEqual({ mode: 'x' }));

    let cachedWhenSignedOut = -1;
    const stop = sessionStore.subscribe(() => {
      if (!sessionStore.getState().user)
        cachedWhenSignedOut = queryClient.getQueryCache().getAll().length;
    });
    await user.click(screen.getByRole('button', { name: '로그아웃' }));
    await screen.findByRole('button', { name: '업무 공간 열기' });
    stop();
    expect(cachedWhenSignedOut).toBe(0);
    expect(screen.queryByText('서버 오류')).toBeNull();
    expect(server.callsTo('POST', '/auth/logout')).toHaveLength(1);
  });
});
