import { z } from 'zod';
import type { LoginResponse, OkResponse, TokenPair } from '@tarnwick/contract/auth';
import { bearerToken, clientOf, describeDevice } from '../auth/guard.ts';
import { passwordMatches } from '../auth/passwords.ts';
import { matchingStep } from '../auth/totp.ts';
import { HttpError } from '../http/errors.ts';
import type { ApiRouter } from './types.ts';

export const WRONG_CREDENTIALS = '이메일, 비밀번호 또는 인증 코드가 올바르지 않습니다.';
export const CODE_ALREADY_USED =
  '이미 사용한 인증 코드입니다. 인증 앱의 다음 코드로 바뀐 뒤 다시 로그인하세요.';
export const ACCOUNT_UNAVAILABLE = '사용할 수 없는 계정입니다. 관리자에게 문의하세요.';
export const AUTHENTICATOR_REQUIRED =
  '인증 앱 등록이 필요합니다. 로그인 화면에서 인증 앱 등록을 먼저 완료하세요.';
export const SESSION_EXPIRED = '로그인 세션이 만료되었습니다. 다시 로그인해 주세요.';

const LoginBody = z.object({
  email: z.string().max(320),
  password: z.string().max(1024),
  otp: z.string().max(16).default(''),
});

const RefreshBody = z.object({ refresh_token: z.string().max(512) });

export function registerAuth(router: ApiRouter): void {
  router.post(
    '/auth/login',
    async ({ request, json, services: workspace }): Promise<{ body: LoginResponse }> => {
      const { email, password, otp } = await json(LoginBody);
      const account = email.trim().toLowerCase();
      // Counted from here, before the hashing, and taken back only when both secrets prove right.
      const attempt = workspace.throttle.begin(
        { kind: 'password', account, client: clientOf(request) },
        { bothSecrets: true },
      );
      const member = workspace.memberByEmail(email);
      // Refused sign-ins are recorded against the member they named, unknown addresses against
      // nobody; the password and the code are never recorded. While a guessing limit holds, every
      // refusal is the same 429, so nothing tells a guesser which secret was right.
      const refuse = (status: number, detail: string) => {
        workspace.audit.record({
          action: 'auth.login',
          actorId: member?.id ?? '',
          targetId: member?.id,
          outcome: 'denied',
        });
        return attempt.heldFor > 0 ? attempt.refusal() : new HttpError(status, detail);
      };
      if (!(await passwordMatches(password, member?.passwordHash)) || !member) {
        throw refuse(401, WRONG_CREDENTIALS);
      }

      if (member.totpSecret) {
        const step = matchingStep(member.totpSecret, otp.trim(), workspace.now());
        if (step === null) throw refuse(401, WRONG_CREDENTIALS);
        if (step <= member.lastTotpStep) {
          attempt.withdraw();
          throw refuse(401, CODE_ALREADY_USED);
        }
        member.lastTotpStep = step;
      } else {
        // The right password of an account without an authenticator is no failed guess, but it
        // is no full match either: while a limit holds it gets the same 429 as everything else.
        attempt.withdraw();
        if (attempt.heldFor > 0) throw attempt.refusal();
        if (workspace.settings.mfa_required || member.mustEnrol)
          throw refuse(403, AUTHENTICATOR_REQUIRED);
      }
      attempt.withdraw();
      if (member.status !== 'active') {
        workspace.audit.record({
          action: 'auth.login',
          actorId: member.id,
          targetId: member.id,
          outcome: 'denied',
        });
        throw new HttpError(403, ACCOUNT_UNAVAILABLE);
      }

      attempt.succeed();
      const pair = workspace.tokens.signIn(member.id, describeDevice(request));
      workspace.audit.record({ action: 'auth.login', actorId: member.id, targetId: member.id });
      return { body: { ...pair, user: workspace.currentUser(member) } };
    },
  );

  router.post(
    '/auth/refresh',
    async ({ json, services: workspace }): Promise<{ body: TokenPair }> => {
      const { refresh_token } = await json(RefreshBody);
      const rotation = workspace.tokens.rotate(
        refresh_token,
        (memberId) => workspace.members.get(memberId)?.status === 'active',
      );
      if (rotation && 'reusedBy' in rotation)
        workspace.audit.record({
          action: 'auth.refresh_reuse',
          actorId: rotation.reusedBy,
          targetId: rotation.reusedBy,
          outcome: 'denied',
        });
      if (!rotation || !('pair' in rotation)) throw new HttpError(401, SESSION_EXPIRED);
      return { body: rotation.pair };
    },
  );

  // Ends the session named by the access token, expired or not; without one there is nothing to end,
  // and signing out still succeeds so the client can finish its own clean-up.
  router.post('/auth/logout', ({ request, services: workspace }): { body: OkResponse } => {
    const sessionId = workspace.tokens.sessionOf(bearerToken(request));
    if (sessionId) workspace.tokens.revoke(sessionId);
    return { body: { ok: true } };
  });
}
