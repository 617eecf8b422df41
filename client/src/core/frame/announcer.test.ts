import { describe, expect, it, vi } from 'vitest';
import type { WorkspaceNotification } from '@tarnwick/contract/notifications';
import { createAnnouncer } from './announcer';

const note = (id: number, read = false): WorkspaceNotification => ({
  id,
  title: `알림 ${id}`,
  read,
  created_at: '2026-12-15T01:00:00Z',
});

function desktop(granted: boolean) {
  const service = {
    isPermissionGranted: vi.fn(async () => granted),
    sendNotification: vi.fn(async (title: string, body: string) => void [title, body]),
    requestPermission: vi.fn(async () => 'granted'),
  };
  const load = vi.fn(async () => service);
  return { service, load, announcer: createAnnouncer(true, load) };
}

describe('announcing notifications', () => {
  it.each([
    ['a new unread one', [], [note(1)], ['알림 1']],
    ['one already announced', [[note(1)]], [note(1)], []],
    ['one already read', [], [note(2, true)], []],
    ['only the new among several', [[note(1)]], [note(3), note(2, true), note(1)], ['알림 3']],
  ])('%s', async (_, earlier, answer, posted) => {
    const { service, announcer } = desktop(true);
    for (const items of earlier) await announcer.announce(1, items);
    service.sendNotification.mockClear();
    await announcer.announce(1, answer);
    expect(service.sendNotification.mock.calls).toEqual(
      posted.map((body) => ['Tarnwick HQ', body]),
    );
  });

  it('announces the unread ones again in the next signed-in session of the same member', async () => {
    const { service, announcer } = desktop(true);
    await announcer.announce(1, [note(1)]);
    await announcer.announce(1, [note(1)]);
    announcer.endSession();
    await announcer.announce(1, [note(1)]);
    expect(service.sendNotification).toHaveBeenCalledTimes(2);
  });

  it('posts nothing and asks nothing without permission, and does not post the id later', async () => {
    const { service, announcer } = desktop(false);
    expect(await announcer.announce(1, [note(1)])).toBe(0);
    service.isPermissionGranted.mockResolvedValue(true);
    expect(await announcer.announce(1, [note(1)])).toBe(0);
    expect(service.sendNotification).not.toHaveBeenCalled();
    expect(service.requestPermission).not.toHaveBeenCalled();
  });

  it('announces an id that stays unread through many answers only once', async () => {
    const { service, announcer } = desktop(true);
    for (let poll = 0; poll < 5; poll += 1) await announcer.announce(1, [note(7)]);
    expect(service.sendNotification).toHaveBeenCalledTimes(1);
  });

  it('outside the desktop records the ids but loads and posts nothing', async () => {
    const load = vi.fn();
    const announcer = createAnnouncer(false, load);
    expect(await announcer.announce(1, [note(1)])).toBe(0);
    expect(load).not.toHaveBeenCalled();
  });

  it('starts afresh for another member, and survives a service that cannot post', async () => {
    const { service, announcer } = desktop(true);
    service.sendNotification.mockRejectedValueOnce('Cannot show the notification');
    expect(await announcer.announce(1, [note(1), note(2)])).toBe(1);
    expect(await announcer.announce(2, [note(1)])).toBe(1);
    expect(await announcer.announce(2, [note(1)])).toBe(0);
  });

  it('a service that cannot be loaded posts nothing and fails nothing', async () => {
    const announcer = createAnnouncer(true, () => Promise.reject(new Error('chunk')));
    await expect(announcer.announce(1, [note(1)])).resolves.toBe(0);
  });
});
