// The ways into an account besides signing in: redeeming an invitation, registering an
// authenticator, and activating the first administrator from the one-time owner link.
import { randomBytes } from 'node:crypto';
import { z } from 'zod';
import type {
  MfaFinishRequest,
  MfaStartResponse,
  OkResponse,
  SetupFinishResponse,
  SetupStartResponse,
} from '@tarnwick/contract/auth';
import { clientOf } from '../auth/guard.ts';
import { hashPassword, passwordMatches } from '../auth/passwords.ts';
import { matchingStep, newTotpSecret, provisioningUri } from '../auth/totp.ts';
import { HttpError } from '../http/errors.ts';
import { ENROLMENT_LIFETIME_MS, tokenDigest, type Member, type Workspace } from '../workspace.ts';
import type { ApiRouter } from './types.ts';

export const WRONG_PASSWORD = '이메일 또는 비밀번호가 올바르지 않습니다.';
export const ENROLMENT_EXPIRED =
  '인증 앱 등록 요청이 만료되었습니다. 등록을 처음부터 다시 시작하세요.';
export const WRONG_CODE = '인증 코드가 올바르지 않습니다. 인증 앱의 현재 코드를 입력하세요.';
export const INVITATION_INVALID = '유효하지 않거나 이미 사용한 초대 토큰입니다.';
export const PASSWORD_TOO_SHORT = '비밀번호는 12자 이상이어야 합니다.';
export const PASSWORD_TOO_LONG = '비밀번호는 200자 이하여야 합니다.';
export const NAME_REQUIRED = '표시 이름을 1자 이상 100자 이하로 입력하세요.';
export const SETUP_LINK_INVALID = '유효하지 않거나 이미 사용한 관리자 설정 링크입니다.';
export const SETUP_NOT_STARTED = '먼저 새 비밀번호를 설정하세요.';

const Text = (max: number) => z.string().max(max);

const MfaStartBody = z.object({ email: Text(320), password: Text(1024) });
const MfaFinishBody = z.object({
  token: Text(512),
  code: Text(16),
}) satisfies z.ZodType<MfaFinishRequest>;
const AcceptBody = z.object({ token: Text(512), name: Text(1000), password: Text(1024) });
const SetupStartBody = z.object({ token: Text(512), password: Text(1024) });
const SetupFinishBody = z.object({ token: Text(512), code: Text(16) });

// Counted in characters as the form counts them, not in UTF-16 units.
function checkNewPassword(password: string): void {
  const length = [...password].length;
  if (length < 12) throw new HttpError(400, PASSWORD_TOO_SHORT);
  if (length > 200) throw new HttpError(400, PASSWORD_TOO_LONG);
}

/**
 * The member who may register an authenticator with this password. A member who already has one
 * is answered exactly as a wrong password is, after the same hashing: a password alone must never
 * replace a registered authenticator, nor tell whoever tries it whether it was right.
 */
async function memberToEnrol(
  workspace: Workspace,
  email: string,
  password: string,
  client: string,
): Promise<Member> {
  const account = email.trim().toLowerCase();
  const attempt = workspace.throttle.begin({ kind: 'password', account, client });
  const member = workspace.memberByEmail(email);
  const right = await passwordMatches(password, member?.passwordHash);
  if (!member || !right || member.totpSecret) throw new HttpError(401, WRONG_PASSWORD);
  attempt.succeed();
  return member;
}

/** The step of a right authenticator code; a wrong one counts as a guess against the account. */
function confirmedStep(
  workspace: Workspace,
  member: Member,
  secret: string,
  code: string,
  client: string,
): number {
  const account = member.email.toLowerCase();
  const attempt = workspace.throttle.begin({ kind: 'code', account, client });
  const step = matchingStep(secret, code.trim(), workspace.now());
  if (step === null) throw new HttpError(400, WRONG_CODE);
  attempt.succeed();
  return step;
}

