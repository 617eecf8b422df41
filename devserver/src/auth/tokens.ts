import { createHash, createHmac, randomBytes } from 'node:crypto';
import type { TokenPair } from '@tarnwick/contract/auth';

export interface SignInSession {
  id: string;
  userId: number;
  device: string;
  createdAt: number;
  expiresAt: number;
}

interface AccessGrant {
  sessionId: string;
  expiresAt: number;
}

/** The last exchange of a session's refresh token, for telling a lost answer from a copied token. */
interface LastRotation {
  /** Hash of the refresh token that was exchanged. */
  from: string;
  at: number;
  /** Whether the pair it gave has been used since: its access token or its refresh token. */
  used: boolean;
}

interface LiveSession extends SignInSession {
  /** Hashes of the session's access tokens, oldest first, at most ACCESS_KEPT of them. */
  access: string[];
  /** Hash of the one refresh token that works now. */
  refresh: string;
  /** Hashes of refresh tokens already exchanged, oldest first, at most SPENT_KEPT of them. */
  spent: string[];
  lastRotation: LastRotation | null;
}

export interface Authenticated {
  userId: number;
  sessionId: string;
}

const REFRESH_LIFETIME_MS = 30 * 24 * 3600 * 1000;
/** How long the token just exchanged still gives the same new pair, whatever happened since. */
export const REFRESH_GRACE_MS = 30_000;
/** Access tokens a session keeps: the newest, and a few before it still on their way. */
export const ACCESS_KEPT = 3;
/** Exchanged refresh tokens remembered per session: a month of refreshes every 15 minutes. */
export const SPENT_KEPT = 3000;

// Tokens are kept only as hashes: a dump of this store cannot be replayed against the server.
const digest = (token: string) => createHash('sha256').update(token).digest('hex');
const newToken = () => randomBytes(32).toString('base64url');

/** What a refresh token was exchanged for: a new pair, or the end of a session it was copied from. */
export type Rotation = { pair: TokenPair } | { reusedBy: number } | null;

/**
 * Sign-in sessions with their tokens. Every refresh replaces the refresh token, and the replaced one
 * is remembered as spent: when it comes back, either it was copied or the session's real holder is
 * about to lose out to whoever copied it, and both sides are stopped by ending the whole session.
 *
 * Except for the token exchanged last, when its answer may simply have been lost: the pair a refresh
 * gives is derived from the token exchanged (with a key only this process holds), so presenting that
 * token again gives the same pair without the store keeping any token in the clear. That holds for
 * a short grace after the exchange (two refreshes sent together) and for as long as the new pair has
 * not been used (the answer never arrived, and the client kept the old token for its next start).
 *
 * Sessions leave once past their lifetime, and each keeps a bounded number of hashes. All of it runs
 * on Node's single thread, and rotate() does not yield between lookup and removal.
 */
export class TokenStore {
  // In order of creation, and every session lives equally long: the expired ones are at the front.
  readonly #sessions = new Map<string, LiveSession>();
  readonly #access = new Map<string, AccessGrant>();
  readonly #refresh = new Map<string, string>();
  readonly #spent = new Map<string, string>();
  readonly #key = randomBytes(32);
  readonly #now: () => number;
  accessTtlSeconds: number;

  constructor(now: () => number, accessTtlSeconds: number) {
    this.#now = now;
    this.accessTtlSeconds = accessTtlSeconds;
  }

  /** How many sessions and token hashes are kept, for the checks that this store stays bounded. */
  get size(): number {
    return this.#sessions.size + this.#access.size + this.#refresh.size + this.#spent.size;
  }

  signIn(userId: number, device: string): TokenPair {
    this.#sweep();
    const now = this.#now();
    const session: LiveSession = {
      id: randomBytes(9).toString('base64url'),
      userId,
      device,
      createdAt: now,
      expiresAt: now + REFRESH_LIFETIME_MS,
      access: [],
      refresh: '',
      spent: [],
      lastRotation: null,
    };
    this.#sessions.set(session.id, session);
    return this.#issue(session, { access_token: newToken(), refresh_token: newToken() });
  }

