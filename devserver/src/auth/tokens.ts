import { createHash, randomBytes } from 'node:crypto';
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

export interface Authenticated {
  userId: number;
  sessionId: string;
}

const REFRESH_LIFETIME_MS = 30 * 24 * 3600 * 1000;

// Tokens are kept only as hashes: a dump of this store cannot be replayed against the server.
const digest = (token: string) => createHash('sha256').update(token).digest('hex');
const newToken = () => randomBytes(32).toString('base64url');

/** What a refresh token was exchanged for: a new pair, or the end of a session it was copied from. */
export type Rotation = { pair: TokenPair } | { reusedBy: number } | null;

/**
 * Sign-in sessions with their tokens. Every refresh replaces the refresh token, and the replaced one
 * is remembered as spent: when it comes back, either it was copied or the session's real holder is
 * about to lose out to whoever copied it, and both sides are stopped by ending the whole session.
 * All of it runs on Node's single thread, and rotate() does not yield between lookup and removal.
 */
export class TokenStore {
  readonly #sessions = new Map<string, SignInSession>();
  readonly #access = new Map<string, AccessGrant>();
  readonly #refresh = new Map<string, string>();
  /** Refresh tokens already exchanged, by hash, with their session, for as long as it lives. */
  readonly #spent = new Map<string, string>();
  readonly #now: () => number;
  accessTtlSeconds: number;

  constructor(now: () => number, accessTtlSeconds: number) {
    this.#now = now;
    this.accessTtlSeconds = accessTtlSeconds;
  }

  signIn(userId: number, device: string): TokenPair {
    const now = this.#now();
    const session: SignInSession = {
      id: randomBytes(9).toString('base64url'),
      userId,
      device,
      createdAt: now,
      expiresAt: now + REFRESH_LIFETIME_MS,
    };
    this.#sessions.set(session.id, session);
    return this.#issue(session.id);
  }

  /**
   * A new pair for a live refresh token; null for an unknown, revoked or expired one. A token that
   * was already exchanged ends its session, access tokens included, and says whose it was. A
   * session whose member may no longer work (`mayContinue` says no) ends here instead of renewing,
   * so a suspended member's client stops refreshing and signs out.
   */
  rotate(refreshToken: string, mayContinue: (userId: number) => boolean): Rotation {
    const key = digest(refreshToken);
    const spentIn = this.#spent.get(key);
    if (spentIn !== undefined) {
      const userId = this.#sessions.get(spentIn)?.userId;
      this.revoke(spentIn);
      return userId === undefined ? null : { reusedBy: userId };
    }
    const sessionId = this.#refresh.get(key);
    if (sessionId === undefined) return null;
    this.#refresh.delete(key);
    this.#spent.set(key, sessionId);
    const session = this.#sessions.get(sessionId);
    if (!session || session.expiresAt <= this.#now()) return null;
    if (!mayContinue(session.userId)) {
      this.revoke(sessionId);
      return null;
    }
    return { pair: this.#issue(sessionId) };
  }

  authenticate(accessToken: string): Authenticated | null {
    const grant = this.#access.get(digest(accessToken));
    if (!grant || grant.expiresAt <= this.#now()) return null;
    const session = this.#sessions.get(grant.sessionId);
    if (!session) return null;
    return { userId: session.userId, sessionId: session.id };
  }

  /** Signing out works with an expired access token too: it still names the session to end. */
  sessionOf(accessToken: string): string | null {
    return this.#access.get(digest(accessToken))?.sessionId ?? null;
  }

  revoke(sessionId: string): boolean {
    if (!this.#sessions.delete(sessionId)) return false;
    for (const [key, grant] of this.#access)
      if (grant.sessionId === sessionId) this.#access.delete(key);
    for (const [key, owner] of this.#refresh) if (owner === sessionId) this.#refresh.delete(key);
    for (const [key, owner] of this.#spent) if (owner === sessionId) this.#spent.delete(key);
    return true;
  }

  /** Ends every session of a member: their access and refresh tokens stop working at once. */
  revokeAllOf(userId: number): void {
    for (const session of [...this.#sessions.values()])
      if (session.userId === userId) this.revoke(session.id);
  }

  /** The member a live session belongs to, or undefined when there is no such session. */
  ownerOf(sessionId: string): number | undefined {
    return this.#sessions.get(sessionId)?.userId;
  }

  sessionsOf(userId: number): SignInSession[] {
    return [...this.#sessions.values()].filter(
      (session) => session.userId === userId && session.expiresAt > this.#now(),
    );
  }

  #issue(sessionId: string): TokenPair {
    const access = newToken();
    const refresh = newToken();
    this.#access.set(digest(access), {
      sessionId,
      expiresAt: this.#now() + this.accessTtlSeconds * 1000,
    });
    this.#refresh.set(digest(refresh), sessionId);
    return { access_token: access, refresh_token: refresh };
  }
}
