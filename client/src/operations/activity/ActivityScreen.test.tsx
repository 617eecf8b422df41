import { QueryClientProvider } from '@tanstack/react-query';
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { AuditEvent } from '@tarnwick/contract/activity';
import { describe, expect, it, vi } from 'vitest';
import { queryClient } from '../../core/api/client';
import { json } from '../../core/testing/fakeServer';
import { withModuleServer } from '../../core/testing/moduleServer';
import { ActivityScreen } from './ActivityScreen';

const { server, answer } = withModuleServer();

const event = (id: number, fields: Partial<AuditEvent> = {}): AuditEvent => ({
  id,
  at: '2026-12-15T01:00:00Z',
  action: 'task.update',
  actor_id: '4',
  target_id: String(id),
  outcome: 'success',
  ...fields,
});

/** A trail of `total` events, served in pages of 100 by offset. */
function trail(total: number, first: Partial<AuditEvent> = {}) {
  const events = Array.from({ length: total }, (_, index) =>
    event(total - index, index === 0 ? first : {}),
  );
  answer((call) => {
    const offset = Number(new URL(call.path, 'http://x').searchParams.get('offset'));
    return json(200, { items: events.slice(offset, offset + 100) });
  });
}

const renderScreen = () =>
  render(
    <QueryClientProvider client={queryClient}>
      <ActivityScreen />
    </QueryClientProvider>,
  );

const rows = () => within(screen.getByRole('table', { name: '감사 이벤트' })).getAllByRole('row');

describe('the activity screen', () => {
  it(
    'shows a page of events with their badges and pages on while pages are full',
    { timeout: 20_000 },
    async () => {
      trail(200, { outcome: 'denied', actor_id: 'member-0123456789', target_id: '' });
      const user = userEvent.setup();
      renderScreen();
      await screen.findByText('member-0');
      expect(rows()).toHaveLength(101);
      const newest = rows()[1] as HTMLElement;
      expect(within(newest).getByText('denied')).toHaveClass('badge', 'amber');
      expect(within(newest).getByText('—')).toBeInTheDocument();
      expect(within(rows()[2] as HTMLElement).getByText('success')).toHaveClass('green');

      const next = screen.getByRole('button', { name: '다음' });
      expect(screen.getByRole('button', { name: '이전' })).toBeDisabled();
      await user.click(next);
      expect(await screen.findByText('101번째부터')).toBeInTheDocument();
      await vi.waitFor(() => expect(screen.getByRole('button', { name: '다음' })).toBeEnabled());
      await user.click(screen.getByRole('button', { name: '다음' }));
      await screen.findByText('201번째부터');
      // The empty page after two full ones: no rows, and nothing further to open.
      await expect
        .poll(() => server.calls.map((call) => call.path))
        .toContain('/activity?offset=200');
      expect(rows()).toHaveLength(1);
      expect(screen.getByRole('button', { name: '다음' })).toBeDisabled();
      expect(server.calls.every((call) => call.method === 'GET')).toBe(true);
    },
  );

  it('shows a failed read in the error line', async () => {
    answer(() => json(403, { detail: '이 작업을 할 권한이 없습니다.' }));
    renderScreen();
    expect(await screen.findByRole('alert', {}, { timeout: 3000 })).toHaveTextContent(
      '이 작업을 할 권한이 없습니다.',
    );
    expect(screen.getByRole('button', { name: '다음' })).toBeDisabled();
  });
});
