import { QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { Permission } from '@tarnwick/contract/auth';
import type { ChatMessage, Conversation } from '@tarnwick/contract/chat';
import type { TeamMember } from '@tarnwick/contract/team';
import { MemoryRouter } from 'react-router';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { queryClient, sessionStore } from '../../core/api/client';
import * as format from '../../core/ui/format';
import { heldAnswer, json, type FakeRequest } from '../../core/testing/fakeServer';
import { withModuleServer } from '../../core/testing/moduleServer';
import { testUser } from '../../core/testing/users';
import { ChatPage } from './ChatPage';

vi.mock('../../core/ui/format', { spy: true });

// jsdom lays nothing out; the message area gets a window's height so its rows are drawn.
beforeAll(() => {
  for (const [name, size] of [
    ['clientHeight', 640],
    ['clientWidth', 800],
  ] as const)
    vi.spyOn(HTMLElement.prototype, name, 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('chat-messages') ? size : 0;
    });
});

const { server, answer } = withModuleServer();

const CONVERSATIONS: Conversation[] = [
  { id: 'general', name: '전체-공지', kind: 'channel', private: false },
  { id: 'dm-1', name: '이준호', kind: 'dm', private: true },
];

const message = (id: string, fields: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  author: '이준호',
  user_id: '4',
  created_at: '2026-12-15T01:00:00Z',
  edited: false,
  pinned: false,
  body: `본문 ${id}`,
  parent_id: '',
  reactions: {},
  ...fields,
});

const TEAM: TeamMember[] = [
  { id: '1', name: '김하린', team: '경영지원', projects: [], roles: ['HR'], status: 'active' },
  { id: '4', name: '이준호', team: '플랫폼팀', projects: [], roles: [], status: 'active' },
  { id: '7', name: '오세린', team: '고객지원팀', projects: [], roles: [], status: 'suspended' },
];

/** An event stream the test writes to; `end` closes it as the server would. */
function liveStream() {
  let controller: ReadableStreamDefaultController<Uint8Array> | undefined;
  const body = new ReadableStream<Uint8Array>({
    start: (given) => {
      controller = given;
    },
  });
  return {
    response: () => new Response(body, { status: 200 }),
    send: (event: object) =>
      controller?.enqueue(new TextEncoder().encode(`data: ${JSON.stringify(event)}\n\n`)),
  };
}

/** A chat server in memory: messages per conversation, writes applied, refusals on demand. */
function workspace(
  options: {
    conversations?: Conversation[];
    messages?: Record<string, ChatMessage[]>;
    refuseSend?: string;
    refuseCreate?: string;
    /** Sends are answered only once this settles. */
    holdSend?: Promise<void>;
  } = {},
) {
  const stored: Record<string, ChatMessage[]> = { general: [], 'dm-1': [], ...options.messages };
  const stream = liveStream();
  answer(async (call: FakeRequest) => {
    if (call.path === '/me') return json(200, testUser());
    if (call.path === '/events') return stream.response();
    if (call.path === '/team') return json(200, { items: TEAM });
    if (call.method === 'GET' && call.path === '/channels')
      return json(200, { items: options.conversations ?? CONVERSATIONS });
    if (call.method === 'POST' && call.path === '/channels')
      return options.refuseCreate
        ? json(422, { detail: options.refuseCreate })
        : json(201, { id: 'new' });
    const messages = /^\/channels\/([^/]+)\/messages/.exec(call.path);
    if (messages) {
      const id = decodeURIComponent(messages[1] ?? '');
      if (call.method === 'GET') return json(200, { items: stored[id] ?? [] });
      await options.holdSend;
      if (options.refuseSend) return json(403, { detail: options.refuseSend });
      const { body, parent_id } = JSON.parse(call.body) as { body: string; parent_id: string };
      stored[id]?.push(message(`s${call.at}`, { body, parent_id, user_id: '1' }));
      return json(201, {});
    }
    return json(200, {});
  });
  return { stream, stored };
}

function renderChat(permissions: Permission[] = ['chat']) {
  sessionStore.set(testUser({ permissions }), 'tok');
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter>
        <ChatPage />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return userEvent.setup();
}