export function registerActivation(router: ApiRouter): void {
  router.post(
    '/auth/mfa/start',
    async ({ request, json, services: workspace }): Promise<{ body: MfaStartResponse }> => {
      const { email, password } = await json(MfaStartBody);
      const member = await memberToEnrol(workspace, email, password, clientOf(request));
      const secret = newTotpSecret();
      const token = randomBytes(24).toString('base64url');
      // One registration per member at a time, and none past its lifetime: the map stays as small
      // as the number of members.
      for (const [key, open] of workspace.enrolments)
        if (open.memberId === member.id || open.expiresAt <= workspace.now())
          workspace.enrolments.delete(key);
      workspace.enrolments.set(tokenDigest(token), {
        memberId: member.id,
        secret,
        expiresAt: workspace.now() + ENROLMENT_LIFETIME_MS,
      });
      return { body: { token, uri: provisioningUri(secret, member.email), secret } };
    },
  );

  router.post(
    '/auth/mfa/finish',
    async ({ request, json, services: workspace }): Promise<{ body: OkResponse }> => {
      const { token, code } = await json(MfaFinishBody);
      const key = tokenDigest(token);
      const enrolment = workspace.enrolments.get(key);
      const member = enrolment && workspace.members.get(enrolment.memberId);
      if (!enrolment || !member || enrolment.expiresAt <= workspace.now() || member.totpSecret) {
        throw new HttpError(400, ENROLMENT_EXPIRED);
      }
      const step = confirmedStep(workspace, member, enrolment.secret, code, clientOf(request));
      workspace.enrolments.delete(key);
      member.totpSecret = enrolment.secret;
      // The confirming code is spent: the first sign-in needs the next one.
      member.lastTotpStep = step;
      member.mustEnrol = false;
      workspace.audit.record({ action: 'auth.mfa_enrol', actorId: member.id, targetId: member.id });
      return { body: { ok: true } };
    },
  );

  router.post(
    '/invitations/accept',
    async ({ request, json, services: workspace }): Promise<{ body: OkResponse }> => {
      const body = await json(AcceptBody);
      const name = body.name.trim();
      if (name === '' || [...name].length > 100) throw new HttpError(400, NAME_REQUIRED);
      checkNewPassword(body.password);
      const attempt = workspace.throttle.begin({
        kind: 'invitation',
        account: null,
        client: clientOf(request),
      });
      const key = tokenDigest(body.token.trim());
      const invitation = workspace.invitations.get(key);
      const member = invitation && workspace.members.get(invitation.memberId);
      if (!invitation || !member || invitation.expiresAt <= workspace.now()) {
        throw new HttpError(400, INVITATION_INVALID);
      }
      attempt.succeed();
      // Spent before the slow hashing, so two racing requests cannot both redeem it.
      workspace.invitations.delete(key);
      const passwordHash = await hashPassword(body.password);
      // The member may have been suspended or let go while the hash was made: they stay so.
      if (member.status !== 'invited') throw new HttpError(400, INVITATION_INVALID);
      member.passwordHash = passwordHash;
      member.name = name;
      member.status = 'active';
      member.mustEnrol = true;
      workspace.audit.record({
        action: 'invitation.accept',
        actorId: member.id,
        targetId: member.id,
      });
      return { body: { ok: true } };
    },
  );

  /** The open owner setup this token belongs to; a wrong token counts against the client. */
  function openSetup(workspace: Workspace, token: string, client: string) {
    const attempt = workspace.throttle.begin({ kind: 'setup', account: null, client });
    const setup = workspace.ownerSetup;
    const owner = setup && workspace.members.get(setup.memberId);
    if (!setup || !owner || tokenDigest(token) !== setup.tokenHash) {
      throw new HttpError(400, SETUP_LINK_INVALID);
    }
    attempt.succeed();
    return { setup, owner };
  }

  router.post(
    '/auth/setup/start',
    async ({ request, json, services: workspace }): Promise<{ body: SetupStartResponse }> => {
      const { token, password } = await json(SetupStartBody);
      const client = clientOf(request);
      openSetup(workspace, token, client);
      checkNewPassword(password);
      const passwordHash = await hashPassword(password);
      // Checked again after hashing: the link may have been used meanwhile.
      const { setup, owner } = openSetup(workspace, token, client);
      const secret = newTotpSecret();
      setup.pending = { secret, passwordHash };
      return { body: { email: owner.email, uri: provisioningUri(secret, owner.email), secret } };
    },
  );

  router.post(
    '/auth/setup/finish',
    async ({ request, json, services: workspace }): Promise<{ body: SetupFinishResponse }> => {
      const { token, code } = await json(SetupFinishBody);
      const client = clientOf(request);
      const { setup, owner } = openSetup(workspace, token, client);
      if (!setup.pending) throw new HttpError(400, SETUP_NOT_STARTED);
      const step = confirmedStep(workspace, owner, setup.pending.secret, code, client);
      Object.assign(owner, {
        passwordHash: setup.pending.passwordHash,
        totpSecret: setup.pending.secret,
        lastTotpStep: step,
        status: 'active',
        mustEnrol: false,
      } satisfies Partial<Member>);
      workspace.ownerSetup = null;
      workspace.ownerSetupToken = null;
      workspace.audit.record({ action: 'owner.activate', actorId: owner.id, targetId: owner.id });
      return { body: { email: owner.email } };
    },
  );
}
