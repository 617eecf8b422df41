import { QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { Permission } from '@tarnwick/contract/auth';
import type { Campaign, MailBody, MailMessage, QueueItem } from '@tarnwick/contract/mail';
import { MemoryRouter } from 'react-router';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { queryClient, sessionStore } from '../../core/api/client';
import { heldAnswer, json, type FakeRequest } from '../../core/testing/fakeServer';
import { withModuleServer } from '../../core/testing/moduleServer';
import { signatureContext } from '../../core/testing/signatures';
import { testUser } from '../../core/testing/users';
import { formatSeoulDateTime } from '../../core/ui/format';
import { MailPage, NO_MAILBOX_YET } from './MailPage';
import { NO_RECIPIENT } from './mailForm';
import { MODE_UNKNOWN } from './SendingMode';

// Every drawn message row formats its time once: the count of calls is the count of row renders.
vi.mock('../../core/ui/format', async (original) => {
  const actual = await original<typeof import('../../core/ui/format')>();
  return { ...actual, formatSeoulDateTime: vi.fn(actual.formatSeoulDateTime) };
});

const { server, answer } = withModuleServer();

// The test document lays nothing out: the list's scroll box gets the height it has on screen.
const clientHeight = Object.getOwnPropertyDescriptor(Element.prototype, 'clientHeight');
beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return this.classList.contains('mail-list') ? 640 : 0;
    },
  });
});
afterAll(() => {
  Reflect.deleteProperty(HTMLElement.prototype, 'clientHeight');
  if (clientHeight) Object.defineProperty(Element.prototype, 'clientHeight', clientHeight);
});

const message = (id: number, fields: Partial<MailMessage> = {}): MailMessage => ({
  id,
  mailbox_id: 'mbx-t',
  folder: 'inbox',
  subject: `메일 ${id}`,
  from: 'junho.lee@tarnwick.kr',
  to: ['harin.kim@tarnwick.kr'],
  created_at: '2026-12-15T01:00:00.000Z',
  state: 'received',
  html: '',
  preview_html: '',
  body: `본문 ${id}`,
  editor_body: '',
  quoted_body: '',
  message_id: `<m-${id}@tarnwick.kr>`,
  in_reply_to: '',
  message_kind: 'new',
  signature_id: '',
  signature_snapshot_id: null,
  read: false,
  ...fields,
});

interface Setup {
  messages?: MailMessage[];
  queue?: QueueItem[];
  campaigns?: Campaign[];
  /** Answers for POST /mail, taken one per call; afterwards 201. */
  sendAnswers?: Response[];
  mailboxes?: 'list' | 'hang';
  /** Holds back a write's answer: given a call, a promise of its answer, or nothing. */
  hold?: (call: FakeRequest) => Promise<Response> | undefined;
}

const SERVER_DOWN = () => json(503, { detail: '잠시 후 다시 시도해 주세요.' });

function workspace(setup: Setup = {}) {
  const answers = [...(setup.sendAnswers ?? [])];
  const state = {
    messages: setup.messages ?? [message(1)],
    /** The server's delivery as the mailbox list tells it. */
    companyServer: false,
    /** Failing reads of the mailbox list, or of the folder. */
    mailboxesFail: false,
    folderFails: false,
  };
  answer((call: FakeRequest) => {
    const path = call.path;
    const held = setup.hold?.(call);
    if (held) return held;
    if (path === '/mailboxes') {
      if (state.mailboxesFail) return SERVER_DOWN();
      return setup.mailboxes === 'hang'
        ? new Promise<Response>(() => undefined)
        : json(200, {
            items: [
              { id: 'mbx-t', title: '내 메일 · harin.kim@tarnwick.kr' },
              { id: 'mbx-shared', title: '공용 · 고객지원' },
            ],
            provider: state.companyServer ? 'smtp_imap' : 'sandbox',
            external_sending: state.companyServer,
          });
    }
    if (path.startsWith('/mail?')) {
      if (state.folderFails) return SERVER_DOWN();
      return json(200, { items: path.includes('folder=inbox') ? state.messages : [] });
    }
    if (path === '/mail/queue') return json(200, { items: setup.queue ?? [] });
    if (path === '/campaigns') return json(200, { items: setup.campaigns ?? [] });
    if (path === '/email/signatures/context') return json(200, signatureContext());
    if (path === '/email/signatures/templates') return json(200, { items: [] });
    if (path === '/email/signatures/preview')
      return json(200, { preview_html: '<p>서명</p>', html: '', plain: '' });
    if (call.method === 'POST' && path === '/mail') return answers.shift() ?? json(201, {});
    if (call.method === 'PATCH') return json(200, {});
    return json(404, { detail: '없음' });
  });
  return state;
}

