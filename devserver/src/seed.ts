// Demo data: a small Korean company with one member per role. Every account shares the demo
// password (printed at start, overridable with TARNWICK_DEMO_PASSWORD); each has its own
// authenticator key, also printed, to be added to an authenticator app by hand.
import type { MemberStatus, Permission, RoleName } from '@tarnwick/contract/auth';

export const DEFAULT_DEMO_PASSWORD = 'tarnwick-demo-2026';

export interface DemoMember {
  id: number;
  name: string;
  email: string;
  roles: RoleName[];
  team: string;
  status: MemberStatus;
  /** Base32 authenticator key; null for a member who has not registered an app yet. */
  totpSecret: string | null;
}

export const DEMO_MEMBERS: readonly DemoMember[] = [
  {
    id: 1,
    name: '한서진',
    email: 'seojin.han@tarnwick.kr',
    roles: ['CEO'],
    team: '경영진',
    status: 'active',
    totpSecret: 'SME6NSDKBWM6JQNRHRRJFJL2NK7WM2I3',
  },
  {
    id: 2,
    name: '윤가은',
    email: 'gaeun.yoon@tarnwick.kr',
    roles: ['HR'],
    team: '피플팀',
    status: 'active',
    totpSecret: 'IM7OPV3TRIQSWJEKHXQ6J462GDCTRGX3',
  },
  {
    id: 3,
    name: '박도윤',
    email: 'doyun.park@tarnwick.kr',
    roles: ['FINANCE'],
    team: '재무팀',
    status: 'active',
    totpSecret: 'W7ZUBGMLPGRPPGWU4GKMUSFPIA374IOW',
  },
  {
    id: 4,
    name: '이준호',
    email: 'junho.lee@tarnwick.kr',
    roles: ['ENGINEER'],
    team: '플랫폼팀',
    status: 'active',
    totpSecret: 'FG2JZUHFKPLCEEDPHL2S2MBGRR4OFWOP',
  },
  {
    id: 5,
    name: '최민지',
    email: 'minji.choi@tarnwick.kr',
    roles: ['SUPPORT'],
    team: '고객지원팀',
    status: 'active',
    totpSecret: '6ZEVSC3MJKDUMAZYO5XENGNBNAZR6TTM',
  },
  {
    id: 6,
    name: '정하늘',
    email: 'haneul.jung@tarnwick.kr',
    roles: ['EMPLOYEE'],
    team: '브랜드팀',
    status: 'active',
    totpSecret: 'HXYPFOK5JEU2NVFDL4Y4SKTYEVNHN55B',
  },
];

const EVERY_MEMBER: Permission[] = ['tasks', 'chat', 'mail', 'docs:read', 'team:read'];

/** The server decides permissions from roles; a member with several roles holds the union. */
export const ROLE_PERMISSIONS: Record<RoleName, Permission[]> = {
  CEO: ['*'],
  HR: [...EVERY_MEMBER, 'invite', 'hr:read', 'hr:write', 'audit', 'docs:admin'],
  FINANCE: [...EVERY_MEMBER, 'finance:read'],
  ENGINEER: [...EVERY_MEMBER, 'monitor'],
  SUPPORT: [...EVERY_MEMBER, 'monitor', 'campaigns'],
  EMPLOYEE: EVERY_MEMBER,
};

export function permissionsFor(roles: readonly RoleName[]): Permission[] {
  const held = new Set(roles.flatMap((role) => ROLE_PERMISSIONS[role]));
  return held.has('*') ? ['*'] : [...held];
}
