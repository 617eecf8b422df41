import { beforeEach, describe, expect, it } from 'vitest';
import type { RoleName } from '@tarnwick/contract/auth';
import type { ChatMessage, Conversation } from '@tarnwick/contract/chat';
import {
  CONVERSATION_NOT_FOUND,
  EMPTY_MESSAGE,
  MESSAGE_NOT_FOUND,
  NOT_A_MEMBER,
  ONLY_OWN_MESSAGES,
  PARENT_NOT_FOUND,
  STREAM_UNAVAILABLE,
  UNKNOWN_MEMBERS,
} from '../src/chat/routes.ts';
import { FORBIDDEN } from '../src/http/errors.ts';
import { demoMember, withTestServer } from './helpers.ts';

const context = withTestServer();
const { call } = context;

// The demo roles stand for people: ENGINEER 이준호 (4), SUPPORT 최민지 (5), HR 윤가은 (2).
// An authenticator code signs in once, so each member signs in once per test.
const signedIn = new Map<RoleName, Promise<string>>();
beforeEach(() => signedIn.clear());

function tokenOf(role: RoleName): Promise<string> {
  const member = demoMember(role);
  let token = signedIn.get(role);
  if (!token) {
    token = context
      .login(member.email, context.code(member.totpSecret))
      .then((answer) => (answer.json as { access_token: string }).access_token);
    signedIn.set(role, token);
  }
  return token;
}

const channels = async (token: string) =>
  ((await call('GET', '/api/v1/channels', { token })).json as { items: Conversation[] }).items;

const messages = async (token: string, id: string, q = '') =>
  (
    (await call('GET', `/api/v1/channels/${id}/messages?q=${encodeURIComponent(q)}`, { token }))
      .json as { items: ChatMessage[] }
  ).items;

/** An open event stream and the text it has carried so far. */
async function openStream(token: string) {
  const abort = new AbortController();
  const response = await fetch(`${context.server.httpUrl}/api/v1/events`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: '{}',
    signal: abort.signal,
  });
  const stream = { status: response.status, text: '', reads: 0, ended: false };
  if (response.ok && response.body) {
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    void (async () => {
      try {
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          stream.reads += 1;
          stream.text += decoder.decode(value, { stream: true });
        }
        stream.ended = true;
      } catch {
        // Aborted by the test.
      }
    })();
  } else stream.text = await response.text();
  const until = async (ready: () => boolean) => {
    for (let waited = 0; !ready(); waited += 10) {
      if (waited > 3000) throw new Error(`the stream never got there: ${JSON.stringify(stream)}`);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  };
  return { stream, until, close: () => abort.abort() };
}

