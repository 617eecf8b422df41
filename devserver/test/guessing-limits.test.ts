import { describe, expect, it } from 'vitest';
import { ACCOUNT_LIMIT, CLIENT_LIMIT, WINDOW_MS } from '../src/auth/throttle.ts';
import { CEO, demoMember, PASSWORD, withTestServer, type Answer } from './helpers.ts';

const context = withTestServer();
const { call, clock } = context;

const WRONG = 'not-the-password-at-all';
const NEW_PASSWORD = '새-비밀번호-2026-봄';
const HR = demoMember('HR');

const signIn = (email: string, password: string, secret = CEO.totpSecret) =>
  context.login(email, context.code(secret), password);
const startEnrolment = (email: string, password: string) =>
  call('POST', '/api/v1/auth/mfa/start', { body: { email, password } });

async function invited(email = 'sora.kang@tarnwick.kr') {
  const answer = await call('POST', '/__test__/invitations', { body: { email } });
  return (answer.json as { token: string }).token;
}
const accept = (token: string) =>
  call('POST', '/api/v1/invitations/accept', {
    body: { token, name: '강소라', password: NEW_PASSWORD },
  });

/** A member who has a password and no authenticator yet, as enrolment finds them. */
async function joinedWithoutAuthenticator() {
  await accept(await invited());
  return 'sora.kang@tarnwick.kr';
}

function expectThrottled(answer: Answer) {
  expect(answer.status).toBe(429);
  expect((answer.json as { detail: string }).detail).toMatch(
    /^시도 횟수가 너무 많습니다\. \d+분 후/,
  );
  const wait = Number(answer.headers.get('retry-after'));
  expect(wait).toBeGreaterThan(0);
  expect(wait).toBeLessThanOrEqual(WINDOW_MS / 1000);
}

// Each check of a secret: a wrong guess, the right one, and which limit stops the guessing.
const CHECKS: [
  string,
  number,
  () => Promise<{ wrong: () => Promise<Answer>; right: () => Promise<Answer> }>,
][] = [
  [
    'sign-in',
    ACCOUNT_LIMIT,
    async () => ({
      wrong: () => signIn(CEO.email, WRONG),
      right: () => signIn(CEO.email, PASSWORD),
    }),
  ],
  [
    'enrolment',
    ACCOUNT_LIMIT,
    async () => {
      const email = await joinedWithoutAuthenticator();
      return {
        wrong: () => startEnrolment(email, WRONG),
        right: () => startEnrolment(email, NEW_PASSWORD),
      };
    },
  ],
  [
    'owner setup',
    CLIENT_LIMIT,
    async () => {
      const { token } = (await call('POST', '/__test__/owner-setup')).json as { token: string };
      const start = (tried: string) =>
        call('POST', '/api/v1/auth/setup/start', {
          body: { token: tried, password: NEW_PASSWORD },
        });
      return { wrong: () => start(`${token}x`), right: () => start(token) };
    },
  ],
  [
    'invitation acceptance',
    CLIENT_LIMIT,
    async () => {
      const token = await invited();
      return { wrong: () => accept(`${token}x`), right: () => accept(token) };
    },
  ],
];

describe('guessing limits', () => {
  it.each(CHECKS)(
    'stop %s after %i wrong guesses, the right secret included, until the window passes',
    async (_, limit, prepare) => {
      const { wrong, right } = await prepare();
      for (let attempt = 0; attempt < limit; attempt += 1) {
        const answer = await wrong();
        expect(answer.status, `guess ${attempt + 1}`).not.toBe(429);
      }
      expectThrottled(await right());
      clock.advance(WINDOW_MS);
      expect((await right()).status).toBe(200);
    },
  );

  it('never slows down correct sign-ins, however many', async () => {
    for (let round = 0; round < ACCOUNT_LIMIT * 2; round += 1) {
      expect((await signIn(CEO.email, PASSWORD)).status).toBe(200);
      clock.advance(30_000);
    }
  });

  it('starts the count again after a correct sign-in', async () => {
    for (let round = 0; round < 2; round += 1) {
      for (let attempt = 0; attempt < ACCOUNT_LIMIT - 1; attempt += 1)
        expect((await signIn(CEO.email, WRONG)).status).toBe(401);
      expect((await signIn(CEO.email, PASSWORD)).status).toBe(200);
      clock.advance(30_000);
    }
  });

  it('holds back one account without holding back the others from the same client', async () => {
    for (let attempt = 0; attempt < ACCOUNT_LIMIT; attempt += 1) await signIn(CEO.email, WRONG);
    expectThrottled(await signIn(CEO.email, PASSWORD));
    expectThrottled(await signIn(CEO.email.toUpperCase(), PASSWORD));
    expect((await signIn(HR.email, PASSWORD, HR.totpSecret)).status).toBe(200);
  });

  // Each guess costs a full password hash, so this one takes a while on a busy machine.
  it('holds back a client that guesses across many accounts', { timeout: 60_000 }, async () => {
    for (let attempt = 0; attempt < CLIENT_LIMIT; attempt += 1)
      await signIn(`guess${attempt}@tarnwick.kr`, WRONG);
    expectThrottled(await signIn(HR.email, PASSWORD, HR.totpSecret));
  });

  it('counts wrong authenticator codes against the account too', async () => {
    for (let attempt = 0; attempt < ACCOUNT_LIMIT; attempt += 1)
      await context.login(CEO.email, '000000', PASSWORD);
    expectThrottled(await signIn(CEO.email, PASSWORD));
  });

  it('is cleared by the test reset', async () => {
    for (let attempt = 0; attempt < ACCOUNT_LIMIT; attempt += 1) await signIn(CEO.email, WRONG);
    await call('POST', '/__test__/reset');
    expect((await signIn(CEO.email, PASSWORD)).status).toBe(200);
  });
});

describe('enrolment without a second factor', () => {
  // The right password of a member who has an authenticator must not be told from a wrong one.
  it('answers an enrolled member the same with the right password as with a wrong one', async () => {
    const right = await startEnrolment(CEO.email, PASSWORD);
    const wrong = await startEnrolment(CEO.email, WRONG);
    const unknown = await startEnrolment('nobody@tarnwick.kr', PASSWORD);
    expect(right.status).toBe(401);
    for (const other of [wrong, unknown]) {
      expect(other.status).toBe(right.status);
      expect(other.json).toEqual(right.json);
    }
  });

  it('still starts for a member without an authenticator, with the right password only', async () => {
    const email = await joinedWithoutAuthenticator();
    expect((await startEnrolment(email, WRONG)).status).toBe(401);
    expect((await startEnrolment(email, NEW_PASSWORD)).status).toBe(200);
  });
});
