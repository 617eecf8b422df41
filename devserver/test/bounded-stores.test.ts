// The in-memory stores of a long-running server stay within their bounds whatever callers send.
import { describe, expect, it } from 'vitest';
import { ACCOUNT_LIMIT, AttemptThrottle, WINDOW_MS, type CheckOf } from '../src/auth/throttle.ts';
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
    for (let client = 0; client < 5000; client += 1) {
      failing(throttle, { kind: 'invitation', account: null, client: `client-${client}` });
      expect(throttle.size).toBeLessThanOrEqual(1000);
    }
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
