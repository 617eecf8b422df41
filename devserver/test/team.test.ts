import { describe, expect, it } from 'vitest';
import type { RoleName } from '@tarnwick/contract/auth';
import type { TeamMember } from '@tarnwick/contract/team';
import { FORBIDDEN } from '../src/http/errors.ts';
import { SESSION_EXPIRED } from '../src/routes/auth.ts';
import {
  ALREADY_DEPARTED,
  ALREADY_MEMBER,
  CEO_PROTECTED,
  NOT_ACTIVE,
  ONLY_CEO_INVITES_ROLES,
  PROJECT_NOT_GRANTABLE,
} from '../src/team/routes.ts';
import { demoMember, withTestServer } from './helpers.ts';

const context = withTestServer();
const { call } = context;

async function signIn(role: RoleName) {
  const member = demoMember(role);
  const answer = await context.login(member.email, context.code(member.totpSecret));
  return answer.json as { access_token: string; refresh_token: string };
}

const tokenOf = async (role: RoleName) => (await signIn(role)).access_token;

const teamOf = async (token: string) =>
  ((await call('GET', '/api/v1/team', { token })).json as { items: TeamMember[] }).items;

const invitation = (email: string, role: string = 'EMPLOYEE') => ({
  email,
  roles: [role],
  projects: ['Quenda'],
});

const trail = (count: number) => context.server.workspace.audit.page(0, count);

describe('GET /team', () => {
  it('lists the members in order with their projects, and the HR record only to HR readers', async () => {
    const ceoView = await teamOf(await tokenOf('CEO'));
    expect(ceoView.map((member) => member.name)).toEqual([
      '한서진',
      '윤가은',
      '박도윤',
      '이준호',
      '최민지',
      '정하늘',
    ]);
    expect(ceoView[3]).toEqual({
      id: '4',
      name: '이준호',
      email: 'junho.lee@tarnwick.kr',
      team: '플랫폼팀',
      projects: ['Quenda'],
      roles: ['ENGINEER'],
      status: 'active',
      sensitive: expect.objectContaining({ contact: expect.stringMatching(/^010-/) }),
    });
    expect((await teamOf(await tokenOf('HR')))[0]?.sensitive).toBeDefined();
    for (const member of await teamOf(await tokenOf('ENGINEER')))
      expect(member).not.toHaveProperty('sensitive');
  });

  it('answers 401 without a session and 403 without "team:read"', async () => {
    expect((await call('GET', '/api/v1/team')).status).toBe(401);
    await call('POST', '/__test__/permissions', {
      body: { email: demoMember('EMPLOYEE').email, permissions: ['tasks'] },
    });
    const answer = await call('GET', '/api/v1/team', { token: await tokenOf('EMPLOYEE') });
    expect(answer.status).toBe(403);
    expect(answer.json).toEqual({ detail: FORBIDDEN });
  });
});