const composer = () => screen.getByRole('textbox', { name: '메시지' });
const sendButton = () => screen.getByRole('button', { name: /메시지 보내기|보내는 중…/ });
const posted = (id: string) =>
  server
    .callsTo('POST', `/channels/${id}/messages`)
    .map((call) => JSON.parse(call.body) as unknown);
const reads = (id: string, q = '') => server.callsTo('GET', `/channels/${id}/messages?q=${q}`);

// A whole page with hundreds of rows: slow to drive on a loaded machine.
describe('ChatPage', { timeout: 15_000 }, () => {
  it('lists conversations, opens the first, and shows each message with its actions', async () => {
    workspace({
      messages: {
        general: [
          message('a', { pinned: true, reactions: { '👍': ['4', '5'] }, edited: true }),
          message('b', { author: '김하린', user_id: '1', parent_id: 'a', body: '첫 줄\n둘째 줄' }),
        ],
      },
    });
    renderChat();
    const list = screen.getByRole('navigation', { name: '대화 목록' });
    await within(list).findByRole('button', { name: '# 전체-공지' });
    expect(within(list).getByRole('button', { name: /@ 이준호/ })).toContainElement(
      within(list).getByLabelText('비공개'),
    );
    expect(within(list).getByRole('button', { name: '# 전체-공지' })).toHaveAttribute(
      'aria-current',
      'true',
    );
    expect(screen.getByRole('heading', { level: 2, name: '# 전체-공지' })).toBeInTheDocument();
    expect(screen.getByText('연결 대기')).toHaveClass('badge', 'neutral');

    const first = await screen.findByRole('article', { name: '이준호 메시지' });
    expect(first).toHaveTextContent('· 수정됨');
    expect(within(first).getByText('고정')).toHaveClass('badge');
    expect(within(first).getByRole('button', { name: '👍 2' })).toBeInTheDocument();
    expect(within(first).getByRole('button', { name: '고정 해제' })).toBeInTheDocument();
    expect(within(first).queryByRole('button', { name: '삭제' })).toBeNull();

    const mine = screen.getByRole('article', { name: '김하린 메시지' });
    expect(mine).toHaveClass('reply');
    expect(
      within(mine).getByText('첫 줄 둘째 줄', { normalizer: (text) => text.replace(/\n/g, ' ') }),
    ).toBeInTheDocument();
    expect(within(mine).getByRole('button', { name: '삭제' })).toBeInTheDocument();
    expect(within(mine).getByRole('button', { name: '고정' })).toBeInTheDocument();
    const thumbs = within(mine)
      .getAllByRole('button')
      .find((button) => button.textContent?.startsWith('👍'));
    expect(thumbs?.textContent).toBe('👍 ');
  });

  it('with no conversations shows "# 대화", the empty text and a disabled send button', async () => {
    workspace({ conversations: [] });
    const user = renderChat();
    await screen.findByText('첫 메시지로 대화를 시작해 보세요.');
    expect(screen.getByRole('heading', { level: 2, name: '# 대화' })).toBeInTheDocument();
    await user.type(composer(), '안녕하세요');
    expect(sendButton()).toBeDisabled();
  });

  it('sends with Ctrl+Enter or ⌘+Enter as typed, never blank text, never while composing', async () => {
    workspace();
    const user = renderChat();
    await screen.findByText('첫 메시지로 대화를 시작해 보세요.');
    await user.type(composer(), '  {Enter} ');
    expect(sendButton()).toBeDisabled();
    await user.keyboard('{Control>}{Enter}{/Control}');
    expect(posted('general')).toEqual([]);

    await user.clear(composer());
    await user.type(composer(), ' 안녕');
    // A Hangul syllable still open in the input method: the shortcut belongs to it.
    fireEvent.keyDown(composer(), { key: 'Enter', ctrlKey: true, isComposing: true });
    fireEvent.keyDown(composer(), { key: 'Enter', metaKey: true, keyCode: 229 });
    expect(posted('general')).toEqual([]);
    // Enter alone and Shift+Enter are line breaks.
    await user.type(composer(), '{Enter}하세요 {Shift>}{Enter}{/Shift}');
    expect(posted('general')).toEqual([]);

    await user.keyboard('{Meta>}{Enter}{/Meta}');
    await vi.waitFor(() =>
      expect(posted('general')).toEqual([{ body: ' 안녕\n하세요 \n', parent_id: null }]),
    );
    await vi.waitFor(() => expect(composer()).toHaveValue(''));
    await user.type(composer(), '두 번째');
    await user.keyboard('{Control>}{Enter}{/Control}');
    await vi.waitFor(() => expect(posted('general')).toHaveLength(2));
  });

  it("keeps the text and the thread target when a send fails, and shows the server's text", async () => {
    workspace({
      messages: { general: [message('a')] },
      refuseSend: '<b>권한</b>이 없습니다.',
    });
    const user = renderChat();
    await user.click(await screen.findByRole('button', { name: '답글' }));
    expect(screen.getByText('스레드에 답글 작성 중')).toBeInTheDocument();
    await user.type(composer(), '답장입니다');
    await user.click(sendButton());
    expect(await screen.findByRole('alert')).toHaveTextContent('<b>권한</b>이 없습니다.');
    expect(composer()).toHaveValue('답장입니다');
    expect(screen.getByText('스레드에 답글 작성 중')).toBeInTheDocument();
    expect(posted('general')).toEqual([{ body: '답장입니다', parent_id: 'a' }]);
    await user.click(screen.getByRole('button', { name: '취소' }));
    expect(screen.queryByText('스레드에 답글 작성 중')).toBeNull();
  });

  it('keeps a draft per conversation, drops the thread target on a switch and keeps the search', async () => {
    workspace({ messages: { general: [message('a')] } });
    const user = renderChat();
    const list = screen.getByRole('navigation', { name: '대화 목록' });
    await user.click(await screen.findByRole('button', { name: '답글' }));
    await user.type(composer(), 'A에 쓰던 글');
    await user.type(screen.getByRole('searchbox', { name: '채팅 검색' }), '배포 일정');
    await user.click(within(list).getByRole('button', { name: /@ 이준호/ }));
    expect(composer()).toHaveValue('');
    expect(screen.queryByText('스레드에 답글 작성 중')).toBeNull();
    expect(screen.getByRole('heading', { level: 2, name: '# 이준호' })).toBeInTheDocument();
    await vi.waitFor(() =>
      expect(reads('dm-1', '%EB%B0%B0%ED%8F%AC%20%EC%9D%BC%EC%A0%95')).toHaveLength(1),
    );
    await user.type(composer(), 'B 초안');
    await user.click(within(list).getByRole('button', { name: '# 전체-공지' }));
    expect(composer()).toHaveValue('A에 쓰던 글');
    await user.click(within(list).getByRole('button', { name: /@ 이준호/ }));
    expect(composer()).toHaveValue('B 초안');
  });

  it('sends reactions, pins and deletes, then reads the conversation again', async () => {
    workspace({ messages: { general: [message('a', { user_id: '1', pinned: true })] } });
    const user = renderChat();
    const row = await screen.findByRole('article');
    const before = reads('general').length;
    await user.click(within(row).getByRole('button', { name: '👍' }));
    await user.click(within(row).getByRole('button', { name: '고정 해제' }));
    await user.click(within(row).getByRole('button', { name: '삭제' }));
    expect(
      server.callsTo('PATCH', '/messages/a').map((call) => JSON.parse(call.body) as unknown),
    ).toEqual([{ reaction: '👍' }, { pinned: false }, { deleted: true }]);
    await vi.waitFor(() => expect(reads('general').length).toBeGreaterThanOrEqual(before + 1));
  });

  it('goes live on the first event, and reads the open conversation again on a message event only', async () => {
    const { stream } = workspace({ messages: { general: [message('a')] } });
    renderChat();
    await screen.findByRole('article');
    await vi.waitFor(() => expect(server.callsTo('POST', '/events')).toHaveLength(1));
    expect(server.calls.findIndex((call) => call.path === '/me')).toBeLessThan(
      server.calls.findIndex((call) => call.path === '/events'),
    );
    // Open but silent: still waiting.
    expect(screen.getByText('연결 대기')).toBeInTheDocument();
    const before = reads('general').length;
    act(() => stream.send({ type: 'presence' }));
    await screen.findByText('실시간 연결');
    expect(reads('general')).toHaveLength(before);
    act(() => stream.send({ type: 'message', channel_id: 'general' }));
    await vi.waitFor(() => expect(reads('general')).toHaveLength(before + 1));
  });

  it('draws no message row again when a re-read brings the same messages, or the user types', async () => {
    const many = Array.from({ length: 300 }, (_, index) => message(`m${index}`));
    const { stream } = workspace({ messages: { general: many } });
    const user = renderChat();
    await screen.findAllByRole('article');
    await vi.waitFor(() => expect(server.callsTo('POST', '/events')).toHaveLength(1));
    const drawn = vi.mocked(format.formatSeoulDateTime).mock.calls.length;
    const before = reads('general').length;
    act(() => stream.send({ type: 'message' }));
    await vi.waitFor(() => expect(reads('general')).toHaveLength(before + 1));
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    await user.type(composer(), '입력');
    expect(vi.mocked(format.formatSeoulDateTime).mock.calls.length).toBe(drawn);
  });
});