describe('conversations are for their members only', () => {
  it("lists only the caller's conversations", async () => {
    const ids = (list: Conversation[]) => list.map((conversation) => conversation.id);
    expect(ids(await channels(await tokenOf('HR')))).toEqual(['general', 'leadership']);
    expect(ids(await channels(await tokenOf('ENGINEER')))).toEqual([
      'general',
      'platform-ops',
      'dm-junho-minji',
    ]);
  });

  it.each([
    ['reads an open channel', 'GET', '/channels/platform-ops/messages?q=', 403, NOT_A_MEMBER],
    ['writes to an open channel', 'POST', '/channels/platform-ops/messages', 403, NOT_A_MEMBER],
    [
      'reads a direct message',
      'GET',
      '/channels/dm-junho-minji/messages?q=',
      404,
      CONVERSATION_NOT_FOUND,
    ],
    [
      'writes to a direct message',
      'POST',
      '/channels/dm-junho-minji/messages',
      404,
      CONVERSATION_NOT_FOUND,
    ],
    [
      'reads a conversation that does not exist',
      'GET',
      '/channels/nope/messages?q=',
      404,
      CONVERSATION_NOT_FOUND,
    ],
  ])('an outsider who %s is refused', async (_name, method, path, status, detail) => {
    const answer = await call(method, `/api/v1${path}`, {
      token: await tokenOf('HR'),
      body: method === 'POST' ? { body: '안녕하세요', parent_id: null } : undefined,
    });
    expect([answer.status, answer.json]).toEqual([status, { detail }]);
    const [latest] = context.server.workspace.audit.page(0, 1);
    if (method === 'POST')
      expect(latest).toMatchObject({ action: 'chat.message.create', outcome: 'denied' });
    expect(await messages(await tokenOf('ENGINEER'), 'dm-junho-minji')).toHaveLength(2);
  });

  it('refuses reactions, pins and deletes on messages of a conversation the caller is not in', async () => {
    const [first] = await messages(await tokenOf('SUPPORT'), 'dm-junho-minji');
    const hr = await tokenOf('HR');
    for (const body of [{ reaction: '👍' }, { pinned: true }, { deleted: true }]) {
      const answer = await call('PATCH', `/api/v1/messages/${first?.id}`, { token: hr, body });
      expect([answer.status, answer.json]).toEqual([404, { detail: MESSAGE_NOT_FOUND }]);
    }
    expect(context.server.workspace.audit.page(0, 1)[0]).toMatchObject({
      action: 'chat.message.update',
      outcome: 'denied',
    });
    const after = await messages(await tokenOf('SUPPORT'), 'dm-junho-minji');
    expect(after[0]).toEqual(first);
  });

  it('refuses every chat endpoint without the chat permission', async () => {
    await call('POST', '/__test__/permissions', {
      body: { email: demoMember('HR').email, permissions: ['tasks'] },
    });
    const token = await tokenOf('HR');
    for (const [method, path] of [
      ['GET', '/channels'],
      ['GET', '/channels/general/messages?q='],
      ['POST', '/events'],
    ] as const) {
      const answer = await call(method, `/api/v1${path}`, {
        token,
        body: method === 'POST' ? {} : undefined,
      });
      expect([path, answer.status, answer.json]).toEqual([path, 403, { detail: FORBIDDEN }]);
    }
  });
});

describe('messages', () => {
  it('keeps the body as typed, threads replies, searches, reacts, pins and deletes', async () => {
    const token = await tokenOf('ENGINEER');
    const [parent] = await messages(token, 'platform-ops');
    const sent = await call('POST', '/api/v1/channels/platform-ops/messages', {
      token,
      body: { body: '  배포 끝났습니다\n확인 부탁드려요  ', parent_id: parent?.id },
    });
    expect(sent.status).toBe(201);
    const mine = sent.json as ChatMessage;
    expect(mine).toMatchObject({
      body: '  배포 끝났습니다\n확인 부탁드려요  ',
      parent_id: parent?.id,
      user_id: '4',
      author: '이준호',
      reactions: {},
    });
    expect((await messages(token, 'platform-ops', '배포')).map((message) => message.id)).toEqual([
      mine.id,
    ]);

    const support = await tokenOf('SUPPORT');
    const patch = (who: string, body: object) =>
      call('PATCH', `/api/v1/messages/${mine.id}`, { token: who, body });
    await patch(support, { reaction: '👍' });
    await patch(token, { reaction: '👍' });
    await patch(support, { pinned: true });
    let stored = (await messages(token, 'platform-ops')).find((message) => message.id === mine.id);
    expect(stored).toMatchObject({ reactions: { '👍': ['5', '4'] }, pinned: true });
    // A second 👍 from the same person takes it back.
    await patch(support, { reaction: '👍' });
    stored = (await messages(token, 'platform-ops')).find((message) => message.id === mine.id);
    expect(stored?.reactions).toEqual({ '👍': ['4'] });

    const refused = await patch(support, { deleted: true });
    expect([refused.status, refused.json]).toEqual([403, { detail: ONLY_OWN_MESSAGES }]);
    expect(context.server.workspace.audit.page(0, 1)[0]).toMatchObject({
      action: 'chat.message.delete',
      outcome: 'denied',
    });
    expect((await patch(token, { deleted: true })).status).toBe(200);
    expect((await messages(token, 'platform-ops')).some((message) => message.id === mine.id)).toBe(
      false,
    );
  });

  it.each([
    ['an empty body', { body: '', parent_id: null }, EMPTY_MESSAGE],
    ['spaces and line breaks only', { body: ' \n\t ', parent_id: null }, EMPTY_MESSAGE],
    [
      'a reply to a message of another conversation',
      { body: '답글', parent_id: 'm1' },
      PARENT_NOT_FOUND,
    ],
  ])('refuses %s', async (_name, body, detail) => {
    const answer = await call('POST', '/api/v1/channels/platform-ops/messages', {
      token: await tokenOf('ENGINEER'),
      body,
    });
    expect([answer.status, answer.json]).toEqual([422, { detail }]);
  });

  it('creates a conversation with its creator in it, for its members only', async () => {
    const token = await tokenOf('ENGINEER');
    const created = await call('POST', '/api/v1/channels', {
      token,
      body: { name: '릴리스-준비', kind: 'group', private: true, members: ['5', ''] },
    });
    expect(created.status).toBe(201);
    const { id } = created.json as Conversation;
    expect((await channels(token)).at(-1)).toEqual({
      id,
      name: '릴리스-준비',
      kind: 'group',
      private: true,
    });
    expect((await channels(await tokenOf('SUPPORT'))).at(-1)?.id).toBe(id);
    expect((await channels(await tokenOf('HR'))).some((item) => item.id === id)).toBe(false);

    const unknown = await call('POST', '/api/v1/channels', {
      token,
      body: { name: '유령', kind: 'dm', private: false, members: ['99'] },
    });
    expect([unknown.status, unknown.json]).toEqual([422, { detail: UNKNOWN_MEMBERS }]);
  });
});