function renderPage(permissions: Permission[] = ['mail']) {
  sessionStore.set(testUser({ permissions }), 'tok');
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter>
        <MailPage />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return userEvent.setup();
}

// A whole page with its dialogs: slow to drive on a loaded machine.
const PAGE_TEST = { timeout: 15_000 };

const posted = () =>
  server.callsTo('POST', '/mail').map((call) => JSON.parse(call.body) as MailBody);
const dialog = () => screen.getByRole('dialog');

async function openNew(user: ReturnType<typeof userEvent.setup>) {
  await screen.findByRole('button', { name: /메일 1/ }, { timeout: 5000 });
  await user.click(screen.getByRole('button', { name: '메일 작성' }));
  return dialog();
}

describe('composing', PAGE_TEST, () => {
  it('keeps the dialog and its entries after a failed send, and retries with the same request id', async () => {
    workspace({ sendAnswers: [json(500, { detail: '메일 서버가 응답하지 않습니다.' })] });
    const user = renderPage();
    const form = await openNew(user);
    expect(within(form).getByRole('heading', { name: '메일 작성 · 테스트 전용' })).toBeVisible();
    await user.type(within(form).getByLabelText('받는 사람 (쉼표 구분)'), 'a@x.kr, b@x.kr,');
    await user.type(within(form).getByLabelText('제목'), '안내');
    await user.type(within(form).getByLabelText('본문'), '내용');
    await user.click(within(form).getByRole('button', { name: '테스트 큐로 보내기' }));

    expect(await within(form).findByRole('alert')).toHaveTextContent(
      '메일 서버가 응답하지 않습니다.',
    );
    expect(within(form).getByLabelText('제목')).toHaveValue('안내');
    await user.click(within(form).getByRole('button', { name: '테스트 큐로 보내기' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    const [first, second] = posted();
    expect(first).toEqual({
      mailbox_id: 'mbx-t',
      to: ['a@x.kr', 'b@x.kr', ''],
      subject: '안내',
      body: '내용',
      draft: false,
      in_reply_to: '',
      signature_id: 'default',
      request_id: expect.stringMatching(/^[0-9a-f-]{36}$/) as unknown,
      message_kind: 'new',
      quoted_body: '',
      draft_id: null,
      send_at: null,
    });
    expect(second).toEqual(first);
    // The page's error line keeps the failure until the next opening clears it.
    expect(screen.getByRole('alert')).toHaveTextContent('메일 서버가 응답하지 않습니다.');
  });

  it('makes a new request id and clears the error line at the next opening', async () => {
    workspace({ sendAnswers: [json(422, { detail: '조직 정책상 서명을 끌 수 없습니다.' })] });
    const user = renderPage();
    const form = await openNew(user);
    await user.type(within(form).getByLabelText('받는 사람 (쉼표 구분)'), 'a@x.kr');
    await user.type(within(form).getByLabelText('제목'), '가');
    await user.type(within(form).getByLabelText('본문'), '나');
    await user.click(within(form).getByRole('button', { name: '임시 저장' }));
    await within(form).findByRole('alert');
    await user.keyboard('{Escape}');
    expect(screen.getByRole('alert')).toHaveTextContent('조직 정책상 서명을 끌 수 없습니다.');

    await user.click(screen.getByRole('button', { name: '메일 작성' }));
    expect(screen.queryAllByRole('alert')).toEqual([]);
    const again = dialog();
    expect(within(again).getByLabelText('제목')).toHaveValue('');
    await user.type(within(again).getByLabelText('받는 사람 (쉼표 구분)'), 'a@x.kr');
    await user.type(within(again).getByLabelText('제목'), '가');
    await user.type(within(again).getByLabelText('본문'), '나');
    await user.click(within(again).getByRole('button', { name: '임시 저장' }));
    await waitFor(() => expect(posted()).toHaveLength(2));
    expect(posted()[1]?.request_id).not.toBe(posted()[0]?.request_id);
  });

  it('saves a draft when Enter is pressed in the subject', async () => {
    workspace();
    const user = renderPage();
    const form = await openNew(user);
    await user.type(within(form).getByLabelText('받는 사람 (쉼표 구분)'), 'a@x.kr');
    await user.type(within(form).getByLabelText('본문'), '내용');
    await user.type(within(form).getByLabelText('제목'), '초안{Enter}');
    await waitFor(() => expect(posted()).toHaveLength(1));
    expect(posted()[0]).toMatchObject({ draft: true, subject: '초안' });
  });

  it.each([
    ['', NO_RECIPIENT],
    ['junho.lee', '올바른 이메일 주소가 아닙니다: junho.lee'],
  ])('refuses recipients "%s" before sending, keeping what was typed', async (to, line) => {
    workspace();
    const user = renderPage();
    const form = await openNew(user);
    if (to) await user.type(within(form).getByLabelText('받는 사람 (쉼표 구분)'), to);
    await user.type(within(form).getByLabelText('제목'), '제목');
    await user.type(within(form).getByLabelText('본문'), '본문');
    await user.click(within(form).getByRole('button', { name: '임시 저장' }));
    expect(await within(form).findByRole('alert')).toHaveTextContent(line);
    expect(within(form).getByLabelText('본문')).toHaveValue('본문');
    expect(posted()).toEqual([]);
  });

  it('starts a reply from the open message, with its quote', async () => {
    workspace({ messages: [message(1, { subject: 'Re: 일정', body: '금요일입니다.' })] });
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: /Re: 일정/ }));
    await user.click(screen.getByRole('button', { name: '답장' }));
    const form = dialog();
    expect(within(form).getByLabelText('받는 사람 (쉼표 구분)')).toHaveValue(
      'junho.lee@tarnwick.kr',
    );
    expect(within(form).getByLabelText('제목')).toHaveValue('Re: Re: 일정');
    expect(within(form).getByText('이전 메일 인용 · 본문 아래 유지')).toBeInTheDocument();
    await user.type(within(form).getByLabelText('본문'), '확인');
    await user.click(within(form).getByRole('button', { name: '테스트 큐로 보내기' }));
    await waitFor(() => expect(posted()).toHaveLength(1));
    expect(posted()[0]).toMatchObject({
      message_kind: 'reply',
      in_reply_to: '<m-1@tarnwick.kr>',
      quoted_body: '금요일입니다.',
    });
    expect(server.callsTo('PATCH', '/mail/1').map((call) => call.body)).toEqual(['{"read":true}']);
  });

  it('opens no compose before the mailbox list arrives', async () => {
    workspace({ mailboxes: 'hang' });
    renderPage();
    expect(screen.getByRole('button', { name: '메일 작성' })).toBeDisabled();
    expect(screen.queryByText(NO_MAILBOX_YET)).toBeNull();
  });
});

