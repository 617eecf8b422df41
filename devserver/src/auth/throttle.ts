// Guessing limits for every check of a secret someone types or pastes: passwords at sign-in and
// enrolment, the owner's setup link and invitation tokens. Only failed checks count, so signing in
// correctly any number of times is never slowed down; each failure counts against the account it
// named and against the client it came from, and either one reaching its limit stops further
// checks until its oldest failure leaves the window.
import { HttpError } from '../http/errors.ts';

export const WINDOW_MS = 15 * 60 * 1000;
export const ACCOUNT_LIMIT = 5;
export const CLIENT_LIMIT = 30;

export const tooManyAttempts = (seconds: number) =>
  `시도 횟수가 너무 많습니다. ${Math.max(1, Math.ceil(seconds / 60))}분 후 다시 시도하세요.`;

// Enough for every account and client of a busy day; past it the expired entries are swept.
const SWEEP_AT = 10_000;

export class AttemptThrottle {
  readonly #failures = new Map<string, number[]>();
  readonly #now: () => number;

  constructor(now: () => number) {
    this.#now = now;
  }

  /** Refuses with 429 and Retry-After while the account or the client is over its limit. */
  check(account: string | null, client: string): void {
    const waits = [
      account === null ? 0 : this.#wait(`account:${account}`, ACCOUNT_LIMIT),
      this.#wait(`client:${client}`, CLIENT_LIMIT),
    ];
    const seconds = Math.ceil(Math.max(...waits) / 1000);
    if (seconds > 0)
      throw new HttpError(429, tooManyAttempts(seconds), { 'Retry-After': String(seconds) });
  }

  fail(account: string | null, client: string): void {
    if (this.#failures.size > SWEEP_AT) this.#sweep();
    const now = this.#now();
    for (const key of account === null
      ? [`client:${client}`]
      : [`account:${account}`, `client:${client}`])
      this.#failures.set(key, [...this.#recent(key), now]);
  }

  /** A correct password ends the account's run of failures; the client's stay counted. */
  succeed(account: string): void {
    this.#failures.delete(`account:${account}`);
  }

  clear(): void {
    this.#failures.clear();
  }

  #recent(key: string): number[] {
    const since = this.#now() - WINDOW_MS;
    return (this.#failures.get(key) ?? []).filter((at) => at > since);
  }

  /** Milliseconds until the key may be checked again; 0 when it may now. */
  #wait(key: string, limit: number): number {
    const recent = this.#recent(key);
    if (recent.length < limit) return 0;
    return (recent[recent.length - limit] ?? 0) + WINDOW_MS - this.#now();
  }

  #sweep(): void {
    for (const key of [...this.#failures.keys()])
      if (this.#recent(key).length === 0) this.#failures.delete(key);
  }
}