describe('the live event stream', () => {
  it("sends a new message to every member's open stream, and to nobody else", async () => {
    const [engineer, support, hr] = await Promise.all([
      tokenOf('ENGINEER').then(openStream),
      tokenOf('SUPPORT').then(openStream),
      tokenOf('HR').then(openStream),
    ]);
    try {
      expect(engineer.stream.status).toBe(200);
      await call('POST', '/api/v1/channels/dm-junho-minji/messages', {
        token: await tokenOf('SUPPORT'),
        body: { body: '확인했습니다', parent_id: null },
      });
      for (const open of [engineer, support])
        await open.until(() => open.stream.text.includes('data: '));
      const frames = engineer.stream.text
        .split('\n\n')
        .filter((frame) => frame.startsWith('data: '));
      expect(frames).toHaveLength(1);
      expect(JSON.parse(frames[0]?.slice('data: '.length) ?? '')).toMatchObject({
        type: 'message',
        channel_id: 'dm-junho-minji',
      });
      // Comments only for the outsider: the connection line.
      expect(hr.stream.text).toBe(': connected\n\n');
    } finally {
      for (const open of [engineer, support, hr]) open.close();
    }
  });

  it('can be refused, ended after some events, and cut into pieces in test mode', async () => {
    const token = await tokenOf('ENGINEER');
    await call('POST', '/__test__/events', { body: { refuse: true } });
    const refused = await openStream(token);
    expect([refused.stream.status, JSON.parse(refused.stream.text)]).toEqual([
      503,
      { detail: STREAM_UNAVAILABLE },
    ]);

    await call('POST', '/__test__/events', { body: { drop_after: 1, chunk_bytes: [5, 3] } });
    const open = await openStream(token);
    await open.until(() => open.stream.reads === 1);
    const send = () => call('PATCH', '/api/v1/messages/m6', { token, body: { reaction: '👍' } });
    expect((await send()).status).toBe(200);
    await open.until(() => open.stream.ended);
    const frame = open.stream.text.slice(': connected\n\n'.length);
    expect(frame).toMatch(/^data: \{"type":"message".*\}\n\n$/);
    expect(open.stream.reads).toBeGreaterThan(3);
  });

  it('ends instead of carrying events once its session is signed out', async () => {
    const token = await tokenOf('ENGINEER');
    const open = await openStream(token);
    await open.until(() => open.stream.reads === 1);
    expect((await call('POST', '/api/v1/auth/logout', { token, body: {} })).status).toBeLessThan(
      300,
    );
    await call('POST', '/api/v1/channels/platform-ops/messages', {
      token: await tokenOf('SUPPORT'),
      body: { body: '로그아웃한 사람에게는 가지 않아요', parent_id: null },
    });
    await open.until(() => open.stream.ended);
    expect(open.stream.text).toBe(': connected\n\n');
  });

  // The client renews its access token every 15 minutes; the stream belongs to the session.
  it("carries events past its access token's expiry, and ends when its member is suspended", async () => {
    const token = await tokenOf('ENGINEER');
    const open = await openStream(token);
    await open.until(() => open.stream.reads === 1);
    context.clock.advance(16 * 60_000);
    const post = async (body: string) =>
      call('POST', '/api/v1/channels/platform-ops/messages', {
        token: await tokenOf('SUPPORT'),
        body: { body, parent_id: null },
      });
    await post('만료 뒤에도 도착해요');
    await open.until(() => open.stream.text.includes('data: '));
    expect(open.stream.ended).toBe(false);

    const engineer = String(demoMember('ENGINEER').id);
    await call('PATCH', `/api/v1/team/${engineer}`, {
      token: await tokenOf('HR'),
      body: { status: 'suspended' },
    });
    await post('일시중지된 사람에게는 가지 않아요');
    await open.until(() => open.stream.ended);
    expect(open.stream.text.match(/data: /g)).toHaveLength(1);
  });

  it('is open only to a signed-in caller', async () => {
    const answer = await call('POST', '/api/v1/events', { token: 'not-a-token', body: {} });
    expect(answer.status).toBe(401);
  });
});