describe('the message view', () => {
  it('shows HTML only inside the sandboxed frame and plain text without its markup', async () => {
    workspace({
      messages: [
        message(1, {
          subject: '뉴스레터',
          html: '<p>안내</p><script>parent.document.title = "ran"</script>',
          signature_snapshot_id: 'sig-1',
        }),
        message(2, { subject: '텍스트', body: '<b>굵게</b> 본문 <img src=x onerror=alert(1)>' }),
        message(3, { subject: '초안', state: 'draft', signature_snapshot_id: 'sig-2' }),
      ],
    });
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: /뉴스레터/ }));
    const frame = screen.getByTitle('보낸 메일 HTML');
    expect(frame).toHaveAttribute('sandbox', '');
    expect(frame.getAttribute('srcdoc')).toContain("default-src 'none'");
    expect(document.querySelectorAll('body script')).toHaveLength(0);
    expect(screen.getByRole('button', { name: 'MIME 다운로드' })).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: /텍스트/ }));
    expect(screen.getByText('굵게 본문')).toBeInTheDocument();
    expect(document.querySelector('.mail-view img')).toBeNull();
    expect(screen.queryByRole('button', { name: 'MIME 다운로드' })).toBeNull();

    await user.click(screen.getByRole('button', { name: /초안/ }));
    expect(screen.getByRole('button', { name: '임시 저장 이어쓰기' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '답장' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'MIME 다운로드' })).toBeNull();
  });
});

