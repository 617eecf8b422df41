import { describe, expect, it } from 'vitest';
import type { RoleName } from '@tarnwick/contract/auth';
import type { Incident, Observation } from '@tarnwick/contract/monitoring';
import { demoMember, withTestServer } from './helpers.ts';

const context = withTestServer();
const { call } = context;

const tokenOf = async (role: RoleName) => {
  const member = demoMember(role);
  const answer = await context.login(member.email, context.code(member.totpSecret));
  return (answer.json as { access_token: string }).access_token;
};

const incidents = async (token: string) =>
  ((await call('GET', '/api/v1/incidents', { token })).json as { items: Incident[] }).items;

const change = (token: string, id: string, status: string) =>
  call('PATCH', `/api/v1/incidents/${id}`, { token, body: { status } });

const trail = (count: number) =>
  context.server.workspace.audit
    .page(0, count)
    .map((event) => [event.action, event.target_id, event.outcome]);

describe('GET /monitoring/history', () => {
  it('answers the last 24 hours half-hourly, oldest first, following the clock', async () => {
    const token = await tokenOf('ENGINEER');
    const answer = await call('GET', '/api/v1/monitoring/history?hours=24', { token });
    expect(answer.status).toBe(200);
    const items = (answer.json as { items: Observation[] }).items;
    // The clock stands on a half hour, so both ends of the day are observations.
    expect(items).toHaveLength(49);
    expect(items.at(-1)?.at).toBe(new Date(context.clock.now).toISOString());
    expect(items[0]?.at).toBe(new Date(context.clock.now - 24 * 3600_000).toISOString());
    const times = items.map((item) => Date.parse(item.at));
    expect(times).toEqual([...times].sort((a, b) => a - b));
    expect(new Set(items.map((item) => item.state))).toEqual(
      new Set(['healthy', 'degraded', 'unreachable']),
    );
    for (const item of items) expect(item.latency_ms === null).toBe(item.state === 'unreachable');

    context.clock.advance(30 * 60_000);
    const later = (
      (
        await call('GET', '/api/v1/monitoring/history?hours=24', {
          token: await tokenOf('ENGINEER'),
        })
      ).json as {
        items: Observation[];
      }
    ).items;
    expect(later.slice(0, -1)).toEqual(items.slice(1));
  });

  it.each(['0', '169', '2.5', 'day', ''])(
    'refuses hours=%j with a Korean reason',
    async (hours) => {
      const answer = await call('GET', `/api/v1/monitoring/history?hours=${hours}`, {
        token: await tokenOf('SUPPORT'),
      });
      expect(answer.status).toBe(422);
      expect(answer.json).toEqual({
        detail: '관측 기간(hours)은 1에서 168 사이의 정수여야 합니다.',
      });
    },
  );

  it('is for holders of "monitor" only, like the record and the incidents', async () => {
    const token = await tokenOf('FINANCE');
    for (const path of ['/monitoring', '/monitoring/history?hours=24', '/incidents']) {
      const answer = await call('GET', `/api/v1${path}`, { token });
      expect(answer.status).toBe(403);
      expect(answer.json).toEqual({ detail: '이 작업을 할 권한이 없습니다.' });
    }
  });
});

describe('incidents', () => {
  it('lists the unresolved newest first, then the resolved as their record', async () => {
    expect(await incidents(await tokenOf('ENGINEER'))).toEqual([
      { id: 'INC-2042', title: 'GPU 0 메모리 사용률 90% 초과 경보', status: 'open' },
      { id: 'INC-2041', title: '자막 합성 큐 처리 지연 (p95 12분 초과)', status: 'open' },
      { id: 'INC-2038', title: '음성 인식 워커 재시작 반복 (OOM)', status: 'acknowledged' },
      { id: 'INC-2033', title: 'GPU 노드 드라이버 버전 불일치', status: 'resolved' },
    ]);
  });

  it('moves an incident from open through acknowledged to the resolved record, audited', async () => {
    const token = await tokenOf('SUPPORT');
    const acknowledged = await change(token, 'INC-2041', 'acknowledged');
    expect(acknowledged.status).toBe(200);
    expect(acknowledged.json).toMatchObject({ id: 'INC-2041', status: 'acknowledged' });

    const resolved = await change(token, 'INC-2041', 'resolved');
    expect(resolved.json).toMatchObject({ id: 'INC-2041', status: 'resolved' });
    expect((await incidents(token)).map((incident) => `${incident.id} ${incident.status}`)).toEqual(
      ['INC-2042 open', 'INC-2038 acknowledged', 'INC-2041 resolved', 'INC-2033 resolved'],
    );

    // Resolving again is harmless: same answer, same place, still recorded as an attempt.
    expect((await change(token, 'INC-2041', 'resolved')).status).toBe(200);
    expect((await incidents(token))[2]).toMatchObject({ id: 'INC-2041', status: 'resolved' });
    expect(trail(3)).toEqual([
      ['incident.resolve', 'INC-2041', 'success'],
      ['incident.resolve', 'INC-2041', 'success'],
      ['incident.acknowledge', 'INC-2041', 'success'],
    ]);
  });

  it.each([
    [
      'ENGINEER',
      'INC-2038',
      { status: 'acknowledged' },
      409,
      '이미 확인되었거나 해결된 장애입니다.',
    ],
    ['ENGINEER', 'INC-9999', { status: 'resolved' }, 404, '장애 기록을 찾을 수 없습니다.'],
    ['FINANCE', 'INC-2041', { status: 'resolved' }, 403, '이 작업을 할 권한이 없습니다.'],
  ] as const)('refuses %s on %s', async (role, id, body, status, detail) => {
    const answer = await call('PATCH', `/api/v1/incidents/${id}`, {
      token: await tokenOf(role),
      body,
    });
    expect(answer.status).toBe(status);
    expect(answer.json).toEqual({ detail });
    if (status === 403) expect(trail(1)).toEqual([['incident.update', id, 'denied']]);
  });

  it('takes only the two forward states', async () => {
    const token = await tokenOf('ENGINEER');
    for (const body of [{ status: 'open' }, {}, { status: 'resolved', title: 'x' }])
      expect((await call('PATCH', '/api/v1/incidents/INC-2041', { token, body })).status).toBe(422);
    expect((await incidents(token))[1]).toMatchObject({ id: 'INC-2041', status: 'open' });
  });
});
