import { describe, expect, it } from 'vitest';
import { CLIENT_LIMIT, PAIR_LIMIT, WINDOW_MS } from '../src/auth/throttle.ts';
import { CEO, demoMember, PASSWORD, rfc6238, withTestServer, type Answer } from './helpers.ts';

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

/** A six-digit code that matches none of the steps the server accepts around now. */
function wrongCode(secret: string) {
  const near = [-30_000, 0, 30_000].map((offset) => rfc6238(secret, clock.now + offset));
  let guess = 0;
  while (near.includes(String(guess).padStart(6, '0'))) guess += 1;
  return String(guess).padStart(6, '0');
}

const finishEnrolment = (token: string, code: string) =>
  call('POST', '/api/v1/auth/mfa/finish', { body: { token, code } });

async function enrolmentOf(email: string) {
  const answer = await startEnrolment(email, NEW_PASSWORD);
  return answer.json as { token: string; secret: string };
}

interface Check {
  wrong: () => Promise<Answer>;
  right: () => Promise<Answer>;
}

// Each check of a secret, the limit that stops guessing it, and whether the right secret still gets
// through while the limit holds: only sign-in, which needs two secrets, lets a full match through.
const CHECKS: [string, number, boolean, () => Promise<Check>][] = [
  [
    'sign-in',
    PAIR_LIMIT,
    true,
    async () => ({
      wrong: () => signIn(CEO.email, WRONG),
      right: () => signIn(CEO.email, PASSWORD),
    }),
  ],
  [
    'enrolment',
    PAIR_LIMIT,
    false,
    async () => {
      const email = await joinedWithoutAuthenticator();
      return {
        wrong: () => startEnrolment(email, WRONG),
        right: () => startEnrolment(email, NEW_PASSWORD),
      };
    },
  ],
  [
    'enrolment code',
    PAIR_LIMIT,
    false,
    async () => {
      const email = await joinedWithoutAuthenticator();
      const { token, secret } = await enrolmentOf(email);
      return {
        wrong: () => finishEnrolment(token, wrongCode(secret)),
        // A fresh enrolment each time, since the first one lapses before the window does.
        right: async () => {
          const started = await startEnrolment(email, NEW_PASSWORD);
          if (started.status !== 200) return started;
          const fresh = started.json as { token: string; secret: string };
          return finishEnrolment(fresh.token, context.code(fresh.secret));
        },
      };
    },
  ],
  [
    'owner setup',
    CLIENT_LIMIT,
    false,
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
    'owner setup code',
    PAIR_LIMIT,
    false,
    async () => {
      const { token } = (await call('POST', '/__test__/owner-setup')).json as { token: string };
      const started = await call('POST', '/api/v1/auth/setup/start', {
        body: { token, password: NEW_PASSWORD },
      });
      const { secret } = started.json as { secret: string };
      const finish = (code: string) =>
        call('POST', '/api/v1/auth/setup/finish', { body: { token, code } });
      return { wrong: () => finish(wrongCode(secret)), right: () => finish(context.code(secret)) };
    },
  ],
  [
    'invitation acceptance',
    CLIENT_LIMIT,
    false,
    async () => {
      const token = await invited();
      return { wrong: () => accept(`${token}x`), right: () => accept(token) };
    },
  ],
];

describe('guessing limits', () => {
  it.each(CHECKS)(
    'stop %s after %i wrong guesses until the window passes (full match let through: %s)',
    async (_, limit, fullMatchPasses, prepare) => {
      const { wrong, right } = await prepare();
      for (let attempt = 0; attempt < limit; attempt += 1) {
        const answer = await wrong();
        expect(answer.status, `guess ${attempt + 1}`).not.toBe(429);
      }
      expectThrottled(await wrong());
      if (fullMatchPasses) expect((await right()).status).toBe(200);
      else expectThrottled(await right());
      clock.advance(WINDOW_MS);
      expect((await right()).status).toBe(200);
    },
  );

  // A guess is counted before the slow hash, so guesses sent together fare no better than in turn.
  it.each(CHECKS)(
    'let no more than the limit of a parallel burst of %s guesses through',
    async (_, limit, __, prepare) => {
      const { wrong } = await prepare();
      const answers = await Promise.all(Array.from({ length: limit * 4 }, () => wrong()));
      const statuses = answers.map((answer) => answer.status);
      expect(statuses.filter((status) => status !== 429)).toHaveLength(limit);
    },
  );

  it('never slows down correct sign-ins, however many', async () => {
    for (let round = 0; round < PAIR_LIMIT * 2; round += 1) {
      expect((await signIn(CEO.email, PASSWORD)).status).toBe(200);
      clock.advance(30_000);
    }
  });

  it('starts the count again after a correct sign-in', async () => {
    for (let round = 0; round < 2; round += 1) {
      for (let attempt = 0; attempt < PAIR_LIMIT - 1; attempt += 1)
        expect((await signIn(CEO.email, WRONG)).status).toBe(401);
      expect((await signIn(CEO.email, PASSWORD)).status).toBe(200);
      clock.advance(30_000);
    }
  });

  // While the account is held, a guess with one secret right must look like one with none right.
  it('answers every sign-in short of a full match the same while the account is held', async () => {
    for (let attempt = 0; attempt < PAIR_LIMIT; attempt += 1) await signIn(CEO.email, WRONG);
    expectThrottled(await context.login(CEO.email, wrongCode(CEO.totpSecret), PASSWORD));
    expectThrottled(await signIn(CEO.email.toUpperCase(), WRONG));
    expect((await signIn(CEO.email.toUpperCase(), PASSWORD)).status).toBe(200);
    expect((await signIn(HR.email, PASSWORD, HR.totpSecret)).status).toBe(200);
  });

  it('counts wrong authenticator codes against the account too', async () => {
    for (let attempt = 0; attempt < PAIR_LIMIT; attempt += 1)
      expect((await context.login(CEO.email, '000000', PASSWORD)).status).toBe(401);
    expectThrottled(await context.login(CEO.email, '000000', PASSWORD));
  });

  // Each guess costs a full password hash, so this one takes a while on a busy machine.
  it(
    'holds back a client that guesses across many accounts, but not the members it names',
    { timeout: 60_000 },
    async () => {
      for (let attempt = 0; attempt < CLIENT_LIMIT; attempt += 1)
        await signIn(`guess${attempt}@tarnwick.kr`, WRONG);
      expectThrottled(await signIn('guess-more@tarnwick.kr', WRONG));
      expectThrottled(await signIn(HR.email, WRONG, HR.totpSecret));
      expect((await signIn(HR.email, PASSWORD, HR.totpSecret)).status).toBe(200);
    },
  );

  // On the demo server, and behind a proxy, every client has the same address.
  it('keeps a client counter per kind of secret', async () => {
    const token = await invited();
    for (let attempt = 0; attempt < CLIENT_LIMIT; attempt += 1) await accept(`made-up-${attempt}`);
    expectThrottled(await accept(token));
    expect((await signIn(HR.email, WRONG, HR.totpSecret)).status).toBe(401);
    expect((await startEnrolment(HR.email, WRONG)).status).toBe(401);
  });

  it('is cleared by the test reset', async () => {
    for (let attempt = 0; attempt < PAIR_LIMIT; attempt += 1) await signIn(CEO.email, WRONG);
    await call('POST', '/__test__/reset');
    expect((await signIn(CEO.email, WRONG)).status).toBe(401);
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
