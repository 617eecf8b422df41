// Guessing limits for every check of a secret someone types or pastes: passwords at sign-in and
// enrolment, authenticator codes, the owner's setup link and invitation tokens.
//
// Only failed checks count, so signing in correctly any number of times is never slowed down. A
// failure counts three times: against the account from this client (the tight limit), against the
// account from anywhere (a higher one, for guessing spread over many clients), and against the
// client for this kind of secret only, so that made-up invitation tokens do not hold back anyone's
// sign-in from the same address (on the demo server every client is 127.0.0.1, and behind a proxy
// every user shares the proxy's address).
//
// An attempt is counted when it starts, before the slow password hash, and taken back when the
// secret proves right: requests that arrive while others are still hashing see those as failures
// already, so a burst in parallel gets no further than the same requests one after another.
//
// A limit that anyone can reach must not lock the member out. Sign-in needs two secrets, so while a
// limit holds it is still checked, and only a full match gets through: everything else answers 429
// whatever was right, which tells a guesser nothing. Checks of one secret alone refuse outright.
import { HttpError } from '../http/errors.ts';

export const WINDOW_MS = 15 * 60 * 1000;
/** Failures for one account from one client. */
export const PAIR_LIMIT = 5;
/** Failures for one account from all clients together. */
export const ACCOUNT_LIMIT = 25;
/** Failures from one client for one kind of secret, whichever accounts they named. */
export const CLIENT_LIMIT = 30;
/** Counters kept at most; past it the ones whose last failure is oldest go first. */
export const MAX_COUNTERS = 50_000;

export type SecretKind = 'password' | 'code' | 'invitation' | 'setup';

export const tooManyAttempts = (seconds: number) =>
  `시도 횟수가 너무 많습니다. ${Math.max(1, Math.ceil(seconds / 60))}분 후 다시 시도하세요.`;

export interface CheckOf {
  kind: SecretKind;
  /** The account the secret belongs to, lower case; null when it names none (a one-time token). */
  account: string | null;
  client: string;
}

/** One check of a secret, counted as failed from the moment it starts. */
export interface Attempt {
  /** Seconds until the limit that held this attempt frees it; 0 when none held it. */
  readonly heldFor: number;
  /** The 429 for this attempt. */
  refusal(): HttpError;
  /** The secret was right: the attempt is taken back and the account's run from this client ends. */
  succeed(): void;
  /** Not a guess after all (a right password whose code was already used): taken back only. */
  withdraw(): void;
}

export class AttemptThrottle {
  // Each counter holds its failure times, oldest first, at most its limit of them (only the last
  // ones decide a wait). The map is in order of each counter's latest failure, since a failure
  // moves its counter to the end: the counters whose failures have all left the window are always
  // at the front, and dropping them costs no more than the failures that made them.
  readonly #counters = new Map<string, number[]>();
  readonly #now: () => number;
  readonly #maxCounters: number;

  constructor(now: () => number, maxCounters = MAX_COUNTERS) {
    this.#now = now;
    this.#maxCounters = maxCounters;
  }

  /** How many counters are kept, for the checks that this store stays bounded. */
  get size(): number {
    return this.#counters.size;
  }

  /**
   * Starts a check. A check of one secret alone is refused with 429 while a limit holds, without
   * counting; a check of two secrets (`bothSecrets`) goes on, and the caller lets only a full match
   * through (`heldFor` says whether it must).
   */
  begin(check: CheckOf, options: { bothSecrets?: boolean } = {}): Attempt {
    const keys = this.#keysOf(check);
    const now = this.#now();
    const waitMs = Math.max(...keys.map(([key, limit]) => this.#wait(key, limit, now)));
    const heldFor = Math.ceil(waitMs / 1000);
    const refusal = () =>
      new HttpError(429, tooManyAttempts(heldFor), { 'Retry-After': String(heldFor) });
    if (heldFor > 0 && !options.bothSecrets) throw refusal();
    this.#sweep(now);
    for (const [key, limit] of keys) this.#add(key, limit, now);
    let open = true;
    const takeBack = () => {
      if (!open) return;
      open = false;
      for (const [key] of keys) this.#remove(key, now);
    };
    return {
      heldFor,
      refusal,
      succeed: () => {
        takeBack();
        if (check.account !== null) this.#counters.delete(pairKey(check.account, check.client));
      },
      withdraw: takeBack,
    };
  }

  clear(): void {
    this.#counters.clear();
  }

  #keysOf({ kind, account, client }: CheckOf): [string, number][] {
    const keys: [string, number][] = [[`client:${kind}:${client}`, CLIENT_LIMIT]];
    if (account !== null)
      keys.push([pairKey(account, client), PAIR_LIMIT], [`account:${account}`, ACCOUNT_LIMIT]);
    return keys;
  }

  /** Milliseconds until the key may be checked again; 0 when it may now. */
  #wait(key: string, limit: number, now: number): number {
    const times = this.#counters.get(key) ?? [];
    const recent = times.filter((at) => at > now - WINDOW_MS);
    if (recent.length < limit) return 0;
    return (recent[recent.length - limit] ?? 0) + WINDOW_MS - now;
  }

  #add(key: string, limit: number, now: number): void {
    const times = this.#counters.get(key) ?? [];
    this.#counters.delete(key);
    this.#counters.set(key, [...times.filter((at) => at > now - WINDOW_MS), now].slice(-limit));
    if (this.#counters.size > this.#maxCounters) {
      const oldest = this.#counters.keys().next();
      if (!oldest.done) this.#counters.delete(oldest.value);
    }
  }

  #remove(key: string, at: number): void {
    const times = this.#counters.get(key);
    if (!times) return;
    const index = times.lastIndexOf(at);
    if (index >= 0) times.splice(index, 1);
    if (times.length === 0) this.#counters.delete(key);
  }

  /** Drops the counters at the front whose latest failure has left the window. */
  #sweep(now: number): void {
    for (const [key, times] of this.#counters) {
      const latest = times[times.length - 1] ?? 0;
      if (latest > now - WINDOW_MS) return;
      this.#counters.delete(key);
    }
  }
}

const pairKey = (account: string, client: string) => `pair:${account}\n${client}`;
