import { describe, expect, it } from 'vitest';
import { createApiClient, type RefreshTokenKeeper } from '../api/createApiClient';
import { createQueryClient } from '../api/queryCache';
import { createSessionStore } from '../api/session';
import { fakeServer, json } from '../testing/fakeServer';
import { testUser } from '../testing/users';
import { EMAIL_PATTERN, signIn } from './signIn';

describe('the e-mail check', () => {
  it.each([
    ['harin.kim@tarnwick.kr', true],
    ["o'neil+hq@mail.tarnwick.co.kr", true],
    ['a_b-c@x1.io', true],
    ['', false],
    ['harin', false],
    ['harin.@tarnwick.kr', false],
    ["harin'@tarnwick.kr", false],
    ['.harin@tarnwick.kr', false],
    ['harin@-tarnwick.kr', false],
    ['harin@tarnwick.k', false],
    ['harin@tarnwick.k2', false],
    ['harin@tarnwick', false],
  ])('%s → %s', (address, valid) => {
    expect(EMAIL_PATTERN.test(address)).toBe(valid);
  });
});

describe('signIn', () => {
  const login = { email: 'harin.kim@tarnwick.kr', password: 'pw', otp: '' };

  function setup(keeper: RefreshTokenKeeper) {
    const user = testUser();
    const server = fakeServer(() => json(200, { access_token: 'a1', refresh_token: 'r1', user }));
    const session = createSessionStore(createQueryClient());
    const api = createApiClient({
      apiBase: '',
      pageOrigin: 'http://127.0.0.1',
      session,
      keeper,
      fetch: server.fetch,
    });
    return { server, session, api, user };
  }

  it('keeps the refresh token before the user counts as signed in', async () => {
    const order: string[] = [];
    const keeper: RefreshTokenKeeper = {
      read: () => Promise.resolve(''),
      save: (token) => {
        order.push(`save ${token} while ${session.getState().user ? 'in' : 'out'}`);
        return Promise.resolve();
      },
      clear: () => Promise.resolve(),
    };
    const { server, session, api, user } = setup(keeper);
    await signIn(login, { ...api, session });
    expect(order).toEqual(['save r1 while out']);
    expect(session.getState()).toEqual({ user, access: 'a1' });
    expect(JSON.parse(server.calls[0]?.body ?? '')).toEqual(login);
  });

  it("stays signed out with the shell's text when the keychain refuses the token", async () => {
    const keeper: RefreshTokenKeeper = {
      read: () => Promise.resolve(''),
      save: () => Promise.reject(new Error('Cannot store credential')),
      clear: () => Promise.resolve(),
    };
    const { session, api } = setup(keeper);
    await expect(signIn(login, { ...api, session })).rejects.toThrow('Cannot store credential');
    expect(session.getState()).toEqual({ user: null, access: '' });
  });
});
