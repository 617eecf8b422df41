// The team screen's rules as plain functions: which actions a row offers, which roles an inviter may
// give, and each dialog's schema, defaults and exact body.
import * as z from 'zod/mini';
import type { CurrentUser } from '@tarnwick/contract/auth';
import {
  ASSIGNABLE_ROLES,
  QUENDA_PROJECT,
  type AccessChange,
  type AssignableRole,
  type InvitationRequest,
  type MemberUpdate,
  type TeamMember,
} from '@tarnwick/contract/team';
import { hasPermission } from '../../core/api/client';

const hasCeoRole = (roles: readonly string[]) => roles.includes('CEO');

/** "CEO" members can be looked at here, never changed. */
export const isProtected = (member: TeamMember) => hasCeoRole(member.roles);

/**
 * A record as the rows and dialogs read it: a record the server sent without its lists is drawn
 * with empty ones rather than blanking the whole screen.
 */
export function withLists(member: TeamMember): TeamMember {
  return {
    ...member,
    projects: Array.isArray(member.projects) ? member.projects : [],
    roles: Array.isArray(member.roles) ? member.roles : [],
  };
}

/** The server keeps at most this many characters in each HR text. */
export const HR_TEXT_LIMIT = 4000;

export interface RowActions {
  hr: boolean;
  access: boolean;
  suspend: boolean;
}

/** Each button under its own permission; "CEO" members are protected from every change. */
export function rowActions(user: CurrentUser, member: TeamMember): RowActions {
  const protectedMember = isProtected(member);
  return {
    hr: hasPermission(user, 'hr:read'),
    access: hasPermission(user, 'access:admin') && !protectedMember,
    suspend: hasPermission(user, 'hr:write') && !protectedMember && member.status === 'active',
  };
}

/** A CEO may invite with any role but "CEO"; everyone else only as "EMPLOYEE". */
export function invitableRoles(user: CurrentUser): readonly AssignableRole[] {
  return hasCeoRole(user.roles) ? ASSIGNABLE_ROLES : ['EMPLOYEE'];
}

export const inviteFormSchema = z.object({
  email: z.email('회사 이메일을 입력하세요.'),
  role: z.enum(ASSIGNABLE_ROLES),
});
export type InviteFormValues = z.infer<typeof inviteFormSchema>;

/** Every invitation grants the one project, with the one chosen role. */
export function toInvitationBody(values: InviteFormValues): InvitationRequest {
  return { email: values.email, roles: [values.role], projects: [QUENDA_PROJECT] };
}

export const accessFormSchema = z.object({
  role: z.enum(ASSIGNABLE_ROLES),
  quenda: z.boolean(),
});
export type AccessFormValues = z.infer<typeof accessFormSchema>;

const isAssignable = (role: string | undefined): role is AssignableRole =>
  (ASSIGNABLE_ROLES as readonly (string | undefined)[]).includes(role);

export function accessFormDefaults(member: TeamMember): AccessFormValues {
  const [first] = member.roles;
  return {
    role: isAssignable(first) ? first : 'EMPLOYEE',
    quenda: member.projects.includes(QUENDA_PROJECT),
  };
}

/** The member's projects this dialog does not grant: shown, and sent back unchanged. */
export const otherProjects = (member: TeamMember) =>
  member.projects.filter((project) => project !== QUENDA_PROJECT);

/**
 * The whole access, replaced: one role, the member's other projects kept with "Quenda" or without
 * it, and never extra permissions.
 */
export function toAccessBody(member: TeamMember, values: AccessFormValues): AccessChange {
  return {
    roles: [values.role],
    projects: [...otherProjects(member), ...(values.quenda ? [QUENDA_PROJECT] : [])],
    permissions: [],
  };
}

export const hrFormSchema = z.object({
  contact: z.string(),
  salary: z.string(),
  review: z.string(),
});
export type HrFormValues = z.infer<typeof hrFormSchema>;

export function hrFormDefaults(member: TeamMember): HrFormValues {
  const record = member.sensitive;
  return {
    contact: record?.contact ?? '',
    salary: record?.salary ?? '',
    review: record?.review ?? '',
  };
}

/** The stored record with the three texts set; keys this dialog does not show go back unchanged. */
export function toHrBody(member: TeamMember, values: HrFormValues): MemberUpdate {
  return {
    sensitive: {
      ...member.sensitive,
      contact: values.contact,
      salary: values.salary,
      review: values.review,
    },
  };
}

export const SUSPENSION: MemberUpdate = { status: 'suspended' };
export const DEPARTURE: MemberUpdate = { status: 'departed' };