describe('refusals', () => {
  it.each([
    ['POST', '/api/v1/invitations', 'ENGINEER', invitation('new@tarnwick.kr'), FORBIDDEN],
    ['PATCH', '/api/v1/team/4', 'FINANCE', { status: 'suspended' }, FORBIDDEN],
    ['PATCH', '/api/v1/team/4', 'SUPPORT', { sensitive: { contact: '' } }, FORBIDDEN],
    [
      'PATCH',
      '/api/v1/team/4/access',
      'HR',
      { roles: ['HR'], projects: [], permissions: [] },
      FORBIDDEN,
    ],
    ['PATCH', '/api/v1/team/1', 'HR', { status: 'suspended' }, CEO_PROTECTED],
    ['PATCH', '/api/v1/team/1', 'HR', { status: 'departed' }, CEO_PROTECTED],
    ['PATCH', '/api/v1/team/1', 'CEO', { sensitive: { contact: '' } }, CEO_PROTECTED],
    [
      'PATCH',
      '/api/v1/team/1/access',
      'CEO',
      { roles: ['HR'], projects: [], permissions: [] },
      CEO_PROTECTED,
    ],
    [
      'POST',
      '/api/v1/invitations',
      'HR',
      invitation('new@tarnwick.kr', 'FINANCE'),
      ONLY_CEO_INVITES_ROLES,
    ],
  ] as const)(
    '%s %s by %s answers 403 and is recorded as denied',
    async (method, path, role, body, detail) => {
      const answer = await call(method, path, { token: await tokenOf(role), body });
      expect(answer.status).toBe(403);
      expect(answer.json).toEqual({ detail });
      expect(trail(1)[0]).toMatchObject({
        actor_id: String(demoMember(role).id),
        outcome: 'denied',
      });
    },
  );

  it.each([
    [
      'an invitation for "CEO"',
      '/api/v1/invitations',
      'POST',
      invitation('a@tarnwick.kr', 'CEO'),
      '역할',
    ],
    [
      'an invitation with two roles',
      '/api/v1/invitations',
      'POST',
      { ...invitation('a@tarnwick.kr'), roles: ['HR', 'SUPPORT'] },
      '역할',
    ],
    [
      'an invitation to another project',
      '/api/v1/invitations',
      'POST',
      { ...invitation('a@tarnwick.kr'), projects: ['Nova'] },
      '프로젝트',
    ],
    [
      'an invitation without a valid address',
      '/api/v1/invitations',
      'POST',
      invitation('not-an-address'),
      '이메일',
    ],
    [
      'an access change granting permissions',
      '/api/v1/team/4/access',
      'PATCH',
      { roles: ['HR'], projects: [], permissions: ['*'] },
      '권한',
    ],
    [
      'an access change without a role',
      '/api/v1/team/4/access',
      'PATCH',
      { roles: [], projects: [], permissions: [] },
      '역할',
    ],
    ['a status change back to active', '/api/v1/team/4', 'PATCH', { status: 'active' }, null],
    [
      'a status change with an HR record',
      '/api/v1/team/4',
      'PATCH',
      { status: 'departed', sensitive: {} },
      null,
    ],
    [
      'an HR record holding a number',
      '/api/v1/team/4',
      'PATCH',
      { sensitive: { salary: 8400 } },
      '인사 정보',
    ],
  ] as const)('refuses %s with 422 and a Korean detail', async (_, path, method, body, field) => {
    const answer = await call(method, path, { token: await tokenOf('CEO'), body });
    expect(answer.status).toBe(422);
    const { detail } = answer.json as { detail: unknown };
    expect(detail).toEqual(expect.stringMatching(/[가-힣]/));
    if (field) expect(detail).toContain(field);
  });

  it.each([
    [
      'an over-long HR text',
      { contact: 'x'.repeat(4001) },
      '인사 정보 항목은 4,000자 이하로 입력하세요.',
    ],
    [
      'an over-long HR key',
      { ['k'.repeat(41)]: '' },
      '인사 정보 항목 이름은 40자 이하로 입력하세요.',
    ],
    [
      'too many HR keys',
      Object.fromEntries(Array.from({ length: 21 }, (_, index) => [`key${index}`, ''])),
      '인사 정보는 20개 항목까지 저장할 수 있습니다.',
    ],
  ])('refuses %s with the limit in words, and keeps the record', async (_, sensitive, detail) => {
    const token = await tokenOf('HR');
    const before = (await teamOf(token)).find((member) => member.id === '4')?.sensitive;
    const answer = await call('PATCH', '/api/v1/team/4', { token, body: { sensitive } });
    expect(answer).toMatchObject({ status: 422, json: { detail } });
    expect((await teamOf(token)).find((member) => member.id === '4')?.sensitive).toEqual(before);
  });

  it('takes an HR record at its limits', async () => {
    const sensitive = Object.fromEntries(
      Array.from({ length: 20 }, (_, index) => [`${index}`.padEnd(40, 'k'), 'x'.repeat(4000)]),
    );
    const answer = await call('PATCH', '/api/v1/team/4', {
      token: await tokenOf('HR'),
      body: { sensitive },
    });
    expect(answer.status).toBe(200);
  });

  it('answers 404 for a member that does not exist', async () => {
    const answer = await call('PATCH', '/api/v1/team/99', {
      token: await tokenOf('CEO'),
      body: { status: 'suspended' },
    });
    expect(answer.status).toBe(404);
  });
});