  /**
   * A new pair for a live refresh token; null for an unknown, revoked or expired one. A token that
   * was already exchanged ends its session, access tokens included, and says whose it was, unless
   * it is the one exchanged last and its answer may have been lost (see the class). A session whose
   * member may no longer work (`mayContinue` says no) ends here instead of renewing, so a suspended
   * member's client stops refreshing and signs out.
   */
  rotate(refreshToken: string, mayContinue: (userId: number) => boolean): Rotation {
    this.#sweep();
    const key = digest(refreshToken);
    const spentIn = this.#spent.get(key);
    if (spentIn !== undefined) {
      const session = this.#sessions.get(spentIn);
      if (!session) return null;
      const last = session.lastRotation;
      const now = this.#now();
      if (last?.from === key && (now - last.at <= REFRESH_GRACE_MS || !last.used)) {
        if (!mayContinue(session.userId)) {
          this.revoke(session.id);
          return null;
        }
        return { pair: this.#issue(session, this.#successorOf(refreshToken)) };
      }
      this.revoke(spentIn);
      return { reusedBy: session.userId };
    }
    const sessionId = this.#refresh.get(key);
    const session = sessionId === undefined ? undefined : this.#sessions.get(sessionId);
    if (!session) return null;
    if (session.expiresAt <= this.#now() || !mayContinue(session.userId)) {
      this.revoke(session.id);
      return null;
    }
    this.#refresh.delete(key);
    this.#spent.set(key, session.id);
    session.spent.push(key);
    if (session.spent.length > SPENT_KEPT) this.#spent.delete(session.spent.shift() ?? '');
    session.lastRotation = { from: key, at: this.#now(), used: false };
    return { pair: this.#issue(session, this.#successorOf(refreshToken)) };
  }

  authenticate(accessToken: string): Authenticated | null {
    const key = digest(accessToken);
    const grant = this.#access.get(key);
    if (!grant || grant.expiresAt <= this.#now()) return null;
    const session = this.#sessions.get(grant.sessionId);
    if (!session) return null;
    if (session.lastRotation && session.access.at(-1) === key) session.lastRotation.used = true;
    return { userId: session.userId, sessionId: session.id };
  }

  /** Signing out works with an expired access token too: it still names the session to end. */
  sessionOf(accessToken: string): string | null {
    return this.#access.get(digest(accessToken))?.sessionId ?? null;
  }

  revoke(sessionId: string): boolean {
    const session = this.#sessions.get(sessionId);
    if (!session) return false;
    this.#sessions.delete(sessionId);
    for (const key of session.access) this.#access.delete(key);
    this.#refresh.delete(session.refresh);
    for (const key of session.spent) this.#spent.delete(key);
    return true;
  }

  /** Ends every session of a member: their access and refresh tokens stop working at once. */
  revokeAllOf(userId: number): void {
    for (const session of [...this.#sessions.values()])
      if (session.userId === userId) this.revoke(session.id);
  }

  /** Whether the session is still open: neither ended nor past its lifetime. */
  isLive(sessionId: string): boolean {
    const session = this.#sessions.get(sessionId);
    return session !== undefined && session.expiresAt > this.#now();
  }

  /** The member a live session belongs to, or undefined when there is no such session. */
  ownerOf(sessionId: string): number | undefined {
    return this.#sessions.get(sessionId)?.userId;
  }

  sessionsOf(userId: number): SignInSession[] {
    return [...this.#sessions.values()]
      .filter((session) => session.userId === userId && session.expiresAt > this.#now())
      .map(({ id, userId: owner, device, createdAt, expiresAt }) => ({
        id,
        userId: owner,
        device,
        createdAt,
        expiresAt,
      }));
  }

  /** The pair an exchange of `refreshToken` gives: the same every time it is asked for. */
  #successorOf(refreshToken: string): TokenPair {
    const derive = (purpose: string) =>
      createHmac('sha256', this.#key).update(`${purpose}\n${refreshToken}`).digest('base64url');
    return { access_token: derive('access'), refresh_token: derive('refresh') };
  }

  #issue(session: LiveSession, pair: TokenPair): TokenPair {
    const access = digest(pair.access_token);
    const refresh = digest(pair.refresh_token);
    this.#access.set(access, {
      sessionId: session.id,
      expiresAt: this.#now() + this.accessTtlSeconds * 1000,
    });
    if (session.access.at(-1) !== access) session.access.push(access);
    while (session.access.length > ACCESS_KEPT) this.#access.delete(session.access.shift() ?? '');
    session.refresh = refresh;
    this.#refresh.set(refresh, session.id);
    return pair;
  }

  /** Ends the sessions past their lifetime; they are all at the front. */
  #sweep(): void {
    const now = this.#now();
    for (const session of this.#sessions.values()) {
      if (session.expiresAt > now) return;
      this.revoke(session.id);
    }
  }
}
