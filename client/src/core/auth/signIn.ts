import type { CurrentUser, LoginRequest, LoginResponse } from '@tarnwick/contract/auth';
import type { SessionStore } from '../api/session';

/**
 * A local part of letters, digits and _ ' + - in dot-separated runs, not ending in an apostrophe;
 * then domain labels that start with a letter or digit, the last one at least two letters.
 */
export const EMAIL_PATTERN =
  /^[\p{L}\p{N}_'+-]+(?:\.[\p{L}\p{N}_'+-]+)*(?<!')@(?:[\p{L}\p{N}][\p{L}\p{N}-]*\.)+\p{L}{2,}$/u;

export type LoginErrors = Partial<Record<'email' | 'password', string>>;

/**
 * The checks made before anything is sent; the code may be anything, also empty. A plain function
 * rather than a schema library: the sign-in screen is in the entry script, and this is all it needs.
 */
export function checkLogin(values: LoginRequest): LoginErrors {
  const errors: LoginErrors = {};
  if (!EMAIL_PATTERN.test(values.email)) errors.email = '이메일을 입력하세요';
  if (values.password === '') errors.password = '비밀번호를 입력하세요';
  return errors;
}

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