describe('invitations', () => {
  it.each([
    ['HR', 'EMPLOYEE'],
    ['CEO', 'FINANCE'],
  ] as const)(
    'from %s for %s: a token the sign-up accepts, the member listed with Quenda',
    async (inviter, role) => {
      const token = await tokenOf(inviter);
      const created = await call('POST', '/api/v1/invitations', {
        token,
        body: invitation('sora.kang@tarnwick.kr', role),
      });
      expect(created.status).toBe(201);
      const { invitation_token } = created.json as { invitation_token: string };
      expect(invitation_token).toMatch(/^[\w-]{30,}$/);
      expect((await teamOf(token)).at(-1)).toMatchObject({
        email: 'sora.kang@tarnwick.kr',
        roles: [role],
        projects: ['Quenda'],
        status: 'invited',
      });
      expect(trail(1)[0]).toMatchObject({
        action: 'invitation.create',
        actor_id: String(demoMember(inviter).id),
        target_id: '7',
        outcome: 'success',
      });

      const accepted = await call('POST', '/api/v1/invitations/accept', {
        body: { token: invitation_token, name: '강소라', password: 'sora-password-2026' },
      });
      expect(accepted.status).toBe(200);
      expect((await teamOf(token)).at(-1)).toMatchObject({ name: '강소라', status: 'active' });
    },
  );

  it('refuses an address that is already a member', async () => {
    const answer = await call('POST', '/api/v1/invitations', {
      token: await tokenOf('CEO'),
      body: invitation('JUNHO.LEE@tarnwick.kr'),
    });
    expect(answer.status).toBe(409);
    expect(answer.json).toEqual({ detail: ALREADY_MEMBER });
  });
});

describe('an invitation issued again', () => {
  const accept = (token: string) =>
    call('POST', '/api/v1/invitations/accept', {
      body: { token, name: '강소라', password: 'sora-password-2026' },
    });
  const issue = async (token: string, email = 'sora.kang@tarnwick.kr') =>
    call('POST', '/api/v1/invitations', { token, body: invitation(email) });

  it('withdraws the pending one: the old token is dead, the new one works, both recorded', async () => {
    const hr = await tokenOf('HR');
    const first = (await issue(hr)).json as { invitation_token: string };
    const again = await issue(hr, 'Sora.Kang@tarnwick.kr');
    expect(again.status).toBe(201);
    const second = again.json as { invitation_token: string };
    expect(second.invitation_token).not.toBe(first.invitation_token);
    expect(trail(2)).toEqual([
      expect.objectContaining({ action: 'invitation.reissue', target_id: '7', actor_id: '2' }),
      expect.objectContaining({ action: 'invitation.create', target_id: '7' }),
    ]);
    // One member, still invited, under the one address.
    expect((await teamOf(hr)).filter((member) => member.email === 'sora.kang@tarnwick.kr')).toEqual(
      [expect.objectContaining({ id: '7', status: 'invited' })],
    );

    expect((await accept(first.invitation_token)).status).toBe(400);
    expect((await accept(second.invitation_token)).status).toBe(200);
  });

  it("is refused to HR for the CEO's FINANCE invitation, and keeps role and projects for the CEO", async () => {
    const ceo = await tokenOf('CEO');
    const hr = await tokenOf('HR');
    const first = await call('POST', '/api/v1/invitations', {
      token: ceo,
      body: invitation('sora.kang@tarnwick.kr', 'FINANCE'),
    });
    const { invitation_token } = first.json as { invitation_token: string };

    const byHr = await call('POST', '/api/v1/invitations', {
      token: hr,
      body: { email: 'sora.kang@tarnwick.kr', roles: ['EMPLOYEE'], projects: [] },
    });
    expect(byHr).toMatchObject({ status: 403, json: { detail: ONLY_CEO_INVITES_ROLES } });
    expect(trail(1)[0]).toMatchObject({ action: 'invitation.create', outcome: 'denied' });

    const byCeo = await call('POST', '/api/v1/invitations', {
      token: ceo,
      body: { email: 'sora.kang@tarnwick.kr', roles: ['EMPLOYEE'], projects: [] },
    });
    expect(byCeo.status).toBe(201);
    expect((await teamOf(ceo)).at(-1)).toMatchObject({
      roles: ['FINANCE'],
      projects: ['Quenda'],
      status: 'invited',
    });
    expect((await accept(invitation_token)).status).toBe(400);
  });

  it.each([
    ['accepted', (invitationToken: string) => accept(invitationToken)],
    [
      'withdrawn by a departure',
      (_: string, ceo: string) =>
        call('PATCH', '/api/v1/team/7', { token: ceo, body: { status: 'departed' } }),
    ],
  ])('is refused once the invitation was %s', async (_, end) => {
    const ceo = await tokenOf('CEO');
    const { invitation_token } = (await issue(ceo)).json as { invitation_token: string };
    await end(invitation_token, ceo);
    expect(await issue(ceo)).toMatchObject({ status: 409, json: { detail: ALREADY_MEMBER } });
  });
});

