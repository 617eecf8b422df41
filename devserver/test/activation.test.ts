import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { describe, expect, it } from 'vitest';
import { CEO, PASSWORD, rfc6238, withTestServer } from './helpers.ts';

const context = withTestServer();
const { call, clock } = context;

const NEW_PASSWORD = '새-비밀번호-2026-봄';
const secretOf = (body: unknown) => body as { token: string; uri: string; secret: string };

async function invite(email = 'sora.kang@tarnwick.kr') {
  const answer = await call('POST', '/__test__/invitations', { body: { email } });
  expect(answer.status).toBe(200);
  return { email, token: (answer.json as { token: string }).token };
}

async function accept(token: string, password = NEW_PASSWORD) {
  return call('POST', '/api/v1/invitations/accept', {
    body: { token, name: '강소라', password },
  });
}

describe('invitation, enrolment, first sign-in', () => {
  it('takes a new member from the token to a signed-in session', async () => {
    const { email, token } = await invite();
    expect((await accept(token)).json).toEqual({ ok: true });

    // Joined but without an authenticator: the password alone opens nothing.
    const early = await context.login(email, '', NEW_PASSWORD);
    expect(early.status).toBe(403);
    expect(early.json).toEqual({
      detail: '인증 앱 등록이 필요합니다. 로그인 화면에서 인증 앱 등록을 먼저 완료하세요.',
    });

    const start = await call('POST', '/api/v1/auth/mfa/start', {
      body: { email, password: NEW_PASSWORD },
    });
    expect(start.status).toBe(200);
    const { token: handle, uri, secret } = secretOf(start.json);
    expect(secret).toMatch(/^[A-Z2-7]{32}$/);
    expect(uri).toMatch(/^otpauth:\/\/totp\/Tarnwick%20HQ:sora\.kang%40tarnwick\.kr\?/);
    expect(uri).toContain(`secret=${secret}`);

    const wrong = await call('POST', '/api/v1/auth/mfa/finish', {
      body: { token: handle, code: rfc6238(secret, clock.now) === '123456' ? '654321' : '123456' },
    });
    expect(wrong).toMatchObject({
      status: 400,
      json: { detail: '인증 코드가 올바르지 않습니다. 인증 앱의 현재 코드를 입력하세요.' },
    });

    const code = rfc6238(secret, clock.now);
    const finish = await call('POST', '/api/v1/auth/mfa/finish', { body: { token: handle, code } });
    expect(finish.json).toEqual({ ok: true });

    // The confirming code is spent; the next one signs in, as a member with the invited role.
    expect((await context.login(email, code, NEW_PASSWORD)).status).toBe(401);
    clock.advance(30_000);
    const signedIn = await context.login(email, rfc6238(secret, clock.now), NEW_PASSWORD);
    expect(signedIn.status).toBe(200);
    expect((signedIn.json as { user: unknown }).user).toMatchObject({
      name: '강소라',
      email,
      roles: ['EMPLOYEE'],
      status: 'active',
    });
  });

  it.each([
    ['a second use of the token', async (token: string) => (await accept(token), token)],
    ['a token older than 48 hours', async (token: string) => (clock.advance(48 * 3600_000), token)],
    ['a made-up token', () => Promise.resolve('not-a-token')],
  ])('refuses %s', async (_, prepare) => {
    const { token } = await invite();
    const answer = await accept(await prepare(token));
    expect(answer).toMatchObject({
      status: 400,
      json: { detail: '유효하지 않거나 이미 사용한 초대 토큰입니다.' },
    });
  });

  it('accepts a token just inside 48 hours, and refuses a short password without spending it', async () => {
    const { token } = await invite();
    clock.advance(48 * 3600_000 - 1);
    const short = await accept(token, '11자-비밀번호임');
    expect(short).toMatchObject({
      status: 400,
      json: { detail: '비밀번호는 12자 이상이어야 합니다.' },
    });
    expect((await accept(token)).status).toBe(200);
  });

  it.each([
    ['empty fields', { email: '', password: '' }, 401, '이메일 또는 비밀번호가 올바르지 않습니다.'],
    [
      'a wrong password',
      { email: CEO.email, password: 'wrong-password' },
      401,
      '이메일 또는 비밀번호가 올바르지 않습니다.',
    ],
    // A password alone must not replace a registered authenticator, nor be confirmed right.
    [
      'an already enrolled member',
      { email: CEO.email, password: PASSWORD },
      401,
      '이메일 또는 비밀번호가 올바르지 않습니다.',
    ],
  ])('refuses to start enrolment with %s', async (_, body, status, detail) => {
    const answer = await call('POST', '/api/v1/auth/mfa/start', { body });
    expect(answer).toMatchObject({ status, json: { detail } });
  });

  it('refuses to finish an enrolment after ten minutes or with an unknown handle', async () => {
    const { email, token } = await invite();
    await accept(token);
    const start = await call('POST', '/api/v1/auth/mfa/start', {
      body: { email, password: NEW_PASSWORD },
    });
    const { token: handle, secret } = secretOf(start.json);
    clock.advance(10 * 60_000);
    for (const tokenSent of [handle, 'unknown']) {
      const answer = await call('POST', '/api/v1/auth/mfa/finish', {
        body: { token: tokenSent, code: rfc6238(secret, clock.now) },
      });
      expect(answer).toMatchObject({
        status: 400,
        json: { detail: '인증 앱 등록 요청이 만료되었습니다. 등록을 처음부터 다시 시작하세요.' },
      });
    }
  });

  // Registrations are kept one per member, so restarting leaves nothing behind.
  it('keeps one registration per member: starting again voids the earlier handle', async () => {
    const { email, token } = await invite();
    await accept(token);
    const start = async () =>
      secretOf(
        (await call('POST', '/api/v1/auth/mfa/start', { body: { email, password: NEW_PASSWORD } }))
          .json,
      );
    const first = await start();
    const second = await start();
    expect(context.server.workspace.enrolments.size).toBe(1);
    const finish = (handle: { token: string; secret: string }) =>
      call('POST', '/api/v1/auth/mfa/finish', {
        body: { token: handle.token, code: rfc6238(handle.secret, clock.now) },
      });
    expect((await finish(first)).status).toBe(400);
    expect((await finish(second)).json).toEqual({ ok: true });
  });
});

