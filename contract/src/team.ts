import type { Permission, RoleName } from './auth.ts';

/** The roles this workspace grants by invitation or access change, in the order they are offered. */
export const ASSIGNABLE_ROLES = ['EMPLOYEE', 'HR', 'FINANCE', 'ENGINEER', 'SUPPORT'] as const;
export type AssignableRole = (typeof ASSIGNABLE_ROLES)[number];

/** The one project the team screen grants. */
export const QUENDA_PROJECT = 'Quenda';

/** The HR record of a member; keys beyond these three are kept and sent back unchanged. */
export interface SensitiveRecord {
  contact?: string;
  salary?: string;
  review?: string;
  [key: string]: string | undefined;
}

/** What an HR record may hold: entries, and characters per key and per value. */
export const SENSITIVE_LIMITS = { entries: 20, keyLength: 40, valueLength: 4000 } as const;

/** An item of GET /team; also the member list behind the task board's assignee choice. */
export interface TeamMember {
  id: string;
  name: string;
  email?: string;
  team: string;
  projects: string[];
  /** Empty for a system account. */
  roles: RoleName[];
  /** "active", "suspended", "departed"; other values are shown as they come. */
  status: string;
  /** Present only for readers holding "hr:read". */
  sensitive?: SensitiveRecord;
}

/** POST /invitations. */
export interface InvitationRequest {
  email: string;
  /** The one role the new member starts with. */
  roles: RoleName[];
  projects: string[];
}

export interface InvitationResponse {
  /** Shown once; the server keeps only its hash. */
  invitation_token: string;
}

/** PATCH /team/{id}: one change at a time. */
export type MemberUpdate = { status: 'suspended' | 'departed' } | { sensitive: SensitiveRecord };

/** PATCH /team/{id}/access: replaces the member's whole access. */
export interface AccessChange {
  roles: RoleName[];
  projects: string[];
  /** Always empty: permissions follow from the role. */
  permissions: Permission[];
}
