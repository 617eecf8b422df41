// The in-memory stores of a long-running server stay within their bounds whatever callers send.
import { describe, expect, it } from 'vitest';
import { ACCOUNT_LIMIT, AttemptThrottle, WINDOW_MS, type CheckOf } from '../src/auth/throttle.ts';
import { AuditTrail, TARGET_ID_LENGTH } from '../src/audit.ts';
import { ACCESS_KEPT, SPENT_KEPT, TokenStore } from '../src/auth/tokens.ts';
import { ChatStore } from '../src/chat/store.ts';
import { ANSWER_LIFETIME_MS, ANSWERS_PER_MEMBER, MailStore } from '../src/mail/store.ts';
import { testClock } from './helpers.ts';

const failing = (throttle: AttemptThrottle, check: CheckOf) => {
  throttle.begin(check, { bothSecrets: true });
};

describe('guessing limits, in the store', () => {
  it('holds an account guessed from many clients, each under its own limit', () => {
    const clock = testClock();
    const throttle = new AttemptThrottle(() => clock.now);
    const guess = (client: number): CheckOf => ({
      kind: 'password',
      account: 'ceo@tarnwick.kr',
      client: `10.0.0.${client}`,
    });
    for (let client = 0; client < ACCOUNT_LIMIT; client += 1) {
      expect(throttle.begin(guess(client), { bothSecrets: true }).heldFor).toBe(0);
      clock.advance(1);
    }
    expect(throttle.begin(guess(ACCOUNT_LIMIT), { bothSecrets: true }).heldFor).toBeGreaterThan(0);
    expect(() => throttle.begin(guess(ACCOUNT_LIMIT))).toThrow(/시도 횟수가 너무 많습니다/);
  });

  it('keeps at most its counters, the freshest, with many failing clients', () => {
    const clock = testClock();
    const throttle = new AttemptThrottle(() => clock.now, 1000);
    let largest = 0;
    for (let client = 0; client < 5000; client += 1) {
      failing(throttle, { kind: 'invitation', account: null, client: `client-${client}` });
      largest = Math.max(largest, throttle.size);
    }
    expect(largest).toBe(1000);
    // The last client's failures are still counted.
    for (let attempt = 1; attempt < 30; attempt += 1)
      failing(throttle, { kind: 'invitation', account: null, client: 'client-4999' });
    expect(() =>
      throttle.begin({ kind: 'invitation', account: null, client: 'client-4999' }),
    ).toThrow();
  });

  it('lets counters go once their failures leave the window', () => {
    const clock = testClock();
    const throttle = new AttemptThrottle(() => clock.now);
    for (let client = 0; client < 100; client += 1)
      failing(throttle, { kind: 'password', account: `a${client}@tarnwick.kr`, client: 'x' });
    expect(throttle.size).toBe(201);
    clock.advance(WINDOW_MS + 1);
    failing(throttle, { kind: 'setup', account: null, client: 'y' });
    expect(throttle.size).toBe(1);
  });
});

describe('sessions', () => {
  it('keeps a bounded number of hashes however often one session is refreshed', () => {
    const clock = testClock();
    const store = new TokenStore(() => clock.now, 900);
    let pair = store.signIn(1, 'test');
    for (let round = 0; round < SPENT_KEPT + 500; round += 1) {
      const rotation = store.rotate(pair.refresh_token, () => true);
      if (!rotation || !('pair' in rotation)) throw new Error(`rotation ${round} refused`);
      pair = rotation.pair;
      clock.advance(1000);
    }
    // The session, its current refresh token, its last access tokens and the spent ones it keeps.
    expect(store.size).toBe(1 + 1 + ACCESS_KEPT + SPENT_KEPT);
    expect(store.authenticate(pair.access_token)).not.toBeNull();
  });

  it('lets sessions go once past their lifetime', () => {
    const clock = testClock();
    const store = new TokenStore(() => clock.now, 900);
    for (let member = 0; member < 100; member += 1) store.signIn(member, 'test');
    clock.advance(30 * 24 * 3600_000);
    const last = store.signIn(1, 'test');
    expect(store.size).toBe(3);
    expect(store.authenticate(last.access_token)).toMatchObject({ userId: 1 });
  });
});

describe('audit trail', () => {
  it('keeps its newest records, each caller-chosen id cut short, newest first', () => {
    const clock = testClock();
    const trail = new AuditTrail(() => clock.now, 100);
    for (let attempt = 0; attempt < 1000; attempt += 1)
      trail.record({
        action: 'mail.update',
        actorId: 1,
        targetId: `${attempt}-${'x'.repeat(12_000)}`,
      });
    expect(trail.size).toBeLessThanOrEqual(125);
    const page = trail.page(0, 150);
    expect(page).toHaveLength(100);
    expect(page[0]?.target_id).toMatch(/^999-x+…$/);
    expect([...(page[0]?.target_id ?? '')]).toHaveLength(TARGET_ID_LENGTH);
    expect(page.at(-1)?.target_id).toMatch(/^900-/);
    expect(trail.page(95, 10).map((event) => event.target_id.split('-')[0])).toEqual([
      '904',
      '903',
      '902',
      '901',
      '900',
    ]);
  });
});

describe('mail request ids', () => {
  it('keeps a bounded number per member, and none past their lifetime', () => {
    const clock = testClock();
    const mail = new MailStore(() => clock.now);
    const summary = mail.messages[0];
    if (!summary) throw new Error('no seeded message');
    const answer = { fingerprint: 'f', status: 201, messageId: summary.id, summary };
    for (let request = 0; request < ANSWERS_PER_MEMBER * 3; request += 1)
      mail.answered.set(1, `request-${request}`, answer);
    expect(mail.answered.size).toBe(ANSWERS_PER_MEMBER);
    expect(mail.answered.get(1, `request-${ANSWERS_PER_MEMBER * 3 - 1}`)).toBeDefined();
    expect(mail.answered.get(1, 'request-0')).toBeUndefined();

    clock.advance(ANSWER_LIFETIME_MS);
    expect(mail.answered.get(1, `request-${ANSWERS_PER_MEMBER * 3 - 1}`)).toBeUndefined();
    mail.answered.set(1, 'after', answer);
    expect(mail.answered.size).toBe(1);
  });
});

describe('chat', () => {
  it('stores only what generated traffic keeps, and still finds every kept message', () => {
    const clock = testClock();
    const chat = new ChatStore(() => clock.now);
    chat.reset(new Map([[1, '김대표']]));
    const seeded = chat.size;
    const posted: string[] = [];
    for (let count = 0; count < 5000; count += 1) {
      posted.push(chat.post('general', 1, '김대표', `업무 메시지 #${count}`, '').id);
      if (posted.length > 50) chat.remove(posted.shift() ?? '');
    }
    expect(chat.size).toBe(seeded + 50);
    expect(chat.message(posted[0] ?? '')).toBeDefined();
    expect(chat.messages('general', '업무 메시지 #4999')).toHaveLength(1);
    expect(chat.messages('general', '업무 메시지 #0')).toHaveLength(0);
  });
});
