import { QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { describe, expect, it } from 'vitest';
import { queryClient, sessionStore } from '../api/client';
import { json } from '../testing/fakeServer';
import { withModuleServer } from '../testing/moduleServer';
import { testUser } from '../testing/users';
import { AppFrame } from './AppFrame';

const { answer } = withModuleServer();

const palette = () => screen.queryByRole('dialog', { name: '통합 검색' });
const pressCtrlK = () => fireEvent.keyDown(window, { key: 'k', ctrlKey: true });

describe('the search palette across users', () => {
  it('is closed whenever the signed-in user changes', async () => {
    answer(() => json(200, { mode: 'production' }));
    render(
      <QueryClientProvider client={queryClient}>
        <MemoryRouter>
          <AppFrame />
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
