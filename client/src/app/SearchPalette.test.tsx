import { QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import type { Permission } from '@tarnwick/contract/auth';
import { queryClient, sessionStore } from '../core/api/client';
import { json } from '../core/testing/fakeServer';
import { withModuleServer } from '../core/testing/moduleServer';
import { testUser } from '../core/testing/users';
import { AppFrame } from '../core/frame/AppFrame';
import { AppRoutes } from './AppRoutes';

const { server, answer } = withModuleServer();

const palette = () => screen.queryByRole('dialog', { name: '통합 검색' });
const pressCtrlK = () => fireEvent.keyDown(window, { key: 'k', ctrlKey: true });

describe('the search palette across users', () => {
  it('is closed whenever the signed-in user changes', async () => {
    answer(() => json(200, { mode: 'production' }));
    render(
      <QueryClientProvider client={queryClient}>
        <MemoryRouter>
          <AppFrame screens={AppRoutes} />
        </MemoryRouter>
      </QueryClientProvider>,
    );
    await screen.findByRole('button', { name: '업무 공간 열기' });

    // Pressed on the sign-in screen, where there is no palette to show.
    pressCtrlK();
    act(() => sessionStore.set(testUser({ id: 1 }), 'a1'));
    await screen.findByRole('navigation', { name: '주 메뉴' });
    expect(palette()).toBeNull();

    // Left open when a failed refresh ends the session.
    pressCtrlK();
    expect(palette()).not.toBeNull();
    act(() => sessionStore.set(null, ''));
    await screen.findByRole('button', { name: '업무 공간 열기' });
    act(() => sessionStore.set(testUser({ id: 1 }), 'a2'));
    await screen.findByRole('navigation', { name: '주 메뉴' });
    expect(palette()).toBeNull();

    // Another user signing in over the current one.
    pressCtrlK();
    expect(palette()).not.toBeNull();
    act(() => sessionStore.set(testUser({ id: 2, name: '박도윤' }), 'b1'));
    expect(palette()).toBeNull();
  });
});

describe('searching', () => {
  const renderSignedIn = (permissions: Permission[]) => {
    sessionStore.set(testUser({ id: 1, permissions }), 'a1');
    const user = userEvent.setup();
    render(
      <QueryClientProvider client={queryClient}>
        <MemoryRouter>
          <AppFrame screens={AppRoutes} />
        </MemoryRouter>
      </QueryClientProvider>,
    );
    return user;
  };
  const searches = () => server.calls.filter((call) => call.path.startsWith('/search'));

  it('searches the server from two characters on, each text once, and opens a result by type', async () => {
    answer((call) =>
      call.path.startsWith('/search')
        ? json(200, {
            items: [
              { type: '업무', id: '2', label: '12월 급여 대장 검토' },
              { type: '대화', id: 'c9', label: '급여일 공지' },
            ],
          })
        : json(200, { items: [] }),
    );
    const user = renderSignedIn(['tasks', 'finance:read']);
    await user.click(await screen.findByRole('button', { name: /워크스페이스 검색/ }));
    const field = await screen.findByLabelText('메뉴·업무·메일·대화 검색');
    expect(field).toHaveFocus();
    expect(field).toHaveAttribute('placeholder', '무엇을 찾으시나요?');

    await user.type(field, '재');
    expect(
      within(palette() as HTMLElement).getByRole('button', { name: '재무 메뉴로 이동' }),
    ).toBeVisible();
    expect(searches()).toEqual([]);

    await user.type(field, '무');
    await vi.waitFor(() => expect(searches()).toHaveLength(1));
    expect(searches()[0]?.path).toBe(`/search?q=${encodeURIComponent('재무')}`);

    await user.clear(field);
    await user.type(field, '급여');
    const task = await screen.findByRole('button', { name: '업무 12월 급여 대장 검토' });
    // Going back to a text already searched shows its answer from the cache at once.
    expect(searches().map((call) => decodeURIComponent(call.path))).toEqual([
      '/search?q=재무',
      '/search?q=급여',
    ]);
    await user.click(task);
    expect(palette()).toBeNull();
    await vi.waitFor(() =>
      expect(screen.getByRole('link', { name: '업무' })).toHaveClass('active'),
    );

    // The text survives closing; an unknown type opens the chat.
    pressCtrlK();
    expect(await screen.findByLabelText('메뉴·업무·메일·대화 검색')).toHaveValue('급여');
    await user.click(await screen.findByRole('button', { name: '대화 급여일 공지' }));
    expect(palette()).toBeNull();
  });

  it('says the server search failed while a re-read of the text fails, the menu entries still', async () => {
    let failing = false;
    answer((call) =>
      call.path.startsWith('/search')
        ? failing
          ? json(503, { detail: '점검 중입니다.' })
          : json(200, { items: [{ type: '업무', id: '2', label: '12월 재무 보고' }] })
        : json(200, { items: [] }),
    );
    const user = renderSignedIn(['tasks', 'finance:read']);
    pressCtrlK();
    await user.type(await screen.findByLabelText('메뉴·업무·메일·대화 검색'), '재무');
    await screen.findByRole('button', { name: '업무 12월 재무 보고' });

    failing = true;
    await queryClient.invalidateQueries({ queryKey: [`/search?q=${encodeURIComponent('재무')}`] });
    await vi.waitFor(() =>
      expect(screen.queryByRole('button', { name: '업무 12월 재무 보고' })).toBeNull(),
    );
    expect(screen.getByRole('button', { name: '재무 메뉴로 이동' })).toBeInTheDocument();
    expect(screen.getByRole('group', { name: '검색 결과' })).toHaveTextContent('점검 중입니다.');

    failing = false;
    await queryClient.invalidateQueries({ queryKey: [`/search?q=${encodeURIComponent('재무')}`] });
    await screen.findByRole('button', { name: '업무 12월 재무 보고' });
    expect(screen.getByRole('group', { name: '검색 결과' })).not.toHaveTextContent(
      '점검 중입니다.',
    );
  });

  it('lists every menu entry the user may open while the text is empty', async () => {
    answer(() => json(200, { items: [] }));
    renderSignedIn(['tasks']);
    pressCtrlK();
    await screen.findByLabelText('메뉴·업무·메일·대화 검색');
    const entries = within(palette() as HTMLElement).getAllByText('메뉴로 이동');
    expect(entries).toHaveLength(3);
    expect(searches()).toEqual([]);
  });
});
