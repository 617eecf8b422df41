import type { CurrentUser } from '@tarnwick/contract/auth';

export function testUser(overrides: Partial<CurrentUser> = {}): CurrentUser {
  return {
    id: 1,
    name: '김하린',
    email: 'harin.kim@tarnwick.kr',
    roles: ['EMPLOYEE'],
    permissions: ['tasks'],
    status: 'active',
    team: '경영지원',
    ...overrides,
  };
}
