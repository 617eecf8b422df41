import * as z from 'zod/mini';
import type { CurrentUser, LoginRequest, LoginResponse } from '@tarnwick/contract/auth';
import type { SessionStore } from '../api/session';

/**
 * A local part of letters, digits and _ ' + - in dot-separated runs, not ending in an apostrophe;
 * then domain labels that start with a letter or digit, the last one at least two letters.
 */
export const EMAIL_PATTERN =
  /^[\p{L}\p{N}_'+-]+(?:\.[\p{L}\p{N}_'+-]+)*(?<!')@(?:[\p{L}\p{N}][\p{L}\p{N}-]*\.)+\p{L}{2,}$/u;

export const loginSchema = z.object({
  email: z.string().check(z.regex(EMAIL_PATTERN, '이메일을 입력하세요')),
  password: z.string().check(z.minLength(1, '비밀번호를 입력하세요')),
  otp: z.string(),
});

export interface SignInDeps {
  postJson<T>(path: string, body: unknown): Promise<T>;
  saveRefreshToken(token: string): Promise<void>;
  session: Pick<SessionStore, 'set'>;
}

/**
 * The user counts as signed in only once the refresh token is kept: a keychain that refuses it
 * would otherwise leave a session that cannot survive the next start or the next expiry.
 */
export async function signIn(values: LoginRequest, deps: SignInDeps): Promise<CurrentUser> {
  const answer = await deps.postJson<LoginResponse>('/auth/login', values);
  await deps.saveRefreshToken(answer.refresh_token);
  deps.session.set(answer.user, answer.access_token);
  return answer.user;
}
