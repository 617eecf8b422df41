import { QueryClientProvider, useQuery } from '@tanstack/react-query';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { json } from '../testing/fakeServer';
import { withModuleServer } from '../testing/moduleServer';
import { pathQuery, queryClient, sessionStore } from './client';
import { readsAnyOf, useWrite } from './write';

const { server, answer } = withModuleServer();

describe('readsAnyOf', () => {
  it.each([
    [['/finance'], ['/finance'], true],
    [['/finance?start=2026-12-01&end=2026-12-15'], ['/finance'], true],
    [['/finance/export'], ['/finance'], false],
    [['/financeverything'], ['/finance'], false],
    [['/team'], ['/tasks', '/team'], true],
    [[42], ['/tasks'], false],
  ])('%j is covered by %j: %s', (key, paths, covered) => {
    expect(readsAnyOf(key, paths)).toBe(covered);
  });
});

function Board() {
  const tasks = useQuery(pathQuery<{ n: number }>('/tasks'));
  const other = useQuery(pathQuery<{ n: number }>('/notices'));
  const save = useWrite({
    method: 'PATCH',
    path: (id: number) => `/tasks/${id}`,
    body: (id: number) => ({ title: `업무 ${id}` }),
    invalidates: ['/tasks'],
  });
  return (
    <>
      <p>{`tasks ${tasks.data?.n ?? '-'} notices ${other.data?.n ?? '-'}`}</p>
      <button type="button" onClick={() => save.mutate(7)}>
        저장
      </button>
      {save.error && <p role="alert">{save.error.message}</p>}
    </>
  );
}

describe('useWrite', () => {
  it('sends once, then reads again only the paths it names', async () => {
    let n = 0;
    answer((call) => {
      if (call.method === 'PATCH') return json(200, { ok: true });
      n += 1;
      return json(200, { n });
    });
    sessionStore.set(null, 'tok');
    const user = userEvent.setup();
    render(
      <QueryClientProvider client={queryClient}>
        <Board />
      </QueryClientProvider>,
    );
    await screen.findByText(/tasks \d notices \d/);
    await user.click(screen.getByRole('button', { name: '저장' }));
    await screen.findByText(/tasks [3-9]/);
    expect(server.callsTo('PATCH', '/tasks/7')).toEqual([
      expect.objectContaining({ body: JSON.stringify({ title: '업무 7' }) }),
    ]);
    expect(server.callsTo('GET', '/tasks')).toHaveLength(2);
    expect(server.callsTo('GET', '/notices')).toHaveLength(1);
  });

  it('reports a refusal once, without repeating the write or re-reading', async () => {
    answer((call) =>
      call.method === 'PATCH' ? json(403, { detail: '권한이 없습니다.' }) : json(200, { n: 1 }),
    );
    const user = userEvent.setup();
    render(
      <QueryClientProvider client={queryClient}>
        <Board />
      </QueryClientProvider>,
    );
    await screen.findByText('tasks 1 notices 1');
    await user.click(screen.getByRole('button', { name: '저장' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('권한이 없습니다.');
    expect(server.callsTo('PATCH', '/tasks/7')).toHaveLength(1);
    expect(server.callsTo('GET', '/tasks')).toHaveLength(1);
  });
});

describe('a write whose answer is lost', () => {
  it('reads again what it affects before it fails, so a stored item shows before a retry', async () => {
    let stored = 0;
    answer((call) => {
      if (call.method === 'PATCH') {
        stored += 1;
        return Promise.reject(new TypeError('connection reset'));
      }
      return json(200, { n: stored });
    });
    const user = userEvent.setup();
    render(
      <QueryClientProvider client={queryClient}>
        <Board />
      </QueryClientProvider>,
    );
    await screen.findByText('tasks 0 notices 0');
    await user.click(screen.getByRole('button', { name: '저장' }));

    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent('처리되었는지 알 수 없습니다');
    // By the time the failure shows, the list already holds what the server stored.
    expect(screen.getByText(/^tasks 1 /)).toBeInTheDocument();
    expect(server.callsTo('PATCH', '/tasks/7')).toHaveLength(1);
    expect(server.callsTo('GET', '/notices')).toHaveLength(1);
  });
});
