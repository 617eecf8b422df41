// The sign-in and session half of the workspace API.

export type RoleName = 'CEO' | 'EMPLOYEE' | 'HR' | 'FINANCE' | 'ENGINEER' | 'SUPPORT';

/** "*" grants everything; the rest are matched exactly, with no hierarchy between them. */
export const PERMISSIONS = [
  '*',
  'monitor',
  'finance:read',
  'mail',
  'chat',
  'docs:read',
  'docs:admin',
  'team:read',
  'tasks',
  'audit',
  'invite',
  'hr:read',
  'hr:write',
  'access:admin',
  'campaigns',
] as const;

export type Permission = (typeof PERMISSIONS)[number];

export type MemberStatus = 'active' | 'invited' | 'suspended' | 'departed';

/** GET /me, and `user` in the login answer. */
export interface CurrentUser {
  id: number;
  name: string;
  email: string;
  roles: RoleName[];
  permissions: Permission[];
  status: MemberStatus;
  team: string;
}

export interface LoginRequest {
  email: string;
  password: string;
  /** The authenticator code; may be empty for an account without one. */
  otp: string;
}

export interface TokenPair {
  access_token: string;
  refresh_token: string;
}

export interface LoginResponse extends TokenPair {
  user: CurrentUser;
}

export interface RefreshRequest {
  refresh_token: string;
}

/** Answer of calls whose content the client ignores (it still parses it). */
export interface OkResponse {
  ok: true;
}

export type WorkspaceMode = 'production' | 'development';

/** GET /settings. */
export interface WorkspaceSettings {
  mode: WorkspaceMode;
  agent_configured: boolean;
  external_mail: boolean;
  mfa_required: boolean;
}

/** POST /auth/mfa/start answers an enrolment handle and the authenticator's key. */
export interface MfaStartResponse {
  token: string;
  /** otpauth:// provisioning address for the QR code. */
  uri: string;
  /** The same key as Base32 text, for typing in by hand. */
  secret: string;
}

export interface MfaFinishRequest {
  token: string;
  code: string;
}

export interface InvitationAcceptRequest {
  token: string;
  name: string;
  password: string;
}

export interface SetupStartResponse {
  email: string;
  uri: string;
  secret: string;
}

export interface SetupFinishResponse {
  email: string;
}