describe('member changes', () => {
  it('suspends an active member: their sessions end, refresh and sign-in are refused', async () => {
    const engineer = await signIn('ENGINEER');
    const hr = await tokenOf('HR');
    const suspended = await call('PATCH', '/api/v1/team/4', {
      token: hr,
      body: { status: 'suspended' },
    });
    expect(suspended.status).toBe(200);
    expect((await teamOf(hr)).find((member) => member.id === '4')?.status).toBe('suspended');
    expect(trail(1)[0]).toMatchObject({ action: 'member.suspend', actor_id: '2', target_id: '4' });

    expect((await call('GET', '/api/v1/me', { token: engineer.access_token })).status).toBe(401);
    const refresh = await call('POST', '/api/v1/auth/refresh', {
      body: { refresh_token: engineer.refresh_token },
    });
    expect(refresh.json).toEqual({ detail: SESSION_EXPIRED });
    expect(context.server.workspace.tokens.sessionsOf(4)).toEqual([]);
    context.clock.advance(30_000);
    const member = demoMember('ENGINEER');
    expect((await context.login(member.email, context.code(member.totpSecret))).status).toBe(403);

    const again = await call('PATCH', '/api/v1/team/4', {
      token: hr,
      body: { status: 'suspended' },
    });
    expect(again.status).toBe(409);
    expect(again.json).toEqual({ detail: NOT_ACTIVE });
  });

  it('records a departure, ends the sessions and withdraws an invitation not yet redeemed', async () => {
    const ceo = await tokenOf('CEO');
    const support = await signIn('SUPPORT');
    expect(
      (await call('PATCH', '/api/v1/team/5', { token: ceo, body: { status: 'departed' } })).status,
    ).toBe(200);
    expect((await call('GET', '/api/v1/me', { token: support.access_token })).status).toBe(401);
    const twice = await call('PATCH', '/api/v1/team/5', {
      token: ceo,
      body: { status: 'departed' },
    });
    expect(twice.json).toEqual({ detail: ALREADY_DEPARTED });

    const created = await call('POST', '/api/v1/invitations', {
      token: ceo,
      body: invitation('sora.kang@tarnwick.kr'),
    });
    const { invitation_token } = created.json as { invitation_token: string };
    expect(
      (await call('PATCH', '/api/v1/team/7', { token: ceo, body: { status: 'departed' } })).status,
    ).toBe(200);
    const accepted = await call('POST', '/api/v1/invitations/accept', {
      body: { token: invitation_token, name: '강소라', password: 'sora-password-2026' },
    });
    expect(accepted.status).toBe(400);
    expect((await teamOf(ceo)).at(-1)?.status).toBe('departed');
  });

  // The acceptance spends the token, then hashes the new password; a departure meanwhile wins.
  it('keeps a member departed who leaves while their acceptance is being hashed', async () => {
    const ceo = await tokenOf('CEO');
    const created = await call('POST', '/api/v1/invitations', {
      token: ceo,
      body: invitation('sora.kang@tarnwick.kr'),
    });
    const { invitation_token } = created.json as { invitation_token: string };
    const accepting = call('POST', '/api/v1/invitations/accept', {
      body: { token: invitation_token, name: '강소라', password: 'sora-password-2026' },
    });
    await new Promise((resolve) => setTimeout(resolve, 10));
    const departed = await call('PATCH', '/api/v1/team/7', {
      token: ceo,
      body: { status: 'departed' },
    });
    expect(departed.status).toBe(200);
    expect((await accepting).status).toBe(400);
    expect((await teamOf(ceo)).at(-1)?.status).toBe('departed');
  });

  it('saves an HR record as sent, further keys included, without ending sessions', async () => {
    const engineer = await signIn('ENGINEER');
    const hr = await tokenOf('HR');
    const record = { contact: '010-1111-2222', salary: '연 9,000만 원', review: '', level: 'P5' };
    const saved = await call('PATCH', '/api/v1/team/4', { token: hr, body: { sensitive: record } });
    expect(saved.status).toBe(200);
    expect((await teamOf(hr)).find((member) => member.id === '4')?.sensitive).toEqual(record);
    expect(trail(1)[0]).toMatchObject({ action: 'member.hr_update', target_id: '4' });
    expect((await call('GET', '/api/v1/me', { token: engineer.access_token })).status).toBe(200);
  });

  it('replaces the access: one role, the projects, sessions ended, the new permissions at the next sign-in', async () => {
    const employee = demoMember('EMPLOYEE');
    const before = await signIn('EMPLOYEE');
    const ceo = await tokenOf('CEO');
    const changed = await call('PATCH', `/api/v1/team/${employee.id}/access`, {
      token: ceo,
      body: { roles: ['ENGINEER'], projects: ['Quenda'], permissions: [] },
    });
    expect(changed.status).toBe(200);
    expect((await teamOf(ceo)).find((member) => member.id === String(employee.id))).toMatchObject({
      roles: ['ENGINEER'],
      projects: ['브랜드 리뉴얼', 'Quenda'],
      status: 'active',
    });
    expect(trail(1)[0]).toMatchObject({ action: 'member.access', actor_id: '1', target_id: '6' });
    expect((await call('GET', '/api/v1/me', { token: before.access_token })).status).toBe(401);

    context.clock.advance(30_000);
    const after = await signIn('EMPLOYEE');
    const me = (await call('GET', '/api/v1/me', { token: after.access_token })).json as {
      roles: string[];
      permissions: string[];
    };
    expect(me.roles).toEqual(['ENGINEER']);
    expect(me.permissions).toContain('monitor');

    await call('PATCH', `/api/v1/team/${employee.id}/access`, {
      token: ceo,
      body: { roles: ['EMPLOYEE'], projects: [], permissions: [] },
    });
    expect(
      (await teamOf(ceo)).find((member) => member.id === String(employee.id))?.projects,
    ).toEqual(['브랜드 리뉴얼']);
  });

  // 정하늘 holds "브랜드 리뉴얼" from elsewhere; the dialog grants Quenda only.
  it.each([
    ['grants Quenda beside it', [], ['Quenda'], 200, ['브랜드 리뉴얼', 'Quenda']],
    ['keeps it when the request repeats it', ['Quenda'], ['브랜드 리뉴얼'], 200, ['브랜드 리뉴얼']],
    ['withdraws only Quenda', ['Quenda'], [], 200, ['브랜드 리뉴얼']],
    ['refuses a project the member lacks', [], ['Quenda', 'Nova'], 422, ['브랜드 리뉴얼']],
  ] as const)('%s', async (_, extra, projects, status, after) => {
    context.server.workspace.team.setProjects(6, ['브랜드 리뉴얼', ...extra]);
    const ceo = await tokenOf('CEO');
    const answer = await call('PATCH', '/api/v1/team/6/access', {
      token: ceo,
      body: { roles: ['EMPLOYEE'], projects, permissions: [] },
    });
    expect(answer.status).toBe(status);
    if (status === 422) expect(answer.json).toEqual({ detail: PROJECT_NOT_GRANTABLE });
    expect((await teamOf(ceo)).find((member) => member.id === '6')?.projects).toEqual(after);
  });
});

describe('test mode', () => {
  it.each([
    ['GET', '/team'],
    ['POST', '/invitations'],
    ['PATCH', '/team/4'],
    ['PATCH', '/team/4/access'],
  ] as const)('injects faults into %s %s', async (method, path) => {
    const token = await tokenOf('CEO');
    await call('POST', '/__test__/faults', {
      body: { path, method, status: 503, detail: '점검 중' },
    });
    const answer = await call(method, `/api/v1${path}`, {
      token,
      body: method === 'GET' ? undefined : {},
    });
    expect(answer.status).toBe(503);
    expect(answer.json).toEqual({ detail: '점검 중' });
  });
});
