import { z } from 'zod';
import { PERMISSIONS } from '@tarnwick/contract/auth';
import type { ItemList } from '@tarnwick/contract/lists';
import {
  ASSIGNABLE_ROLES,
  QUENDA_PROJECT,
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

export const MEMBER_NOT_FOUND = '구성원을 찾을 수 없습니다.';
export const CEO_PROTECTED = 'CEO 계정은 이 화면에서 변경할 수 없습니다.';
export const ONLY_CEO_INVITES_ROLES = 'EMPLOYEE 외의 역할로 초대하려면 CEO 권한이 필요합니다.';
export const ALREADY_MEMBER = '이미 등록된 이메일입니다.';
export const NOT_ACTIVE = '활성 상태인 구성원만 일시중지할 수 있습니다.';
export const ALREADY_DEPARTED = '이미 퇴사 처리된 구성원입니다.';

const OneRole = z.array(z.enum(ASSIGNABLE_ROLES)).length(1);
const Projects = z.array(z.literal(QUENDA_PROJECT)).max(1);

const InvitationBody = z.object({
  email: z.email().max(320),
  roles: OneRole,
  projects: Projects,
}) satisfies z.ZodType<InvitationRequest>;

const SensitiveBody = z.record(z.string().max(40), z.string().max(4000));

const MemberUpdateBody = z.union([
  z.strictObject({ status: z.enum(['suspended', 'departed']) }),
  z.strictObject({
    sensitive: SensitiveBody.refine(
      (record) => Object.keys(record).length <= 20,
      'at most 20 entries',
    ),
  }),
]) satisfies z.ZodType<MemberUpdate>;

const AccessBody = z.object({
  roles: OneRole,
  projects: Projects,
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
      if (role !== 'EMPLOYEE' && !isCeo(inviter)) {
        workspace.audit.record({
          action: 'invitation.create',
          actorId: inviter.id,
          outcome: 'denied',
        });
        throw new HttpError(403, ONLY_CEO_INVITES_ROLES);
      }
      if (workspace.memberByEmail(body.email)) throw new HttpError(409, ALREADY_MEMBER);
      const { memberId, token } = workspace.invite(body.email, [role]);
      workspace.team.setProjects(memberId, body.projects);
      workspace.audit.record({
        action: 'invitation.create',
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
    member.roles = [...body.roles];
    member.permissionOverride = null;
    workspace.team.setProjects(member.id, body.projects);
    // The new access holds from the member's next sign-in: every session made under the old one ends.
    workspace.tokens.revokeAllOf(member.id);
    workspace.audit.record({ action, actorId: actor.id, targetId: member.id });
    return { body: memberRecord(workspace, member, workspace.holds(actor, 'hr:read')) };
  });
}
