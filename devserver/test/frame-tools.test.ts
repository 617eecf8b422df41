import { describe, expect, it } from 'vitest';
import type { AuditEvent } from '@tarnwick/contract/activity';
import type { RoleName } from '@tarnwick/contract/auth';
import type { WorkspaceNotification } from '@tarnwick/contract/notifications';
import type { SearchItem } from '@tarnwick/contract/search';
import type { DeviceSession } from '@tarnwick/contract/sessions';
import { FORBIDDEN } from '../src/http/errors.ts';
import { demoMember, withTestServer } from './helpers.ts';

const context = withTestServer();
const { call } = context;

const FIREFOX_WINDOWS =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:133.0) Gecko/20100101 Firefox/133.0';
const CHROME_MAC =
  'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Safari/537.36';

interface Pair {
  access_token: string;
  refresh_token: string;
}

/** Signs a demo member in; a second sign-in of the same member in one test moves the clock on a step. */
async function signIn(role: RoleName, userAgent = CHROME_MAC): Promise<Pair> {
  const member = demoMember(role);
  const answer = await call('POST', '/api/v1/auth/login', {
    body: {
      email: member.email,
      password: 'tarnwick-demo-2026',
      otp: context.code(member.totpSecret),
    },
    headers: { 'User-Agent': userAgent },
  });
  expect(answer.status).toBe(200);
  context.clock.advance(30_000);
  return answer.json as Pair;
}

const task = (fields: Record<string, string>) => ({
  title: '신규 고객 온보딩 체크리스트',
  status: 'todo',
  priority: 'normal',
  due: '',
  assignee_id: '',
  incident_id: '',
  ...fields,
});

const activity = async (token: string, offset: number | string) =>
  call('GET', `/api/v1/activity?offset=${offset}`, { token });

describe('the activity log', () => {
  it('pages the writes by 100, denied attempts included, and a short or empty page ends it', async () => {
    const ceo = await signIn('CEO'); // 1 event: the sign-in
    const employee = await signIn('EMPLOYEE'); // 2
    for (let n = 0; n < 97; n += 1)
      expect(
        (await call('PATCH', '/api/v1/tasks/1', { token: ceo.access_token, body: task({}) }))
          .status,
      ).toBe(200);
    await call('POST', '/__test__/permissions', {
      body: { email: demoMember('EMPLOYEE').email, permissions: ['chat'] },
    });
    const refused = await call('PATCH', '/api/v1/tasks/2', {
      token: employee.access_token,
      body: task({}),
    });
    expect(refused.status).toBe(403); // 100: the refused write

    const first = (await activity(ceo.access_token, 0)).json as { items: AuditEvent[] };
    expect(first.items).toHaveLength(100);
    expect(first.items[0]).toMatchObject({
      action: 'task.update',
      actor_id: String(demoMember('EMPLOYEE').id),
      target_id: '2',
      outcome: 'denied',
    });
    expect(first.items[1]).toMatchObject({
      action: 'task.update',
      target_id: '1',
      outcome: 'success',
    });
    expect(first.items.at(-1)).toMatchObject({ action: 'auth.login', outcome: 'success' });
    const times = first.items.map((event) => Date.parse(event.at));
    expect(times).toEqual([...times].sort((a, b) => b - a));

    // Reads are not recorded, so the trail is still exactly 100 long.
    expect((await activity(ceo.access_token, 100)).json).toEqual({ items: [] });
    const shifted = (await activity(ceo.access_token, 99)).json as { items: AuditEvent[] };
    expect(shifted.items.map((event) => event.id)).toEqual([first.items[99]?.id]);
  });

  it.each(['-1', '1.5', 'abc', '1e3'])('refuses the offset %s', async (offset) => {
    const { access_token } = await signIn('CEO');
    expect((await activity(access_token, offset)).status).toBe(422);
  });

  it('is for holders of "audit" only', async () => {
    const { access_token } = await signIn('EMPLOYEE');
    const answer = await activity(access_token, 0);
    expect(answer.status).toBe(403);
    expect(answer.json).toEqual({ detail: FORBIDDEN });
  });
});

