import { z } from 'zod';
import { PERMISSIONS } from '@tarnwick/contract/auth';
import type { ItemList } from '@tarnwick/contract/lists';
import {
  ASSIGNABLE_ROLES,
  QUENDA_PROJECT,
  SENSITIVE_LIMITS,
  type AccessChange,
  type InvitationRequest,
  type InvitationResponse,
  type MemberUpdate,
  type TeamMember,
} from '@tarnwick/contract/team';
import { permitted } from '../auth/guard.ts';
import { HttpError } from '../http/errors.ts';
import type { ApiRouter } from '../routes/types.ts';
import type { Member, Workspace } from '../workspace.ts';
import { issueInvitation } from './invitations.ts';

export { ALREADY_MEMBER, OUTSIDE_DOMAIN } from './invitations.ts';

export const MEMBER_NOT_FOUND = '구성원을 찾을 수 없습니다.';
export const CEO_PROTECTED = 'CEO 계정은 이 화면에서 변경할 수 없습니다.';
export const ONLY_CEO_INVITES_ROLES = 'EMPLOYEE 외의 역할로 초대하려면 CEO 권한이 필요합니다.';
export const NOT_ACTIVE = '활성 상태인 구성원만 일시중지할 수 있습니다.';
export const ALREADY_DEPARTED = '이미 퇴사 처리된 구성원입니다.';
export const PROJECT_NOT_GRANTABLE = `이 화면에서는 ${QUENDA_PROJECT} 프로젝트 접근만 부여할 수 있습니다.`;

const OneRole = z.array(z.enum(ASSIGNABLE_ROLES)).length(1);
const Projects = z.array(z.literal(QUENDA_PROJECT)).max(1);

const InvitationBody = z.object({
  email: z.email().max(320),
  roles: OneRole,
  projects: Projects,
}) satisfies z.ZodType<InvitationRequest>;

const SensitiveBody = z
  .record(
    z
      .string()
      .max(
        SENSITIVE_LIMITS.keyLength,
        `인사 정보 항목 이름은 ${SENSITIVE_LIMITS.keyLength}자 이하로 입력하세요.`,
      ),
    z
      .string()
      .max(
        SENSITIVE_LIMITS.valueLength,
        `인사 정보 항목은 ${SENSITIVE_LIMITS.valueLength.toLocaleString('ko-KR')}자 이하로 입력하세요.`,
      ),
  )
  .refine(
    (record) => Object.keys(record).length <= SENSITIVE_LIMITS.entries,
    `인사 정보는 ${SENSITIVE_LIMITS.entries}개 항목까지 저장할 수 있습니다.`,
  );

const MemberUpdateBody = z.union([
  z.strictObject({ status: z.enum(['suspended', 'departed']) }),
  z.strictObject({ sensitive: SensitiveBody }),
]) satisfies z.ZodType<MemberUpdate>;

const AccessBody = z.object({
  roles: OneRole,
  projects: z.array(z.string().max(100)).max(50),
  // Permissions follow from the role; a list of its own would let an administrator grant "*".
  permissions: z.array(z.enum(PERMISSIONS)).max(0),
}) satisfies z.ZodType<AccessChange>;

const isCeo = (member: Member) => member.roles.includes('CEO');

/** The record as the list shows it; the HR record only for readers allowed to see it. */
function memberRecord(workspace: Workspace, member: Member, withSensitive: boolean): TeamMember {
  const profile = workspace.team.profile(member.id);
  return {
    id: String(member.id),
    name: member.name,
    email: member.email,
    team: member.team,
    projects: profile.projects,
    roles: [...member.roles],
    status: member.status,
    ...(withSensitive ? { sensitive: profile.sensitive } : {}),
  };
}

/**
 * A member the caller may change: an unknown id answers 404, and "CEO" members are refused (and the
 * attempt recorded) whatever the caller holds.
 */
function changeableMember(workspace: Workspace, id: string, actorId: number, action: string) {
  const member = /^\d+$/.test(id) ? workspace.members.get(Number(id)) : undefined;
  if (!member) throw new HttpError(404, MEMBER_NOT_FOUND);
  if (isCeo(member)) {
    workspace.audit.record({ action, actorId, targetId: member.id, outcome: 'denied' });
    throw new HttpError(403, CEO_PROTECTED);
  }
  return member;
}

