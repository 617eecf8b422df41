import { describe, expect, it } from 'vitest';
import type { RoleName } from '@tarnwick/contract/auth';
import type { Task } from '@tarnwick/contract/tasks';
import { ASSIGNEE_INACTIVE, UNKNOWN_PRIORITY, UNKNOWN_STATUS } from '../src/tasks/routes.ts';
import { demoMember, withTestServer } from './helpers.ts';

const context = withTestServer();
const { call } = context;

async function tokenOf(role: RoleName): Promise<string> {
  const member = demoMember(role);
  const answer = await context.login(member.email, context.code(member.totpSecret));
  return (answer.json as { access_token: string }).access_token;
}

const newTask = {
  title: '분기 보고서 초안',
  status: 'todo',
  priority: 'normal',
  due: '2026-12-24',
  assignee_id: '6',
  incident_id: '',
};

const tasksOf = async (token: string) =>
  ((await call('GET', '/api/v1/tasks', { token })).json as { items: Task[] }).items;

describe('home reads', () => {
  it('answers the overview, the notices newest first and the monitoring record', async () => {
    const token = await tokenOf('ENGINEER');
    const overview = await call('GET', '/api/v1/overview', { token });
    expect(overview.json).toEqual({ mail: expect.stringMatching(/^메일: /) });

    const notices = (await call('GET', '/api/v1/notices', { token })).json as {
      items: { created_at: string }[];
    };
    expect(notices.items.length).toBeGreaterThan(0);
    const times = notices.items.map((notice) => Date.parse(notice.created_at));
    expect(times).toEqual([...times].sort((a, b) => b - a));

    const monitoring = (await call('GET', '/api/v1/monitoring', { token })).json as {
      status: { state: string; observed_at: string };
    };
    expect(monitoring.status.state).toBe('healthy');
    expect(Date.parse(monitoring.status.observed_at)).toBeLessThanOrEqual(context.clock.now);
    context.clock.advance(30_000);
    const later = (await call('GET', '/api/v1/monitoring', { token })).json as typeof monitoring;
    expect(later.status.observed_at).not.toBe(monitoring.status.observed_at);
  });

  it.each([
    ['GET', '/api/v1/monitoring', 'EMPLOYEE'],
    ['GET', '/api/v1/tasks', null],
    ['POST', '/api/v1/tasks', null],
    ['PATCH', '/api/v1/tasks/1', null],
  ] as const)('%s %s refuses a member without the permission', async (method, path, role) => {
    let token: string;
    if (role) token = await tokenOf(role);
    else {
      const employee = demoMember('EMPLOYEE');
      await call('POST', '/__test__/permissions', {
        body: { email: employee.email, permissions: ['chat'] },
      });
      token = await tokenOf('EMPLOYEE');
    }
    const answer = await call(method, path, {
      token,
      body: method === 'GET' ? undefined : newTask,
    });
    expect(answer.status).toBe(403);
    expect(answer.json).toEqual({ detail: '이 작업을 할 권한이 없습니다.' });
  });

  it('answers 401 without a session', async () => {
    for (const path of ['/overview', '/notices', '/monitoring', '/tasks'])
      expect((await call('GET', `/api/v1${path}`)).status).toBe(401);
  });
});

