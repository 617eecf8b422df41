import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { WorkspaceNotification } from '@tarnwick/contract/notifications';
import { queryClient, sessionStore } from '../api/client';
import { json } from '../testing/fakeServer';
import { withModuleServer } from '../testing/moduleServer';
import { testUser } from '../testing/users';
import { NotificationCentre } from './NotificationCentre';

const { server, answer } = withModuleServer();
// Unmounted before the module server signs out: a bell still mounted would read once more.
afterEach(cleanup);

/** The member's list on the server; marking flips `read`, or fails when told to. */
function inbox(items: WorkspaceNotification[], { refuseMarks = false } = {}) {
  answer((call) => {
    if (call.method === 'GET') return json(200, { items });
    if (refuseMarks) return json(503, { detail: '점검 중입니다.' });
    const id = Number(call.path.split('/')[2]);
    const item = items.find((candidate) => candidate.id === id);
    if (item) item.read = true;
    return json(200, { ok: true });
  });
}

const note = (id: number, title: string, read: boolean): WorkspaceNotification => ({
  id,
  title,
  read,
  created_at: '2026-12-15T01:30:00Z',
});

function renderCentre() {
  sessionStore.set(testUser(), 'tok');
  const user = userEvent.setup();
  render(
    <QueryClientProvider client={queryClient}>
      <NotificationCentre />
    </QueryClientProvider>,
  );
  return user;
}

// By class, not role: the open dialog hides the bell from the accessibility tree.
const bell = () => document.querySelector<HTMLElement>('.notification-bell') as HTMLElement;
const dot = () => bell().querySelector('.notification-dot');
const reads = () => server.callsTo('GET', '/notifications').length;

describe('the notification centre', () => {
  it('shows the dot while anything is unread; "확인" marks it and reads the list again', async () => {
    inbox([note(2, '새 업무가 배정되었습니다: 견적서 검토', false), note(1, '지난 알림', true)]);
    const user = renderCentre();
    await vi.waitFor(() => expect(dot()).not.toBeNull());
    expect(bell()).toHaveAccessibleDescription('읽지 않은 알림이 있습니다');

    await user.click(bell());
    const dialog = await screen.findByRole('dialog', { name: '알림 센터' });
    const [fresh, old] = within(dialog).getAllByRole('listitem') as [HTMLElement, HTMLElement];
    expect(fresh).toHaveTextContent('새 업무가 배정되었습니다: 견적서 검토');
    expect(fresh).toHaveTextContent('2026. 12. 15.');
    expect(within(old).getByRole('button')).toHaveTextContent('확인됨');

    const before = reads();
    await user.click(within(fresh).getByRole('button', { name: '확인' }));
    await within(fresh).findByRole('button', { name: '확인됨' });
    expect(server.callsTo('POST', '/notifications/2/read')[0]?.body).toBe('{}');
    expect(reads()).toBe(before + 1);
    expect(dot()).toBeNull();

    // An item already read is marked again when pressed.
    await user.click(within(old).getByRole('button', { name: '확인됨' }));
    await vi.waitFor(() => expect(server.callsTo('POST', '/notifications/1/read')).toHaveLength(1));
    await vi.waitFor(() => expect(reads()).toBe(before + 2));
  });

  it('shows the shared empty block without items', async () => {
    inbox([]);
    const user = renderCentre();
    await vi.waitFor(() => expect(reads()).toBe(1));
    expect(dot()).toBeNull();
    await user.click(bell());
    expect(await screen.findByText('새로운 알림이 없습니다.')).toBeInTheDocument();
  });

  it('shows no failure of a mark, and the item stays unread', async () => {
    inbox([note(3, '메일이 도착했습니다', false)], { refuseMarks: true });
    const user = renderCentre();
    await vi.waitFor(() => expect(dot()).not.toBeNull());
    await user.click(bell());
    const dialog = await screen.findByRole('dialog', { name: '알림 센터' });
    await user.click(within(dialog).getByRole('button', { name: '확인' }));
    await vi.waitFor(() => expect(server.callsTo('POST', '/notifications/3/read')).toHaveLength(1));
    expect(within(dialog).queryByRole('alert')).toBeNull();
    expect(within(dialog).getByRole('button', { name: '확인' })).toBeInTheDocument();
    expect(reads()).toBe(1);
  });

  it('says a failed re-read failed, without the list or the dot, and shows them with the next good one', async () => {
    const items = [note(4, '결재 요청이 도착했습니다', false)];
    let failing = false;
    answer((call) =>
      failing ? json(503, { detail: '점검 중입니다.' }) : json(200, { items, call: call.path }),
    );
    const user = renderCentre();
    await vi.waitFor(() => expect(dot()).not.toBeNull());

    failing = true;
    await queryClient.invalidateQueries({ queryKey: ['/notifications'] });
    await vi.waitFor(() => expect(dot()).toBeNull());
    await user.click(bell());
    const dialog = await screen.findByRole('dialog', { name: '알림 센터' });
    expect(within(dialog).getByText('점검 중입니다.')).toBeInTheDocument();
    expect(within(dialog).queryByText('새로운 알림이 없습니다.')).toBeNull();
    expect(within(dialog).queryByText('결재 요청이 도착했습니다')).toBeNull();

    failing = false;
    await queryClient.invalidateQueries({ queryKey: ['/notifications'] });
    expect(await within(dialog).findByText('결재 요청이 도착했습니다')).toBeInTheDocument();
    expect(dot()).not.toBeNull();
  });
});
