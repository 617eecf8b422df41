import { describe, expect, it } from 'vitest';
import type { Permission, RoleName } from '@tarnwick/contract/auth';
import type { TeamMember } from '@tarnwick/contract/team';
import { testUser } from '../../core/testing/users';
import {
  accessFormDefaults,
  accessFormSchema,
  hrFormDefaults,
  invitableRoles,
  inviteFormSchema,
  rowActions,
  toAccessBody,
  withLists,
  toHrBody,
  toInvitationBody,
} from './teamForm';

const member = (fields: Partial<TeamMember> = {}): TeamMember => ({
  id: '4',
  name: '이준호',
  email: 'junho.lee@tarnwick.kr',
  team: '플랫폼팀',
  projects: ['Quenda'],
  roles: ['ENGINEER'],
  status: 'active',
  ...fields,
});

describe('the roles an inviter may offer', () => {
  it.each([
    [['CEO'], ['EMPLOYEE', 'HR', 'FINANCE', 'ENGINEER', 'SUPPORT']],
    [
      ['HR', 'CEO'],
      ['EMPLOYEE', 'HR', 'FINANCE', 'ENGINEER', 'SUPPORT'],
    ],
    [['HR'], ['EMPLOYEE']],
    [['ENGINEER', 'FINANCE'], ['EMPLOYEE']],
    [[], ['EMPLOYEE']],
  ] as [RoleName[], string[]][])('an inviter with %j offers %j', (roles, offered) => {
    // Permissions do not widen the choice: only the "CEO" role does.
    expect(invitableRoles(testUser({ roles, permissions: ['*'] }))).toEqual(offered);
  });
});

describe('row actions', () => {
  const ALL: Permission[] = ['hr:read', 'hr:write', 'access:admin'];
  it.each([
    ['a holder of all three, an active engineer', ALL, member(), [true, true, true]],
    ['"*", an active engineer', ['*'], member(), [true, true, true]],
    ['"*", the CEO', ['*'], member({ roles: ['CEO'] }), [true, false, false]],
    [
      '"*", a member who is also CEO',
      ['*'],
      member({ roles: ['HR', 'CEO'] }),
      [true, false, false],
    ],
    ['all three, a suspended member', ALL, member({ status: 'suspended' }), [true, true, false]],
    ['all three, a departed member', ALL, member({ status: 'departed' }), [true, true, false]],
    ['all three, an invited member', ALL, member({ status: 'invited' }), [true, true, false]],
    ['all three, a system account', ALL, member({ roles: [] }), [true, true, true]],
    ['only "hr:read"', ['hr:read'], member(), [true, false, false]],
    ['only "hr:write"', ['hr:write'], member(), [false, false, true]],
    ['only "access:admin"', ['access:admin'], member(), [false, true, false]],
    ['none of them', ['team:read'], member(), [false, false, false]],
  ] as [string, Permission[], TeamMember, boolean[]][])(
    'for %s',
    (_, permissions, target, [hr, access, suspend]) => {
      expect(rowActions(testUser({ permissions }), target)).toEqual({ hr, access, suspend });
    },
  );
});

describe('the bodies', () => {
  it.each(['EMPLOYEE', 'HR', 'SUPPORT'] as const)(
    'an invitation as %s: one role and always Quenda',
    (role) => {
      const values = inviteFormSchema.parse({ email: 'sora.kang@tarnwick.kr', role });
      expect(toInvitationBody(values)).toEqual({
        email: 'sora.kang@tarnwick.kr',
        roles: [role],
        projects: ['Quenda'],
      });
    },
  );

  it.each([
    ['an empty address', { email: '', role: 'EMPLOYEE' }],
    ['an address without a domain', { email: 'sora', role: 'EMPLOYEE' }],
    ['the CEO role', { email: 'sora@tarnwick.kr', role: 'CEO' }],
  ])('no invitation from %s', (_, values) => {
    expect(inviteFormSchema.safeParse(values).success).toBe(false);
  });

  it.each([
    ['several roles', member({ roles: ['FINANCE', 'HR'] }), { role: 'FINANCE', quenda: true }],
    ['no role', member({ roles: [], projects: [] }), { role: 'EMPLOYEE', quenda: false }],
    [
      'other projects only',
      member({ projects: ['브랜드 리뉴얼'] }),
      { role: 'ENGINEER', quenda: false },
    ],
  ])('the access form for a member with %s', (_, target, defaults) => {
    expect(accessFormDefaults(target)).toEqual(defaults);
  });

  it.each([
    [[], { role: 'FINANCE', quenda: true }, { roles: ['FINANCE'], projects: ['Quenda'] }],
    [['Quenda'], { role: 'EMPLOYEE', quenda: false }, { roles: ['EMPLOYEE'], projects: [] }],
    // Projects the dialog does not grant stay with the member, with or without "Quenda".
    [
      ['브랜드 리뉴얼', 'Quenda'],
      { role: 'HR', quenda: false },
      { roles: ['HR'], projects: ['브랜드 리뉴얼'] },
    ],
    [
      ['브랜드 리뉴얼'],
      { role: 'HR', quenda: true },
      { roles: ['HR'], projects: ['브랜드 리뉴얼', 'Quenda'] },
    ],
  ] as const)('an access change for projects %j from %j', (projects, values, expected) => {
    expect(
      toAccessBody(member({ projects: [...projects] }), accessFormSchema.parse(values)),
    ).toEqual({ ...expected, permissions: [] });
  });

  it('draws a record without its lists with empty ones', () => {
    const bare = { ...member(), projects: undefined, roles: undefined } as unknown as TeamMember;
    expect(withLists(bare)).toMatchObject({ projects: [], roles: [] });
  });

  it('an HR save sets the three texts and sends every other stored key back unchanged', () => {
    const target = member({
      sensitive: { contact: '010-1', salary: '연 1원', review: '좋음', level: 'P4' },
    });
    expect(hrFormDefaults(target)).toEqual({ contact: '010-1', salary: '연 1원', review: '좋음' });
    expect(toHrBody(target, { contact: '010-2', salary: '', review: '보통' })).toEqual({
      sensitive: { contact: '010-2', salary: '', review: '보통', level: 'P4' },
    });
  });

  it('an HR save for a member without a record starts from an empty one', () => {
    const target = member();
    expect(hrFormDefaults(target)).toEqual({ contact: '', salary: '', review: '' });
    expect(toHrBody(target, { contact: 'a', salary: 'b', review: 'c' })).toEqual({
      sensitive: { contact: 'a', salary: 'b', review: 'c' },
    });
  });
});
