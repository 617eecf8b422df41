import { describe, expect, it } from 'vitest';
import type { RoleName } from '@tarnwick/contract/auth';
import { hashPassword, verifyPassword } from '../src/auth/passwords.ts';
import { REFRESH_GRACE_MS } from '../src/auth/tokens.ts';
import { CEO, demoMember, PASSWORD, rfc6238, withTestServer } from './helpers.ts';

const context = withTestServer();

const tokens = (body: unknown) => body as { access_token: string; refresh_token: string };

describe('the authenticator check itself', () => {
  it('matches the RFC 6238 reference value', () => {
    // Appendix B: SHA-1 key "12345678901234567890" at T = 59 s gives 94287082.
    expect(rfc6238('GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ', 59_000, 8)).toBe('94287082');
  });

  it('stores passwords as salted scrypt hashes', async () => {
    const stored = await hashPassword('비밀번호-12345');
    expect(stored).toMatch(/^scrypt\$16384\$8\$1\$[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+$/);
    expect(stored).not.toBe(await hashPassword('비밀번호-12345'));
    expect(await verifyPassword('비밀번호-12345', stored)).toBe(true);
    expect(await verifyPassword('비밀번호-12346', stored)).toBe(false);
  });
});

describe('POST /auth/login', () => {
  it('signs in with the password and the current code', async () => {
    const { login, code, call } = context;
    const answer = await login(CEO.email.toUpperCase(), code(CEO.totpSecret));

    expect(answer.status).toBe(200);
    const body = answer.json as { access_token: string; refresh_token: string; user: unknown };
    expect(body.access_token).toMatch(/^[\w-]{40,}$/);
    expect(body.refresh_token).toMatch(/^[\w-]{40,}$/);
    expect(body.user).toEqual({
      id: CEO.id,
      name: '한서진',
      email: CEO.email,
      roles: ['CEO'],
      permissions: ['*'],
      status: 'active',
      team: '경영진',
    });
    const me = await call('GET', '/api/v1/me', { token: body.access_token });
    expect(me.json).toEqual(body.user);
  });

  it('accepts the code of the step before, for a phone clock a little behind', async () => {
    const { login, clock } = context;
    const earlier = rfc6238(CEO.totpSecret, clock.now - 30_000);
    expect((await login(CEO.email, earlier)).status).toBe(200);
  });

  it.each([
    ['a wrong code', (code: string) => ({ otp: code === '000000' ? '111111' : '000000' })],
    ['an empty code', () => ({ otp: '' })],
    ['a code from two minutes ago', (_: string, old: string) => ({ otp: old })],
    ['a wrong password', (code: string) => ({ otp: code, password: 'tarnwick-demo-2025' })],
    ['an unknown address', (code: string) => ({ otp: code, email: 'nobody@tarnwick.kr' })],
  ])('refuses %s with 401 and the same Korean text', async (_, change) => {
    const { call, clock, code } = context;
    const old = rfc6238(CEO.totpSecret, clock.now - 120_000);
    const body = { email: CEO.email, password: PASSWORD, ...change(code(CEO.totpSecret), old) };

    const answer = await call('POST', '/api/v1/auth/login', { body });

    expect(answer.status).toBe(401);
    expect(answer.json).toEqual({ detail: '이메일, 비밀번호 또는 인증 코드가 올바르지 않습니다.' });
  });

  it('refuses a code that already signed in, and takes the next one', async () => {
    const { login, code, clock } = context;
    const first = code(CEO.totpSecret);
    expect((await login(CEO.email, first)).status).toBe(200);

    const again = await login(CEO.email, first);
    expect(again.status).toBe(401);
    expect(again.json).toEqual({
      detail: '이미 사용한 인증 코드입니다. 인증 앱의 다음 코드로 바뀐 뒤 다시 로그인하세요.',
    });

    clock.advance(30_000);
    expect((await login(CEO.email, code(CEO.totpSecret))).status).toBe(200);
  });

  it('answers a malformed body with 422 and a Korean detail', async () => {
    const { call } = context;
    const missing = await call('POST', '/api/v1/auth/login', { body: { email: CEO.email } });
    expect(missing).toMatchObject({
      status: 422,
      json: { detail: '비밀번호를 입력하세요.' },
    });

    const broken = await call('POST', '/api/v1/auth/login', {
      headers: { 'Content-Type': 'application/json' },
      body: undefined,
    });
    expect(broken.status).toBe(422);
  });

  const ROLE_PERMISSIONS: [RoleName, string[], string[]][] = [
    ['CEO', ['*'], []],
    ['HR', ['hr:read', 'hr:write', 'invite', 'team:read'], ['finance:read', 'monitor']],
    ['FINANCE', ['finance:read', 'tasks'], ['hr:read', 'monitor', 'access:admin']],
    ['ENGINEER', ['monitor', 'chat'], ['finance:read', 'invite']],
    ['SUPPORT', ['monitor', 'campaigns'], ['finance:read', 'hr:read']],
    [
      'EMPLOYEE',
      ['tasks', 'mail', 'docs:read'],
      ['monitor', 'finance:read', 'audit', 'docs:admin'],
    ],
  ];

  it.each(ROLE_PERMISSIONS)(
    'gives the %s member the permissions of the role',
    async (role, held, notHeld) => {
      const member = demoMember(role);
      const answer = await context.login(member.email, context.code(member.totpSecret));
      const { permissions } = (answer.json as { user: { permissions: string[] } }).user;
      expect(permissions).toEqual(expect.arrayContaining(held));
      for (const permission of notHeld) expect(permissions).not.toContain(permission);
    },
  );
});

describe('tokens', () => {
  async function signedIn() {
    const answer = await context.login(CEO.email, context.code(CEO.totpSecret));
    return { call: context.call, clock: context.clock, pair: tokens(answer.json) };
  }

  const refresh = (token: string) =>
    context.call('POST', '/api/v1/auth/refresh', { body: { refresh_token: token } });

  it('rotates the refresh token, each new one working in turn', async () => {
    const { call, pair } = await signedIn();
    let current = pair;
    for (let round = 0; round < 3; round += 1) {
      const answer = await refresh(current.refresh_token);
      expect(answer.status).toBe(200);
      const next = tokens(answer.json);
      expect(next.refresh_token).not.toBe(current.refresh_token);
      expect(next.access_token).not.toBe(current.access_token);
      expect((await call('GET', '/api/v1/me', { token: next.access_token })).status).toBe(200);
      current = next;
    }
  });

  // The server cannot tell the owner from whoever copied the token: whichever of them presents
  // it second, the session ends for both, and only that session.
  it('ends the whole session when a spent refresh token comes back, and records it', async () => {
    const { call, clock, pair } = await signedIn();
    clock.advance(30_000);
    const other = tokens((await context.login(CEO.email, context.code(CEO.totpSecret))).json);
    const winner = tokens((await refresh(pair.refresh_token)).json);
    // The new pair is in use and the grace has passed: this is no retry of a lost answer.
    expect((await call('GET', '/api/v1/me', { token: winner.access_token })).status).toBe(200);
    clock.advance(REFRESH_GRACE_MS + 1);
    const replay = await refresh(pair.refresh_token);
    expect(replay).toMatchObject({
      status: 401,
      json: { detail: '로그인 세션이 만료되었습니다. 다시 로그인해 주세요.' },
    });
    for (const token of [winner.access_token, pair.access_token])
      expect((await call('GET', '/api/v1/me', { token })).status).toBe(401);
    expect((await refresh(winner.refresh_token)).status).toBe(401);
    expect(context.server.workspace.audit.page(0, 1)).toEqual([
      expect.objectContaining({ action: 'auth.refresh_reuse', actor_id: '1', outcome: 'denied' }),
    ]);
    // The member's other session is not the copied one and carries on.
    expect((await call('GET', '/api/v1/me', { token: other.access_token })).status).toBe(200);
    expect((await refresh(other.refresh_token)).status).toBe(200);
  });

  // A refresh whose answer was lost leaves the client with the token it sent (kept in the keychain
  // until an answer arrives): sending it again, at once or at the next start, is no theft.
  it.each([
    ['two refreshes sent together', 0, false],
    ['a lost answer, then the next start hours later', 5 * 3600_000, false],
    ['a retry within the grace, the new pair already in use', REFRESH_GRACE_MS, true],
  ])('gives the same new pair again after %s', async (_, later, used) => {
    const { call, clock, pair } = await signedIn();
    const [first, second] = await Promise.all([
      refresh(pair.refresh_token),
      later === 0 ? refresh(pair.refresh_token) : Promise.resolve(null),
    ]);
    const lost = tokens(first.json);
    if (used)
      expect((await call('GET', '/api/v1/me', { token: lost.access_token })).status).toBe(200);
    clock.advance(later);
    const again = second ?? (await refresh(pair.refresh_token));
    expect(again.status).toBe(200);
    expect(tokens(again.json)).toEqual(lost);
    expect((await call('GET', '/api/v1/me', { token: lost.access_token })).status).toBe(200);
    expect((await refresh(lost.refresh_token)).status).toBe(200);
    expect(context.server.workspace.audit.page(0, 5)).not.toContainEqual(
      expect.objectContaining({ action: 'auth.refresh_reuse' }),
    );
  });

  it('ends the session when a token older than the last one exchanged comes back', async () => {
    const { pair } = await signedIn();
    const next = tokens((await refresh(pair.refresh_token)).json);
    expect((await refresh(next.refresh_token)).status).toBe(200);
    expect((await refresh(pair.refresh_token)).status).toBe(401);
    expect(context.server.workspace.tokens.sessionsOf(CEO.id)).toEqual([]);
  });

  it('expires access tokens after the configured lifetime, which tests can shorten', async () => {
    const { call, clock, pair } = await signedIn();
    clock.advance(15 * 60 * 1000 - 1);
    expect((await call('GET', '/api/v1/me', { token: pair.access_token })).status).toBe(200);
    clock.advance(1);
    const expired = await call('GET', '/api/v1/me', { token: pair.access_token });
    expect(expired.status).toBe(401);
    expect(expired.json).toEqual({ detail: '로그인이 필요합니다.' });

    const config = await call('POST', '/__test__/config', { body: { access_ttl_seconds: 2 } });
    expect(config.json).toMatchObject({ access_ttl_seconds: 2 });
    const renewed = await call('POST', '/api/v1/auth/refresh', {
      body: { refresh_token: pair.refresh_token },
    });
    clock.advance(2_000);
    expect(
      (await call('GET', '/api/v1/me', { token: tokens(renewed.json).access_token })).status,
    ).toBe(401);
  });

  it('ends the session on logout, even with an expired access token', async () => {
    const { call, clock, pair } = await signedIn();
    clock.advance(16 * 60 * 1000);

    const logout = await call('POST', '/api/v1/auth/logout', {
      token: pair.access_token,
      body: {},
    });
    expect(logout.status).toBe(200);
    expect(logout.json).toEqual({ ok: true });

    const refresh = await call('POST', '/api/v1/auth/refresh', {
      body: { refresh_token: pair.refresh_token },
    });
    expect(refresh.status).toBe(401);
  });

  it.each(['suspended', 'departed', 'invited'] as const)(
    'refuses the refresh of a %s member and ends that session',
    async (status) => {
      const { call, pair } = await signedIn();
      const member = context.server.workspace.members.get(CEO.id);
      if (!member) throw new Error('the seeded CEO is missing');
      member.status = status;
      const refused = await call('POST', '/api/v1/auth/refresh', {
        body: { refresh_token: pair.refresh_token },
      });
      expect(refused.status).toBe(401);
      expect(refused.json).toEqual({
        detail: '로그인 세션이 만료되었습니다. 다시 로그인해 주세요.',
      });
      expect(context.server.workspace.tokens.sessionsOf(CEO.id)).toEqual([]);

      // Back to active, the ended session stays ended: only a new sign-in opens one.
      member.status = 'active';
      const again = await call('POST', '/api/v1/auth/refresh', {
        body: { refresh_token: pair.refresh_token },
      });
      expect(again.status).toBe(401);
    },
  );

  it('reads /me and /settings only with a live token', async () => {
    const { call, pair } = await signedIn();
    for (const token of [undefined, '', 'made-up']) {
      expect((await call('GET', '/api/v1/settings', { token })).status).toBe(401);
    }
    const settings = await call('GET', '/api/v1/settings', { token: pair.access_token });
    expect(settings.json).toEqual({
      mode: 'development',
      agent_configured: false,
      external_mail: false,
      mfa_required: false,
    });
  });
});