describe('tasks', () => {
  it('creates at the end of the board and edits every field, each write in the audit trail', async () => {
    const token = await tokenOf('EMPLOYEE');
    const created = await call('POST', '/api/v1/tasks', { token, body: newTask });
    expect(created.status).toBe(201);
    const id = (created.json as Task).id;
    expect((await tasksOf(token)).at(-1)).toEqual({ id, ...newTask });

    const edit = {
      ...newTask,
      title: '분기 보고서 확정',
      status: 'done',
      due: '',
      assignee_id: '',
    };
    expect((await call('PATCH', `/api/v1/tasks/${id}`, { token, body: edit })).status).toBe(200);
    expect((await tasksOf(token)).find((task) => task.id === id)).toEqual({ id, ...edit });

    const trail = context.server.workspace.audit.page(0, 10);
    expect(trail.slice(0, 2)).toEqual([
      expect.objectContaining({ action: 'task.update', actor_id: '6', target_id: String(id) }),
      expect.objectContaining({ action: 'task.create', actor_id: '6', target_id: String(id) }),
    ]);
    expect(trail[0]?.outcome).toBe('success');
  });

  it('records a refused write as denied', async () => {
    const employee = demoMember('EMPLOYEE');
    await call('POST', '/__test__/permissions', {
      body: { email: employee.email, permissions: ['chat'] },
    });
    const token = await tokenOf('EMPLOYEE');
    await call('PATCH', '/api/v1/tasks/2', { token, body: newTask });
    expect(context.server.workspace.audit.page(0, 1)).toEqual([
      expect.objectContaining({ action: 'task.update', target_id: '2', outcome: 'denied' }),
    ]);
  });

  it.each([
    ['an empty title', { title: '  ' }, '제목을 입력하세요.'],
    ['an over-long title', { title: '가'.repeat(201) }, '제목은 200자 이하로 입력하세요.'],
    [
      'an over-long incident id',
      { incident_id: 'I'.repeat(101) },
      '인시던트 번호는 100자 이하로 입력하세요.',
    ],
    ['an unknown status', { status: 'blocked' }, UNKNOWN_STATUS],
    ['an unknown priority', { priority: 'urgent' }, UNKNOWN_PRIORITY],
    ['an impossible date', { due: '2026-02-30' }, '마감일이 올바른 날짜가 아닙니다.'],
    ['an unknown member', { assignee_id: '99' }, ASSIGNEE_INACTIVE],
    ['a number instead of text', { assignee_id: 6 }, '담당자 값이 올바르지 않습니다.'],
    ['a missing field', { incident_id: undefined }, '인시던트 번호를 입력하세요.'],
  ])('refuses %s with 422 and a Korean detail', async (_, change, detail) => {
    const token = await tokenOf('EMPLOYEE');
    const answer = await call('POST', '/api/v1/tasks', { token, body: { ...newTask, ...change } });
    expect(answer).toMatchObject({ status: 422, json: { detail } });
  });

  it('keeps values outside the vocabulary that the task already holds, and refuses new ones', async () => {
    const { workspace } = context.server;
    workspace.tasks.update(1, { ...newTask, priority: 'urgent', assignee_id: '2' });
    const hr = workspace.members.get(2);
    if (hr) hr.status = 'suspended';
    const token = await tokenOf('EMPLOYEE');

    const unchanged = { ...newTask, priority: 'urgent', assignee_id: '2', title: '제목만 바꿈' };
    expect((await call('PATCH', '/api/v1/tasks/1', { token, body: unchanged })).status).toBe(200);
    expect(workspace.tasks.get(1)).toMatchObject({ priority: 'urgent', assignee_id: '2' });

    // Another task may not take up the suspended member or the foreign priority.
    const elsewhere = await call('PATCH', '/api/v1/tasks/3', { token, body: unchanged });
    expect(elsewhere.status).toBe(422);
  });

  it('answers 404 for a task that does not exist', async () => {
    const token = await tokenOf('EMPLOYEE');
    const answer = await call('PATCH', '/api/v1/tasks/999', { token, body: newTask });
    expect(answer.status).toBe(404);
  });

  it('comes back to the seeded board on reset', async () => {
    const token = await tokenOf('EMPLOYEE');
    const before = await tasksOf(token);
    await call('POST', '/api/v1/tasks', { token, body: newTask });
    await call('POST', '/__test__/reset');
    expect(await tasksOf(await tokenOf('CEO'))).toEqual(before);
    expect(context.server.workspace.audit.page(0, 5)).toEqual([
      expect.objectContaining({ action: 'auth.login' }),
    ]);
  });
});

describe('the audit trail', () => {
  it('records sign-ins, refused ones against the member they named, without any secret', async () => {
    const employee = demoMember('EMPLOYEE');
    await context.login(employee.email, '000000', 'wrong-password-123');
    await context.login('nobody@tarnwick.kr', '000000');
    await tokenOf('EMPLOYEE');
    const trail = context.server.workspace.audit.page(0, 10);
    expect(trail.map(({ action, actor_id, outcome }) => [action, actor_id, outcome])).toEqual([
      ['auth.login', '6', 'success'],
      ['auth.login', '', 'denied'],
      ['auth.login', '6', 'denied'],
    ]);
    expect(JSON.stringify(trail)).not.toMatch(/wrong-password|000000/);
  });
});

describe('test mode', () => {
  it('gives a member an exact permission set, and the roles back with null', async () => {
    const employee = demoMember('EMPLOYEE');
    const set = (permissions: string[] | null) =>
      call('POST', '/__test__/permissions', { body: { email: employee.email, permissions } });
    expect((await set(['chat', 'nonsense'])).status).toBe(422);
    await set(['chat']);
    const token = await tokenOf('EMPLOYEE');
    const me = async () =>
      ((await call('GET', '/api/v1/me', { token })).json as { permissions: string[] }).permissions;
    expect(await me()).toEqual(['chat']);
    await set(null);
    expect(await me()).toContain('tasks');
  });

  it('injects faults into the new paths as into any other', async () => {
    const token = await tokenOf('CEO');
    await call('POST', '/__test__/faults', {
      body: { path: '/tasks', status: 503, detail: '점검 중' },
    });
    expect((await call('GET', '/api/v1/tasks', { token })).json).toEqual({ detail: '점검 중' });
    expect((await call('GET', '/api/v1/tasks', { token })).status).toBe(200);
  });
});
