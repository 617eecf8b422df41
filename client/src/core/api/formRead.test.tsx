import { QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { ErrorNotice } from '../ui/notices';
import { json } from '../testing/fakeServer';
import { withModuleServer } from '../testing/moduleServer';
import { pathQuery, queryClient, sessionStore } from './client';
import { useFormRead, useRead } from './read';

const { answer } = withModuleServer();

/** A policy form built from its read, beside a figure drawn from the same read. */
function PolicyForm() {
  const form = useFormRead(pathQuery<{ roles: string }>('/policy'));
  const figure = useRead(pathQuery<{ roles: string }>('/policy'));
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <>
      <p>{`figure ${figure.data?.roles ?? '-'}`}</p>
      {form.error && <ErrorNotice error={form.error} retry={() => void form.refetch()} />}
      {form.basis && (
        <input
          aria-label="허용 역할"
          value={typed ?? form.basis.roles}
          onChange={(event) => setTyped(event.target.value)}
        />
      )}
    </>
  );
}

describe('useFormRead', () => {
  it('keeps a form and its typing through a failed re-read, the failure beside it', async () => {
    let failing = false;
    answer(() => (failing ? json(503, { detail: '점검 중입니다.' }) : json(200, { roles: 'HR' })));
    sessionStore.set(null, 'tok');
    const user = userEvent.setup();
    render(
      <QueryClientProvider client={queryClient}>
        <PolicyForm />
      </QueryClientProvider>,
    );
    const field = await screen.findByRole('textbox', { name: '허용 역할' });
    await user.clear(field);
    await user.type(field, 'HR, FINANCE');

    failing = true;
    await act(() => queryClient.refetchQueries({ queryKey: ['/policy'] }));
    await screen.findByRole('alert');
    expect(screen.getByRole('alert')).toHaveTextContent('점검 중입니다.');
    expect(screen.getByRole('textbox', { name: '허용 역할' })).toHaveValue('HR, FINANCE');
    // Figures still follow the failure.
    expect(screen.getByText('figure -')).toBeInTheDocument();

    failing = false;
    await user.click(screen.getByRole('button', { name: '다시 시도' }));
    await screen.findByText('figure HR');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('textbox', { name: '허용 역할' })).toHaveValue('HR, FINANCE');
  });
});