describe('chat traffic in test mode', () => {
  const traffic = (body: object) => call('POST', '/__test__/chat-traffic', { body });

  it('posts from another member at a rate, keeps only the newest, and counts what it sent', async () => {
    const reader = await tokenOf('ENGINEER');
    const open = await openStream(reader);
    await open.until(() => open.stream.reads === 1);
    const before = (await messages(reader, 'general')).length;
    try {
      const started = await traffic({
        channel_id: 'general',
        from_email: demoMember('HR').email,
        per_second: 100,
        keep: 5,
      });
      expect(started.json).toEqual({ sent: 0, running: true });
      await open.until(() => open.stream.text.split('data: ').length > 12);
    } finally {
      await traffic({ channel_id: 'general', from_email: demoMember('HR').email, per_second: 0 });
    }
    const { sent, running } = (await call('GET', '/__test__/chat-traffic')).json as {
      sent: number;
      running: boolean;
    };
    expect(running).toBe(false);
    // Every message posted reached the open stream as one event.
    await open.until(() => open.stream.text.split('data: ').length - 1 === sent);
    open.close();

    const list = await messages(reader, 'general');
    expect(list).toHaveLength(before + 5);
    expect(list.slice(-5).map((message) => [message.author, message.body])).toEqual(
      [4, 3, 2, 1, 0].map((back) => [demoMember('HR').name, `업무 메시지 #${sent - back}`]),
    );
  });

  it('is refused for a conversation the sender is not in, and stops with a reset', async () => {
    const refused = await traffic({
      channel_id: 'platform-ops',
      from_email: demoMember('HR').email,
      per_second: 10,
    });
    expect(refused.status).toBe(404);
    await traffic({ channel_id: 'general', from_email: demoMember('HR').email, per_second: 10 });
    await call('POST', '/__test__/reset');
    expect((await call('GET', '/__test__/chat-traffic')).json).toMatchObject({ running: false });
  });
});