describe('queue and campaigns', () => {
  const item = (id: number, state: string): QueueItem => ({
    id,
    message_id: id,
    state,
    available_at: '2026-12-15T03:00:00.000Z',
    reason: '',
  });

  it.each([
    [[], false],
    [[item(1, 'done'), item(2, 'done')], false],
    [[item(1, 'done'), item(2, 'pending')], true],
  ])('shows the queue panel for %j: %s', async (queue, shown) => {
    workspace({ queue });
    renderPage();
    await screen.findByRole('button', { name: /메일 1/ }, { timeout: 5000 });
    await waitFor(() => expect(server.callsTo('GET', '/mail/queue').length).toBeGreaterThan(0));
    await act(() => Promise.resolve());
    expect(screen.queryByText('내 발송 큐 · 예약 및 처리 상태') !== null).toBe(shown);
    if (shown) expect(screen.getByText('대기 / 예약')).toBeInTheDocument();
  });

  it('has neither the campaign switch nor its read without the permission', async () => {
    workspace();
    renderPage(['mail']);
    await screen.findByRole('button', { name: /메일 1/ }, { timeout: 5000 });
    expect(screen.queryByRole('button', { name: '캠페인' })).toBeNull();
    expect(server.callsTo('GET', '/campaigns')).toEqual([]);
  });

  it('offers each campaign its step and a cancel', async () => {
    workspace({
      campaigns: [
        {
          id: 9,
          title: '점검 안내',
          subject: 's',
          purpose: 'operational',
          mailbox_id: 'mbx-t',
          recipient_count: 12,
          delivered: 5,
          status: 'scheduled',
        },
      ],
    });
    const user = renderPage(['mail', 'campaigns']);
    await user.click(await screen.findByRole('button', { name: '캠페인' }));
    expect(await screen.findByText('12명 · 테스트 전용 · 처리 5')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '일시중지' }));
    await waitFor(() => expect(server.callsTo('POST', '/campaigns/9/action')).toHaveLength(1));
    expect(server.callsTo('POST', '/campaigns/9/action')[0]?.body).toBe('{"action":"pause"}');
    expect(screen.getByRole('button', { name: '취소' })).toBeInTheDocument();
  });
});

describe('a big folder', () => {
  it('draws only the rows in view, and a re-read redraws only the row that changed', async () => {
    const messages = Array.from({ length: 5000 }, (_, index) => message(index + 1));
    const state = workspace({ messages });
    renderPage();
    await screen.findByText('메일 1', {}, { timeout: 5000 });
    const drawn = vi.mocked(formatSeoulDateTime);
    expect(screen.getAllByRole('listitem').length).toBeLessThan(40);

    drawn.mockClear();
    await act(() =>
      queryClient.refetchQueries({ predicate: (q) => String(q.queryKey[0]).startsWith('/mail?') }),
    );
    expect(drawn).not.toHaveBeenCalled();

    state.messages = messages.map((entry) =>
      entry.id === 2 ? { ...entry, state: 'read-elsewhere' } : entry,
    );
    await act(() =>
      queryClient.refetchQueries({ predicate: (q) => String(q.queryKey[0]).startsWith('/mail?') }),
    );
    expect(await screen.findByText('read-elsewhere')).toBeInTheDocument();
    expect(drawn).toHaveBeenCalledTimes(1);
  });
});

describe('answers that change what the view holds', () => {
  it('resumes a draft as the folder last read it, and drops it once the server removed it', async () => {
    const draft = message(5, {
      state: 'draft',
      folder: 'drafts',
      body: '처음 쓴 글',
      editor_body: '처음 쓴 글',
    });
    const state = workspace({ messages: [message(1), draft] });
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: /메일 5/ }, { timeout: 5000 }));
    // The server now holds a newer text of the same draft (saved from another opening).
    state.messages = [message(1), { ...draft, body: '고쳐 쓴 글', editor_body: '고쳐 쓴 글' }];
    await queryClient.refetchQueries();
    await user.click(await screen.findByRole('button', { name: '임시 저장 이어쓰기' }));
    expect(within(dialog()).getByRole('textbox', { name: '본문' })).toHaveValue('고쳐 쓴 글');
    await user.keyboard('{Escape}');

    state.messages = [message(1)];
    await queryClient.refetchQueries();
    await vi.waitFor(() =>
      expect(screen.queryByRole('button', { name: '임시 저장 이어쓰기' })).toBeNull(),
    );
  }, 15_000);

  it('keeps the chosen mailbox when a re-read lists the mailboxes in another order', async () => {
    let order = ['mbx-t', 'mbx-shared'];
    answer((call) => {
      if (call.path === '/mailboxes')
        return json(200, {
          items: order.map((id) => ({ id, title: id })),
          provider: 'sandbox',
          external_sending: false,
        });
      if (call.path.startsWith('/mail?')) return json(200, { items: [] });
      return json(200, { items: [] });
    });
    renderPage();
    const box = await screen.findByRole('combobox', { name: '메일함' });
    await vi.waitFor(() => expect(box).toHaveValue('mbx-t'));
    order = ['mbx-shared', 'mbx-t'];
    await queryClient.refetchQueries({ queryKey: ['/mailboxes'] });
    await screen.findAllByRole('option', { name: 'mbx-shared' });
    expect(
      within(box)
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['mbx-shared', 'mbx-t']);
    expect(box).toHaveValue('mbx-t');
  });
});

