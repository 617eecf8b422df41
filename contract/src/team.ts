import type { RoleName } from './auth.ts';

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
  sensitive?: Record<string, string>;
}
