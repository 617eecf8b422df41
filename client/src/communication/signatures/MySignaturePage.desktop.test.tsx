import { QueryClientProvider } from '@tanstack/react-query';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { queryClient, sessionStore } from '../../core/api/client';
import { withModuleServer } from '../../core/testing/moduleServer';
import { testUser } from '../../core/testing/users';
import { MySignaturePage } from './MySignaturePage';
import { signatureWorkspace } from './signatureWorkspace';

// Inside the shell: the clipboard is the native command's, which refuses oversized signatures.
const native = vi.hoisted(() => ({ copies: [] as unknown[][], refuse: '' }));
vi.mock('../../desktop/bridge', async (original) => {
  const bridge = await original<typeof import('../../desktop/bridge')>();
  return {
    ...bridge,
    isDesktop: true,
    copyEmailSignature: async (...args: unknown[]) => {
      native.copies.push(args);
      if (native.refuse) throw new bridge.NativeCommandError(native.refuse);
    },
  };
});

const { answer } = withModuleServer();

describe('copying inside the desktop shell', () => {
  it("shows the shell's refusal and no success, then a success once it copies", async () => {
    answer(signatureWorkspace());
    sessionStore.set(testUser({ permissions: ['mail'] }), 'tok');
    render(
      <QueryClientProvider client={queryClient}>
        <MemoryRouter>
          <MySignaturePage />
        </MemoryRouter>
      </QueryClientProvider>,
    );
    const user = userEvent.setup();
    const detail = await screen.findByRole('region', { name: '개인 서명 설정' });
    const rich = within(detail).getByRole('button', { name: '서식 있는 서명 복사' });
    await waitFor(() => expect(rich).toBeEnabled());

    native.refuse = 'Signature too large';
    await user.click(rich);
    expect(await within(detail).findByRole('alert')).toHaveTextContent('Signature too large');
    expect(within(detail).queryByRole('status')).not.toBeInTheDocument();

    native.refuse = '';
    await user.click(within(detail).getByRole('button', { name: 'HTML 소스 복사' }));
    await within(detail).findByText(/HTML 소스를 복사했습니다/);
    expect(within(detail).queryByRole('alert')).not.toBeInTheDocument();
    expect(native.copies).toEqual([
      ['<p>mbx-t default</p>', 'plain', false],
      ['<img src="cid:logo">', 'plain', true],
    ]);
  });
});