/** A write whose connection is cut once the test lets it go: the server may have stored it. */
function cutLater() {
  const held = heldAnswer();
  const answer = held.released.then(() => Promise.reject(new TypeError('Failed to fetch')));
  return { answer, cut: held.release };
}

describe('a write whose answer was lost after its dialog closed', PAGE_TEST, () => {
  it('reopens the compose with its text, sender, signature and request id', async () => {
    const lost = cutLater();
    let sends = 0;
    workspace({
      hold: (call) =>
        call.method === 'POST' && call.path === '/mail' && ++sends === 1 ? lost.answer : undefined,
    });
    const user = renderPage();
    const form = await openNew(user);
    await user.selectOptions(within(form).getByLabelText('보내는 사람 (From)'), 'mbx-q');
    await user.selectOptions(within(form).getByLabelText('이메일 서명'), 'none');
    await user.type(within(form).getByLabelText('받는 사람 (쉼표 구분)'), 'a@x.kr');
    await user.type(within(form).getByLabelText('제목'), '한 번만');
    await user.type(within(form).getByLabelText('본문'), '내용');
    await user.click(within(form).getByRole('button', { name: '테스트 큐로 보내기' }));
    await waitFor(() => expect(posted()).toHaveLength(1));
    await user.keyboard('{Escape}');
    lost.cut();
    // The server may have stored it: the page says so.
    await screen.findByText(/처리되었는지 알 수 없습니다/, {}, { timeout: 8000 });

    await user.click(screen.getByRole('button', { name: '메일 작성' }));
    const again = dialog();
    expect(within(again).getByLabelText('제목')).toHaveValue('한 번만');
    expect(within(again).getByLabelText('보내는 사람 (From)')).toHaveValue('mbx-q');
    expect(within(again).getByLabelText('이메일 서명')).toHaveValue('none');
    await user.click(within(again).getByRole('button', { name: '테스트 큐로 보내기' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    // The same request: the server answers it with what it stored the first time.
    const [first, retry] = posted();
    expect(retry).toEqual(first);
    expect(first).toMatchObject({ mailbox_id: 'mbx-q', signature_id: 'none' });
  });

  it('reopens the campaign with its text, sender and signature', async () => {
    const lost = cutLater();
    let creates = 0;
    workspace({
      hold: (call) =>
        call.method === 'POST' && call.path === '/campaigns' && ++creates === 1
          ? lost.answer
          : undefined,
    });
    const user = renderPage(['mail', 'campaigns']);
    await screen.findByRole('button', { name: /메일 1/ }, { timeout: 5000 });
    await user.click(screen.getByRole('button', { name: '캠페인' }));
    await user.click(screen.getByRole('button', { name: '새 캠페인' }));
    const form = dialog();
    await user.selectOptions(within(form).getByLabelText('보내는 사람 (From)'), 'mbx-q');
    await user.selectOptions(within(form).getByLabelText('이메일 서명'), 'none');
    await user.type(within(form).getByLabelText('캠페인 이름'), '점검');
    await user.type(within(form).getByLabelText('제목'), '안내');
    await user.type(within(form).getByLabelText('수신자 이메일 (줄 또는 쉼표 구분)'), 'a@x.kr');
    await user.type(within(form).getByLabelText('본문'), '내용');
    await user.click(within(form).getByRole('button', { name: '초안 만들기' }));
    await waitFor(() => expect(server.callsTo('POST', '/campaigns')).toHaveLength(1));
    await user.keyboard('{Escape}');
    lost.cut();
    // The server may have stored it: the page says so.
    await screen.findByText(/처리되었는지 알 수 없습니다/, {}, { timeout: 8000 });

    await user.click(screen.getByRole('button', { name: '새 캠페인' }));
    const again = dialog();
    expect(within(again).getByLabelText('캠페인 이름')).toHaveValue('점검');
    expect(within(again).getByLabelText('보내는 사람 (From)')).toHaveValue('mbx-q');
    expect(within(again).getByLabelText('이메일 서명')).toHaveValue('none');
    await user.click(within(again).getByRole('button', { name: '초안 만들기' }));
    await waitFor(() => expect(server.callsTo('POST', '/campaigns')).toHaveLength(2));
    const [first, retry] = server.callsTo('POST', '/campaigns').map((call) => call.body);
    expect(retry).toEqual(first);
    expect(JSON.parse(first ?? '')).toMatchObject({ mailbox_id: 'mbx-q', signature_id: 'none' });
  });
});

describe('reads that fail while the page holds what they gave', PAGE_TEST, () => {
  it('keeps the last known sending mode, in the strip and the open dialog, when the mailbox list fails', async () => {
    const state = workspace();
    state.companyServer = true;
    const user = renderPage();
    expect(await screen.findByText('수신함을 자동으로 동기화합니다.')).toBeVisible();
    const form = await openNew(user);

    state.mailboxesFail = true;
    await act(() => queryClient.refetchQueries({ queryKey: ['/mailboxes'] }));
    expect(screen.getByText('회사 메일 서버')).toBeInTheDocument();
    expect(screen.queryByText('SANDBOX')).toBeNull();
    expect(within(form).getByRole('button', { name: '메일 보내기' })).toBeInTheDocument();
  });

  it('claims no sending mode before the mailbox list has ever been read', async () => {
    const state = workspace();
    state.mailboxesFail = true;
    renderPage();
    await waitFor(() => expect(server.callsTo('GET', '/mailboxes').length).toBeGreaterThan(0));
    expect(screen.getByText(MODE_UNKNOWN)).toBeInTheDocument();
    expect(screen.queryByText('SANDBOX')).toBeNull();
    expect(screen.queryByText(/외부 메일 실발송 비활성/)).toBeNull();
  });

  it('keeps the open message and its buttons through a failed folder poll', async () => {
    const state = workspace();
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: /메일 1/ }, { timeout: 5000 }));
    expect(screen.getByRole('heading', { name: '메일 1' })).toBeInTheDocument();
    state.folderFails = true;
    await act(() =>
      queryClient.refetchQueries({ predicate: (q) => String(q.queryKey[0]).startsWith('/mail?') }),
    );
    // The list follows the failed read; the view keeps its copy.
    expect(await screen.findByText('이 폴더는 비어 있습니다.')).toBeInTheDocument();
    const view = within(screen.getByRole('region', { name: '메일 내용' }));
    expect(view.getByRole('heading', { name: '메일 1' })).toBeInTheDocument();
    expect(view.getByRole('button', { name: '답장' })).toBeInTheDocument();
    expect(view.getByRole('button', { name: '휴지통' })).toBeInTheDocument();
  });

  it('leaves a message opened while an earlier one moved to the trash open', async () => {
    const moved = heldAnswer();
    workspace({
      messages: [message(1), message(2)],
      hold: (call) =>
        call.method === 'PATCH' && call.body.includes('trash')
          ? moved.released.then(() => json(200, {}))
          : undefined,
    });
    const user = renderPage();
    await user.click(await screen.findByRole('button', { name: /메일 1/ }, { timeout: 5000 }));
    const view = () => within(screen.getByRole('region', { name: '메일 내용' }));
    await user.click(view().getByRole('button', { name: '휴지통' }));
    await user.click(screen.getByRole('button', { name: /메일 2/ }));
    const folderReads = () => server.calls.filter((call) => call.path.startsWith('/mail?')).length;
    const before = folderReads();
    moved.release();
    // The move is answered once the folder is read again for it.
    await waitFor(() => expect(folderReads()).toBeGreaterThan(before));
    expect(view().getByRole('heading', { name: '메일 2' })).toBeInTheDocument();
  });
});
