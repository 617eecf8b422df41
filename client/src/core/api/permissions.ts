import type { CurrentUser, Permission } from '@tarnwick/contract/auth';

/** Exact match or "*": "docs:admin" does not imply "docs:read", and nothing is matched by prefix. */
export function hasPermission(
  user: CurrentUser | null | undefined,
  permission: Permission,
): boolean {
  if (!user) return false;
  return user.permissions.includes('*') || user.permissions.includes(permission);
}