describe('arrivals heard, not read row by row', () => {
  it('says a burst of messages from others once, summarised, outside the message list', async () => {
    const { stored } = workspace({ messages: { general: [message('a')] } });
    renderChat();
    await screen.findByRole('article');
    const list = document.querySelector('.chat-messages');
    expect(list?.closest('[aria-live]')).toBeNull();
    expect(list?.querySelector('[aria-live]')).toBeNull();

    stored.general?.push(
      message('b', { author: '오세린', user_id: '7' }),
      message('c'),
      message('mine', { author: '김하린', user_id: '1' }),
    );
    await act(() => queryClient.refetchQueries({ queryKey: ['/channels/general/messages?q='] }));
    // Said in the page's one live region, outside whatever a dialog hides.
    const heard = await screen.findByText('새 메시지 2개 · 오세린, 이준호', {}, { timeout: 4000 });
    expect(heard.closest('[aria-live]')).toHaveAttribute('data-live-region', 'polite');
    expect(heard.closest('#root, .chat')).toBeNull();
  });
});

describe('NewConversationDialog', () => {
  it('offers the active members but the user, and sends the four fields', async () => {
    workspace();
    const user = renderChat(['chat', 'team:read']);
    await user.click(screen.getByRole('button', { name: '채널 / DM 만들기' }));
    const dialog = await screen.findByRole('dialog', { name: '새 대화 공간' });
    const members = within(dialog).getByRole('listbox', { name: '참여자 (여러 명 선택 가능)' });
    await within(members).findByRole('option', { name: '이준호 · 플랫폼팀' });
    expect(
      within(members)
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['이준호 · 플랫폼팀']);
    expect(
      within(within(dialog).getByRole('combobox', { name: '대화 유형' }))
        .getAllByRole('option')
        .map((option) => [option.getAttribute('value'), option.textContent]),
    ).toEqual([
      ['channel', '채널'],
      ['dm', 'DM'],
      ['group', '그룹 DM'],
    ]);
    await user.type(within(dialog).getByRole('textbox', { name: '이름' }), '릴리스');
    await user.selectOptions(within(dialog).getByRole('combobox', { name: '대화 유형' }), 'group');
    await user.selectOptions(members, '이준호 · 플랫폼팀');
    await user.click(within(dialog).getByRole('checkbox', { name: '비공개 채널' }));
    await user.click(within(dialog).getByRole('button', { name: '만들기' }));
    await vi.waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(
      server.callsTo('POST', '/channels').map((call) => JSON.parse(call.body) as unknown),
    ).toEqual([{ name: '릴리스', kind: 'group', private: true, members: ['4'] }]);
    expect(server.callsTo('GET', '/channels')).toHaveLength(2);
  });

  it('stays open with the refusal, and offers nobody without "team:read"', async () => {
    workspace({ refuseCreate: '이미 있는 이름입니다.' });
    const user = renderChat();
    await user.click(screen.getByRole('button', { name: '채널 / DM 만들기' }));
    const dialog = await screen.findByRole('dialog', { name: '새 대화 공간' });
    expect(within(dialog).queryAllByRole('option', { name: /·/ })).toEqual([]);
    await user.type(within(dialog).getByRole('textbox', { name: '이름' }), '전체-공지');
    await user.click(within(dialog).getByRole('button', { name: '만들기' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('이미 있는 이름입니다.');
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(server.callsTo('GET', '/team')).toEqual([]);
  });
});

describe('a send that lands while the person types on', () => {
  it('clears only the text that was sent', async () => {
    const held = heldAnswer();
    workspace({ holdSend: held.released });
    const user = renderChat();
    await screen.findByRole('heading', { name: '# 전체-공지' }, { timeout: 3000 });
    await user.type(composer(), '첫 줄');
    await user.click(sendButton());
    expect(sendButton()).toHaveTextContent('보내는 중…');
    await user.type(composer(), ' 그리고 다음 줄');
    held.release();
    await vi.waitFor(() => expect(sendButton()).toHaveTextContent('메시지 보내기'));
    expect(composer()).toHaveValue('그리고 다음 줄');
    expect(posted('general')).toEqual([{ body: '첫 줄', parent_id: null }]);
  });

  it('reads its own conversation again when answered after a switch, not the one open then', async () => {
    const held = heldAnswer();
    workspace({ holdSend: held.released });
    const user = renderChat();
    const list = screen.getByRole('navigation', { name: '대화 목록' });
    await screen.findByRole('heading', { name: '# 전체-공지' }, { timeout: 3000 });
    await user.type(composer(), '첫 줄');
    await user.click(sendButton());
    await user.click(within(list).getByRole('button', { name: /@ 이준호/ }));
    await vi.waitFor(() => expect(reads('dm-1')).toHaveLength(1));
    held.release();
    await vi.waitFor(() => expect(sendButton()).toHaveTextContent('메시지 보내기'));
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    // The conversation left is due for a read (it is read when shown again); the open one is not.
    expect(queryClient.getQueryState(['/channels/general/messages?q='])?.isInvalidated).toBe(true);
    expect(reads('dm-1')).toHaveLength(1);
  });

  it('leaves another conversation free to send, and keeps a failure with its own conversation', async () => {
    const held = heldAnswer();
    workspace({ holdSend: held.released, refuseSend: '이 대화에 보낼 수 없습니다.' });
    const user = renderChat();
    const list = screen.getByRole('navigation', { name: '대화 목록' });
    await screen.findByRole('heading', { name: '# 전체-공지' }, { timeout: 3000 });
    await user.type(composer(), '첫 줄');
    await user.click(sendButton());
    await user.click(within(list).getByRole('button', { name: /@ 이준호/ }));
    await user.type(composer(), 'B 초안');
    expect(sendButton()).toHaveTextContent('메시지 보내기');
    expect(sendButton()).toBeEnabled();
    held.release();
    await vi.waitFor(() => expect(posted('general')).toHaveLength(1));
    await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
    expect(
      within(document.querySelector('.chat-conversation') as HTMLElement).queryByRole('alert'),
    ).toBeNull();
    await user.click(within(list).getByRole('button', { name: '# 전체-공지' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('이 대화에 보낼 수 없습니다.');
  });

  it('leaves the rest as the draft of a conversation left meanwhile, and keeps the text of the open one', async () => {
    const held = heldAnswer();
    workspace({ holdSend: held.released });
    const user = renderChat();
    const list = screen.getByRole('navigation', { name: '대화 목록' });
    await screen.findByRole('heading', { name: '# 전체-공지' }, { timeout: 3000 });
    await user.type(composer(), '첫 줄');
    await user.click(sendButton());
    await user.type(composer(), ' 남은 말');
    await user.click(within(list).getByRole('button', { name: /@ 이준호/ }));
    await user.type(composer(), 'B 초안');
    held.release();
    await vi.waitFor(() => expect(sendButton()).toHaveTextContent('메시지 보내기'));
    expect(composer()).toHaveValue('B 초안');
    await user.click(within(list).getByRole('button', { name: '# 전체-공지' }));
    expect(composer()).toHaveValue('남은 말');
    expect(posted('general')).toEqual([{ body: '첫 줄', parent_id: null }]);
  });
});
