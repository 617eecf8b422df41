import { describe, expect, it } from 'vitest';
import type { Task } from '@tarnwick/contract/tasks';
import { CEO, demoMember, withTestServer } from './helpers.ts';

const context = withTestServer();
const { call } = context;

async function tokenOf(member: { email: string; totpSecret: string }): Promise<string> {
  const answer = await context.login(member.email, context.code(member.totpSecret));
  return (answer.json as { access_token: string }).access_token;
}

const task = (title: string) => ({
  title,
  status: 'todo',
  priority: 'normal',
  due: '2026-12-24',
  assignee_id: '6',
  incident_id: '',
});

const titled = async (token: string, title: string) =>
  ((await call('GET', '/api/v1/tasks', { token })).json as { items: Task[] }).items.filter(
    (item) => item.title === title,
  );

const keyed = (key: string) => ({ 'Idempotency-Key': key });

describe('writes repeated under one request key', () => {
  it('stores once and answers every repeat, also one sent while the first runs, with the first answer', async () => {
    const token = await tokenOf(CEO);
    const send = () =>
      call('POST', '/api/v1/tasks', { token, body: task('한 번만'), headers: keyed('k-1') });
    const [first, racing] = await Promise.all([send(), send()]);
    const later = await send();
    expect(first.status).toBe(201);
    expect([racing.json, later.json]).toEqual([first.json, first.json]);
    expect(await titled(token, '한 번만')).toHaveLength(1);
  });

  it.each([
    ['without a key', {}, {}],
    ['under another key', keyed('k-2'), keyed('k-3')],
  ])('stores each write sent %s', async (_, firstHeaders, secondHeaders) => {
    const token = await tokenOf(CEO);
    for (const headers of [firstHeaders, secondHeaders])
      await call('POST', '/api/v1/tasks', { token, body: task('두 번'), headers });
    expect(await titled(token, '두 번')).toHaveLength(2);
  });

  it('keeps no refusal: the same key goes through once the write is valid', async () => {
    const token = await tokenOf(CEO);
    const refused = await call('POST', '/api/v1/tasks', {
      token,
      body: { ...task('고쳐서 보냄'), priority: 'whenever' },
      headers: keyed('k-4'),
    });
    expect(refused.status).toBe(422);
    const stored = await call('POST', '/api/v1/tasks', {
      token,
      body: task('고쳐서 보냄'),
      headers: keyed('k-4'),
    });
    expect(stored.status).toBe(201);
  });

  it("never answers one member's write with another's, whatever the key", async () => {
    const [ceo, other] = [await tokenOf(CEO), await tokenOf(demoMember('ENGINEER'))];
    await call('POST', '/api/v1/tasks', {
      token: ceo,
      body: task('대표의 업무'),
      headers: keyed('k-5'),
    });
    const theirs = await call('POST', '/api/v1/tasks', {
      token: other,
      body: task('엔지니어의 업무'),
      headers: keyed('k-5'),
    });
    expect(theirs.json).toMatchObject({ title: '엔지니어의 업무' });
  });
});