describe('signed-in devices', () => {
  const sessionsOf = async (token: string) =>
    (await call('GET', '/api/v1/sessions', { token })).json as DeviceSession[];

  it('lists one session per sign-in with its device, and revoking one really ends it', async () => {
    const desk = await signIn('CEO', CHROME_MAC);
    const laptop = await signIn('CEO', FIREFOX_WINDOWS);
    const listed = await sessionsOf(desk.access_token);
    expect(listed.map((session) => session.device)).toEqual([
      'Chrome · macOS',
      'Firefox · Windows',
    ]);
    for (const session of listed)
      expect(Date.parse(session.expires_at)).toBeGreaterThan(Date.parse(session.created_at));

    const other = listed[1]?.id ?? '';
    const revoked = await call('DELETE', `/api/v1/sessions/${other}`, { token: desk.access_token });
    expect(revoked.status).toBe(200);
    expect((await sessionsOf(desk.access_token)).map((session) => session.device)).toEqual([
      'Chrome · macOS',
    ]);
    // The ended session's tokens both stop working: its next read is 401 and its refresh refused.
    expect((await call('GET', '/api/v1/me', { token: laptop.access_token })).status).toBe(401);
    const refresh = await call('POST', '/api/v1/auth/refresh', {
      body: { refresh_token: laptop.refresh_token },
    });
    expect(refresh.status).toBe(401);
    const [event] = ((await activity(desk.access_token, 0)).json as { items: AuditEvent[] }).items;
    expect(event).toMatchObject({ action: 'session.revoke', target_id: other, outcome: 'success' });

    // The session in use can be ended like any other.
    const own = (await sessionsOf(desk.access_token))[0]?.id ?? '';
    expect(
      (await call('DELETE', `/api/v1/sessions/${own}`, { token: desk.access_token })).status,
    ).toBe(200);
    expect((await call('GET', '/api/v1/sessions', { token: desk.access_token })).status).toBe(401);
  });

  it("never shows nor ends another member's session", async () => {
    const ceo = await signIn('CEO');
    const employee = await signIn('EMPLOYEE');
    const ceoSession = (await sessionsOf(ceo.access_token))[0]?.id ?? '';
    expect(await sessionsOf(employee.access_token)).toHaveLength(1);
    const answer = await call('DELETE', `/api/v1/sessions/${ceoSession}`, {
      token: employee.access_token,
    });
    expect(answer.status).toBe(404);
    expect((await call('GET', '/api/v1/me', { token: ceo.access_token })).status).toBe(200);
    const [event] = ((await activity(ceo.access_token, 0)).json as { items: AuditEvent[] }).items;
    expect(event).toMatchObject({ action: 'session.revoke', outcome: 'denied' });
    expect(
      (await call('DELETE', '/api/v1/sessions/unknown', { token: ceo.access_token })).status,
    ).toBe(404);
  });
});

describe('search', () => {
  const search = async (token: string, text: string) =>
    (await call('GET', `/api/v1/search?q=${encodeURIComponent(text)}`, { token })).json as {
      items: SearchItem[];
    };

  it('finds tasks by a Korean word or case-blind Latin text, and nothing for one character', async () => {
    const { access_token } = await signIn('ENGINEER');
    expect((await search(access_token, '급여')).items).toEqual([
      { type: '업무', id: '2', label: '12월 급여 대장 검토 및 승인 요청' },
    ]);
    const latin = (await search(access_token, 'QUENDA')).items;
    expect(latin.length).toBeGreaterThan(0);
    expect(latin.every((item) => item.label.toLowerCase().includes('quenda'))).toBe(true);
    expect((await search(access_token, '급')).items).toEqual([]);
    expect((await search(access_token, '없는 단어')).items).toEqual([]);
  });

  it('never answers what the member may not see', async () => {
    const employee = demoMember('EMPLOYEE');
    await call('POST', '/__test__/permissions', {
      body: { email: employee.email, permissions: ['chat'] },
    });
    const { access_token } = await signIn('EMPLOYEE');
    expect((await search(access_token, '급여')).items).toEqual([]);
    expect((await call('GET', '/api/v1/search?q=급여')).status).toBe(401);
  });
});

describe('search in chat', () => {
  const chatHits = async (token: string, text: string) =>
    (
      (await call('GET', `/api/v1/search?q=${encodeURIComponent(text)}`, { token })).json as {
        items: SearchItem[];
      }
    ).items.filter((item) => item.type === '대화');

  // 회의 is said in the company-wide channel and twice in the leadership group; 장애 공지 only in
  // the direct messages of 이준호 (ENGINEER) and 최민지 (SUPPORT).
  it.each([
    ['EMPLOYEE', '회의', ['m2']],
    ['FINANCE', '회의', ['m14', 'm12', 'm2']],
    ['ENGINEER', '장애 공지', ['m10']],
    ['SUPPORT', '장애 공지', ['m10']],
    ['EMPLOYEE', '장애 공지', []],
    ['ENGINEER', '절감안', []],
  ] as const)('%s searching "%s" finds %j', async (role, text, ids) => {
    const { access_token } = await signIn(role);
    expect((await chatHits(access_token, text)).map((item) => item.id)).toEqual(ids);
  });

  it('labels a message with its conversation and opens nothing it should not', async () => {
    const engineer = await signIn('ENGINEER');
    expect(await chatHits(engineer.access_token, '장애 공지')).toEqual([
      {
        type: '대화',
        id: 'm10',
        label: '이준호, 최민지 · 준호님, 오늘 장애 공지 초안 한 번 봐 주실 수 있을까요?',
      },
    ]);
    // A conversation made after the start is covered as well, for its members only.
    const created = await call('POST', '/api/v1/channels', {
      token: engineer.access_token,
      body: { name: '야간-점검', kind: 'group', private: true, members: ['5'] },
    });
    const channel = (created.json as { id: string }).id;
    const posted = await call('POST', `/api/v1/channels/${channel}/messages`, {
      token: engineer.access_token,
      body: { body: '오늘 밤 데이터베이스\n   이중화   점검 진행합니다.', parent_id: null },
    });
    const message = (posted.json as { id: string }).id;
    const support = await signIn('SUPPORT');
    const employee = await signIn('EMPLOYEE');
    expect(await chatHits(support.access_token, '데이터베이스')).toEqual([
      {
        type: '대화',
        id: message,
        label: '야간-점검 · 오늘 밤 데이터베이스 이중화 점검 진행합니다.',
      },
    ]);
    expect(await chatHits(employee.access_token, '데이터베이스')).toEqual([]);

    // A deleted message is gone from the search too.
    await call('PATCH', `/api/v1/messages/${message}`, {
      token: engineer.access_token,
      body: { deleted: true },
    });
    expect(await chatHits(support.access_token, '데이터베이스')).toEqual([]);
  });

  it('finds no message for a member without the chat permission, even in their own channel', async () => {
    await call('POST', '/__test__/permissions', {
      body: { email: demoMember('EMPLOYEE').email, permissions: ['tasks'] },
    });
    const { access_token } = await signIn('EMPLOYEE');
    expect(await chatHits(access_token, '회고')).toEqual([]);
  });
});

