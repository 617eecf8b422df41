import { QueryClientProvider } from '@tanstack/react-query';
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { queryClient, sessionStore } from '../core/api/client';
import { json } from '../core/testing/fakeServer';
import { withModuleServer } from '../core/testing/moduleServer';
import { testUser } from '../core/testing/users';
import { AppFrame } from '../core/frame/AppFrame';
import { AppRoutes } from './AppRoutes';
import { SCREEN_FAILED } from '../core/frame/ScreenBoundary';

// The home screen throws while drawing as long as `broken` holds; the tasks chunk fails to load
// once (a dropped connection), then loads.
const faults = vi.hoisted(() => ({ broken: true, chunkFailures: 1 }));

vi.mock('../operations/home/HomeScreen', () => ({
  HomeScreen() {
    if (faults.broken) throw new Error('Cannot read properties of undefined');
    return <h1>홈 화면</h1>;
  },
}));

vi.mock('../operations/tasks/TasksScreen', () => {
  if (faults.chunkFailures > 0) {
    faults.chunkFailures -= 1;
    throw new TypeError('Failed to fetch dynamically imported module');
  }
  return { TasksScreen: () => <h1>업무 화면</h1> };
});

const { server, answer } = withModuleServer();

function renderFrame(path: string) {
  sessionStore.set(testUser({ permissions: ['tasks'] }), 'tok');
  answer(() => json(200, { mode: 'production' }));
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter initialEntries={[path]}>
        <AppFrame screens={AppRoutes} />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return userEvent.setup();
}

const menu = () => screen.getByRole('navigation', { name: '주 메뉴' });

describe('a failing screen', () => {
  it('shows the error block inside the frame; the menu, retry and sign-out keep working', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const user = renderFrame('/');
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent(SCREEN_FAILED);
    expect(alert.closest('#main')).not.toBeNull();
    expect(screen.getByRole('button', { name: '로그아웃' })).toBeInTheDocument();

    faults.broken = false;
    await user.click(within(alert).getByRole('button', { name: '다시 시도' }));
    expect(await screen.findByRole('heading', { level: 1, name: '홈 화면' })).toBeInTheDocument();

    faults.broken = true;
    await user.click(within(menu()).getByRole('link', { name: '업무' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(SCREEN_FAILED);
    await user.click(screen.getByRole('button', { name: '다시 시도' }));
    expect(await screen.findByRole('heading', { level: 1, name: '업무 화면' })).toBeInTheDocument();

    await user.click(within(menu()).getByRole('link', { name: '통합 홈' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(SCREEN_FAILED);
    await user.click(screen.getByRole('button', { name: '로그아웃' }));
    expect(await screen.findByRole('button', { name: '업무 공간 열기' })).toBeInTheDocument();
    expect(server.callsTo('POST', '/auth/logout')).toHaveLength(1);
  });
});