describe('owner setup', () => {
  async function openLink() {
    const answer = await call('POST', '/__test__/owner-setup');
    return (answer.json as { token: string }).token;
  }

  it('activates the owner once: password, authenticator, then sign-in with the next code', async () => {
    const token = await openLink();
    // Without an owner the old credentials are gone.
    expect((await context.login(CEO.email, context.code(CEO.totpSecret))).json).toEqual({
      detail: '이메일, 비밀번호 또는 인증 코드가 올바르지 않습니다.',
    });
    const early = await call('POST', '/api/v1/auth/setup/finish', {
      body: { token, code: '000000' },
    });
    expect(early).toMatchObject({
      status: 400,
      json: { detail: '먼저 새 비밀번호를 설정하세요.' },
    });

    const start = await call('POST', '/api/v1/auth/setup/start', {
      body: { token, password: NEW_PASSWORD },
    });
    const { email, secret } = start.json as { email: string; secret: string };
    expect(email).toBe(CEO.email);
    const code = rfc6238(secret, clock.now);
    const finish = await call('POST', '/api/v1/auth/setup/finish', { body: { token, code } });
    expect(finish.json).toEqual({ email: CEO.email });

    const again = await call('POST', '/api/v1/auth/setup/start', {
      body: { token, password: NEW_PASSWORD },
    });
    expect(again).toMatchObject({
      status: 400,
      json: { detail: '유효하지 않거나 이미 사용한 관리자 설정 링크입니다.' },
    });

    clock.advance(30_000);
    const signedIn = await context.login(CEO.email, rfc6238(secret, clock.now), NEW_PASSWORD);
    expect((signedIn.json as { user: { permissions: string[] } }).user.permissions).toEqual(['*']);
  });

  it.each([
    [
      'a wrong link token',
      'wrong',
      NEW_PASSWORD,
      '유효하지 않거나 이미 사용한 관리자 설정 링크입니다.',
    ],
    ['a short password', null, 'short', '비밀번호는 12자 이상이어야 합니다.'],
    ['a password over 200 characters', null, 'x'.repeat(201), '비밀번호는 200자 이하여야 합니다.'],
  ])('refuses to start with %s', async (_, tokenSent, password, detail) => {
    const token = await openLink();
    const answer = await call('POST', '/api/v1/auth/setup/start', {
      body: { token: tokenSent ?? token, password },
    });
    expect(answer).toMatchObject({ status: 400, json: { detail } });
  });

  it('refuses any link while the workspace has an owner', async () => {
    const answer = await call('POST', '/api/v1/auth/setup/start', {
      body: { token: '', password: NEW_PASSWORD },
    });
    expect(answer).toMatchObject({
      status: 400,
      json: { detail: '유효하지 않거나 이미 사용한 관리자 설정 링크입니다.' },
    });
  });

  it('prints the one-time link when the command line starts without an owner', async () => {
    const args = ['--import', 'tsx', 'src/main.ts', '--http-port', '0', '--no-https'];
    const child = spawn(process.execPath, [...args, '--no-owner'], {
      cwd: new URL('..', import.meta.url).pathname,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    try {
      const banner: string[] = [];
      for await (const line of createInterface({ input: child.stdout })) {
        if (line.startsWith('DEVSERVER_READY ')) break;
        banner.push(line);
      }
      const link = banner.join('\n').match(/http:\/\/127\.0\.0\.1:\d+\/#\/setup\?token=([\w-]+)/);
      expect(link).not.toBeNull();
      const origin = new URL(link?.[0] ?? '').origin;
      const start = await fetch(`${origin}/api/v1/auth/setup/start`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ token: link?.[1], password: NEW_PASSWORD }),
      });
      expect(start.status).toBe(200);
    } finally {
      child.kill('SIGTERM');
      await once(child, 'exit');
    }
  }, 30_000);
});