describe('notifications', () => {
  const notificationsOf = async (token: string) =>
    (
      (await call('GET', '/api/v1/notifications', { token })).json as {
        items: WorkspaceNotification[];
      }
    ).items;

  it('tells a member of a task assigned to them, once, and marks it read', async () => {
    const ceo = await signIn('CEO');
    const employee = await signIn('EMPLOYEE');
    const employeeId = String(demoMember('EMPLOYEE').id);
    const before = await notificationsOf(employee.access_token);
    expect(before.every((item) => item.read)).toBe(true);

    const created = await call('POST', '/api/v1/tasks', {
      token: ceo.access_token,
      body: task({ assignee_id: employeeId }),
    });
    const id = (created.json as { id: number }).id;
    // Saving it again, unchanged, tells nobody anything new.
    await call('PATCH', `/api/v1/tasks/${id}`, {
      token: ceo.access_token,
      body: task({ assignee_id: employeeId, status: 'doing' }),
    });
    const [fresh, ...rest] = await notificationsOf(employee.access_token);
    expect(fresh).toMatchObject({
      title: '새 업무가 배정되었습니다: 신규 고객 온보딩 체크리스트',
      read: false,
    });
    expect(rest).toHaveLength(before.length);
    expect(await notificationsOf(ceo.access_token)).not.toContainEqual(fresh);

    // Only the member it belongs to can mark it.
    const foreign = await call('POST', `/api/v1/notifications/${fresh?.id}/read`, {
      token: ceo.access_token,
      body: {},
    });
    expect(foreign.status).toBe(404);
    for (let n = 0; n < 2; n += 1) {
      const marked = await call('POST', `/api/v1/notifications/${fresh?.id}/read`, {
        token: employee.access_token,
        body: {},
      });
      expect(marked.status).toBe(200);
    }
    expect((await notificationsOf(employee.access_token))[0]).toMatchObject({ read: true });
  });

  it('tells the members a chat message mentions, once each, and nobody outside the conversation', async () => {
    // 플랫폼-운영 holds 한서진 (CEO), 이준호 (ENGINEER) and 최민지 (SUPPORT); 정하늘 is not in it.
    const engineer = await signIn('ENGINEER');
    const support = await signIn('SUPPORT');
    const employee = await signIn('EMPLOYEE');
    const ceo = await signIn('CEO');
    const before = new Map<string, WorkspaceNotification[]>();
    for (const [name, pair] of Object.entries({ engineer, support, employee, ceo }))
      before.set(name, await notificationsOf(pair.access_token));

    const posted = await call('POST', '/api/v1/channels/platform-ops/messages', {
      token: engineer.access_token,
      body: {
        body: '@최민지님 안내 문구 확인 부탁드려요. @정하늘 님도 참고하세요. @이준호 @최민지',
        parent_id: null,
      },
    });
    expect(posted.status).toBe(201);

    const [fresh, ...rest] = await notificationsOf(support.access_token);
    expect(fresh).toMatchObject({
      title: "이준호님이 '플랫폼-운영' 대화에서 회원님을 언급했습니다.",
      read: false,
    });
    expect(rest).toEqual(before.get('support'));
    expect(await notificationsOf(employee.access_token)).toEqual(before.get('employee'));
    expect(await notificationsOf(engineer.access_token)).toEqual(before.get('engineer'));
    expect(await notificationsOf(ceo.access_token)).toEqual(before.get('ceo'));
  });

  it('tells nobody when members assign tasks to themselves', async () => {
    const engineer = await signIn('ENGINEER');
    const before = await notificationsOf(engineer.access_token);
    await call('POST', '/api/v1/tasks', {
      token: engineer.access_token,
      body: task({ assignee_id: String(demoMember('ENGINEER').id) }),
    });
    expect(await notificationsOf(engineer.access_token)).toEqual(before);
  });
});
