import { describe, expect, it } from 'vitest';
import { testUser } from '../testing/users';
import { createQueryClient } from './queryCache';
import { createSessionStore } from './session';

describe('session store', () => {
  const cached = (client: ReturnType<typeof createQueryClient>) =>
    client.getQueryData(['/tasks']) !== undefined;

  it.each([
    ['signing in from the signed-out state', null, testUser({ id: 1 }), true],
    ['signing in as another user', testUser({ id: 1 }), testUser({ id: 2 }), true],
    ['signing out', testUser({ id: 1 }), null, true],
    [
      'the same user again (a new login)',
      testUser({ id: 1 }),
      testUser({ id: 1, name: '새 이름' }),
      false,
    ],
  ])('%s clears the cache: %s', (_, before, after, clears) => {
    const queryClient = createQueryClient();
    const session = createSessionStore(queryClient);
    if (before) session.set(before, 'a0');
    queryClient.setQueryData(['/tasks'], { items: [] });

    session.set(after, after ? 'a1' : '');

    expect(cached(queryClient)).toBe(!clears);
    expect(session.getState()).toEqual({ user: after, access: after ? 'a1' : '' });
  });

  it('renews the access token without touching the user or the cache, and tells subscribers', () => {
    const queryClient = createQueryClient();
    const session = createSessionStore(queryClient);
    const user = testUser();
    session.set(user, 'a0');
    queryClient.setQueryData(['/tasks'], { items: [] });
    let notified = 0;
    const unsubscribe = session.subscribe(() => (notified += 1));

    session.setAccess('a1');
    unsubscribe();
    session.setAccess('a2');

    expect(notified).toBe(1);
    expect(cached(queryClient)).toBe(true);
    expect(session.getState()).toEqual({ user, access: 'a2' });
  });
});