/**
 * The member's projects after an access change. This screen grants only Quenda; every other project
 * the member has came from elsewhere and stays, whether or not the request repeats it. A request
 * that names another project the member does not have is refused rather than half carried out.
 */
function projectsAfter(current: readonly string[], requested: readonly string[]): string[] {
  if (requested.some((project) => project !== QUENDA_PROJECT && !current.includes(project)))
    throw new HttpError(422, PROJECT_NOT_GRANTABLE);
  const kept = current.filter((project) => project !== QUENDA_PROJECT);
  if (!requested.includes(QUENDA_PROJECT)) return kept;
  return current.includes(QUENDA_PROJECT) ? [...current] : [...kept, QUENDA_PROJECT];
}

export function registerTeam(router: ApiRouter): void {
  router.get('/team', ({ request, services: workspace }): { body: ItemList<TeamMember> } => {
    const { member: reader } = permitted(workspace, request, 'team:read');
    const withSensitive = workspace.holds(reader, 'hr:read');
    const items = [...workspace.members.values()].map((member) =>
      memberRecord(workspace, member, withSensitive),
    );
    return { body: { items } };
  });

  router.post(
    '/invitations',
    async ({
      request,
      json,
      services: workspace,
    }): Promise<{ status: number; body: InvitationResponse }> => {
      const { member: inviter } = permitted(workspace, request, 'invite', {
        action: 'invitation.create',
      });
      const body = await json(InvitationBody);
      const [role = 'EMPLOYEE'] = body.roles;
      // A reissue keeps the pending invitation's role, so it is the one the inviter must be able
      // to grant: otherwise anyone who may invite could void the CEO's invitation for a role.
      const pending = workspace.memberByEmail(body.email);
      const granted = pending?.status === 'invited' ? pending.roles : [role];
      if (granted.some((name) => name !== 'EMPLOYEE') && !isCeo(inviter)) {
        workspace.audit.record({
          action: 'invitation.create',
          actorId: inviter.id,
          targetId: pending?.id,
          outcome: 'denied',
        });
        throw new HttpError(403, ONLY_CEO_INVITES_ROLES);
      }
      const { memberId, token, reissued } = issueInvitation(workspace, body.email, [role]);
      if (!reissued) workspace.team.setProjects(memberId, body.projects);
      workspace.audit.record({
        action: reissued ? 'invitation.reissue' : 'invitation.create',
        actorId: inviter.id,
        targetId: memberId,
      });
      return { status: 201, body: { invitation_token: token } };
    },
  );

  router.patch('/team/:id', async ({ request, params, json, services: workspace }) => {
    const { member: actor } = permitted(workspace, request, 'hr:write', {
      action: 'member.update',
      targetId: params.id,
    });
    const body = await json(MemberUpdateBody);
    const action =
      'sensitive' in body
        ? 'member.hr_update'
        : body.status === 'suspended'
          ? 'member.suspend'
          : 'member.depart';
    const member = changeableMember(workspace, params.id ?? '', actor.id, action);
    if ('sensitive' in body) {
      workspace.team.setSensitive(member.id, body.sensitive);
    } else if (body.status === 'suspended') {
      if (member.status !== 'active') throw new HttpError(409, NOT_ACTIVE);
      member.status = 'suspended';
      workspace.endAccessOf(member.id);
    } else {
      if (member.status === 'departed') throw new HttpError(409, ALREADY_DEPARTED);
      member.status = 'departed';
      workspace.endAccessOf(member.id);
    }
    workspace.audit.record({ action, actorId: actor.id, targetId: member.id });
    return { body: memberRecord(workspace, member, workspace.holds(actor, 'hr:read')) };
  });

  router.patch('/team/:id/access', async ({ request, params, json, services: workspace }) => {
    const action = 'member.access';
    const { member: actor } = permitted(workspace, request, 'access:admin', {
      action,
      targetId: params.id,
    });
    const body = await json(AccessBody);
    const member = changeableMember(workspace, params.id ?? '', actor.id, action);
    const projects = projectsAfter(workspace.team.profile(member.id).projects, body.projects);
    member.roles = [...body.roles];
    member.permissionOverride = null;
    workspace.team.setProjects(member.id, projects);
    // The new access holds from the member's next sign-in: every session made under the old one ends.
    workspace.tokens.revokeAllOf(member.id);
    workspace.audit.record({ action, actorId: actor.id, targetId: member.id });
    return { body: memberRecord(workspace, member, workspace.holds(actor, 'hr:read')) };
  });
}
