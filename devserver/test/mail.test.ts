import PostalMime from 'postal-mime';
import { describe, expect, it } from 'vitest';
import type { RoleName } from '@tarnwick/contract/auth';
import type {
  Campaign,
  MailBody,
  MailboxList,
  MailMessage,
  QueueItem,
} from '@tarnwick/contract/mail';
import type { WorkspaceNotification } from '@tarnwick/contract/notifications';
import type { SearchItem } from '@tarnwick/contract/search';
import { RUN_MS, SENDER_CHANGED, unknownRecipients } from '../src/mail/delivery.ts';
import {
  CONSENT_MISSING,
  NOT_A_MESSAGE_ID,
  NO_RECIPIENT,
  notAnAddress,
  REQUEST_ID_REUSED,
  SEND_AT_PAST,
  STEP_NOT_ALLOWED,
} from '../src/mail/routes.ts';
import { FORBIDDEN } from '../src/http/errors.ts';
import { ALREADY_MEMBER, OUTSIDE_DOMAIN } from '../src/team/routes.ts';
import { demoMember, rfc6238, withTestServer } from './helpers.ts';

const context = withTestServer();
const { call, clock } = context;

async function tokenOf(role: RoleName) {
  const member = demoMember(role);
  const answer = await context.login(member.email, context.code(member.totpSecret));
  return (answer.json as { access_token: string }).access_token;
}

const CEO_BOX = 'member-1';
const ENGINEER_BOX = 'member-4';

let requests = 0;
function mail(overrides: Partial<MailBody> = {}): MailBody {
  requests += 1;
  return {
    mailbox_id: CEO_BOX,
    to: ['junho.lee@tarnwick.kr'],
    subject: '배포 일정 공유',
    body: '이번 주 금요일 배포입니다.',
    draft: false,
    in_reply_to: '',
    signature_id: 'default',
    request_id: `request-${requests}`,
    message_kind: 'new',
    quoted_body: '',
    draft_id: null,
    send_at: null,
    ...overrides,
  };
}

const send = (token: string, body: MailBody) => call('POST', '/api/v1/mail', { token, body });
const folder = async (token: string, mailbox: string, name: string) => {
  const answer = await call('GET', `/api/v1/mail?mailbox_id=${mailbox}&folder=${name}`, { token });
  return (answer.json as { items: MailMessage[] }).items;
};
const queue = async (token: string) =>
  ((await call('GET', '/api/v1/mail/queue', { token })).json as { items: QueueItem[] }).items;

/** Reads the queue until nothing is pending or running, moving the clock on between reads. */
async function runQueue(token: string) {
  for (let pass = 0; pass < 5; pass += 1) {
    const items = await queue(token);
    if (items.every((item) => item.state !== 'pending' && item.state !== 'running')) return items;
    clock.advance(RUN_MS);
  }
  return queue(token);
}

describe('mailboxes', () => {
  it.each([
    ['CEO', [CEO_BOX, 'member-1-quenda', 'mbx-shared-support', 'mbx-shared-people']],
    ['SUPPORT', ['member-5', 'member-5-quenda', 'mbx-shared-support']],
    ['FINANCE', ['member-3']],
  ] as const)('%s sees its own mailboxes and the shared ones it holds', async (role, ids) => {
    const token = await tokenOf(role);
    const answer = (await call('GET', '/api/v1/mailboxes', { token })).json as MailboxList;
    expect(answer.items.map((mailbox) => mailbox.id)).toEqual(ids);
    expect(answer).toMatchObject({ provider: 'sandbox', external_sending: false });
  });

  it('refuses another member’s mailbox for reading and for sending', async () => {
    const token = await tokenOf('ENGINEER');
    const read = await call('GET', `/api/v1/mail?mailbox_id=${CEO_BOX}&folder=inbox`, { token });
    expect(read.status).toBe(403);
    const sent = await send(token, mail({ mailbox_id: 'mbx-shared-support' }));
    expect(sent).toMatchObject({ status: 403, json: { detail: FORBIDDEN } });
  });
});

/** Invites the address as the CEO and takes the invitee through sign-up to a session. */
async function joined(email: string): Promise<string> {
  const password = 'invitee-password-2026';
  const invited = await call('POST', '/api/v1/invitations', {
    token: await tokenOf('CEO'),
    body: { email, roles: ['EMPLOYEE'], projects: ['Quenda'] },
  });
  const { invitation_token } = invited.json as { invitation_token: string };
  await call('POST', '/api/v1/invitations/accept', {
    body: { token: invitation_token, name: '새 구성원', password },
  });
  const start = await call('POST', '/api/v1/auth/mfa/start', { body: { email, password } });
  const { token, secret } = start.json as { token: string; secret: string };
  await call('POST', '/api/v1/auth/mfa/finish', {
    body: { token, code: rfc6238(secret, clock.now) },
  });
  clock.advance(30_000);
  const signedIn = await context.login(email, rfc6238(secret, clock.now), password);
  return (signedIn.json as { access_token: string }).access_token;
}

describe('addresses of invited members', () => {
  it.each([
    ['an address outside the company', 'seojin.han@elsewhere.example', 422, OUTSIDE_DOMAIN],
    ['a member’s address in other letters', 'SEOJIN.HAN@tarnwick.kr', 409, ALREADY_MEMBER],
    ['a member’s Quenda address', 'seojin.han@quenda.kr', 409, ALREADY_MEMBER],
    ['a shared mailbox’s address', 'People@tarnwick.kr', 409, ALREADY_MEMBER],
  ])('refuses to invite %s', async (_, email, status, detail) => {
    const answer = await call('POST', '/api/v1/invitations', {
      token: await tokenOf('CEO'),
      body: { email, roles: ['EMPLOYEE'], projects: ['Quenda'] },
    });
    expect(answer).toMatchObject({ status, json: { detail } });
  });

  // Each local part once named someone else's mailbox: a colleague's at another domain, a shared
  // mailbox's id, a colleague's Quenda identity.
  it.each([
    ['doyun.park@quenda.kr', 'FINANCE', 'quenda'],
    ['shared-support@tarnwick.kr', 'SUPPORT', 'tarnwick'],
    ['quenda-seojin.han@tarnwick.kr', 'CEO', 'tarnwick'],
  ] as const)('gives %s a mailbox of its own', async (email, colleague, brand) => {
    const invitee = await joined(email);
    const own = (await call('GET', '/api/v1/mailboxes', { token: invitee })).json as MailboxList;
    expect(own.items).toEqual([expect.objectContaining({ address: email, kind: 'personal' })]);
    const [mine] = own.items;
    // It signs under the policy of the brand whose domain the address is at.
    const signing = (await call('GET', '/api/v1/email/signatures/context', { token: invitee }))
      .json as { identities: unknown[] };
    expect(signing.identities).toEqual([{ id: mine?.id, address: email, brand_id: brand }]);

    const colleagueToken = await tokenOf(colleague);
    const theirs = (await call('GET', '/api/v1/mailboxes', { token: colleagueToken }))
      .json as MailboxList;
    for (const mailbox of theirs.items) {
      expect(mailbox.id).not.toBe(mine?.id);
      const read = await call('GET', `/api/v1/mail?mailbox_id=${mailbox.id}&folder=inbox`, {
        token: invitee,
      });
      expect(read.status, mailbox.id).toBe(403);
    }

    // Mail to the invitee's address reaches the invitee, and only the invitee.
    const ceo = colleague === 'CEO' ? colleagueToken : await tokenOf('CEO');
    await send(ceo, mail({ to: [email.toUpperCase()], subject: '환영합니다' }));
    await runQueue(ceo);
    expect(await folder(invitee, mine?.id ?? '', 'inbox')).toEqual([
      expect.objectContaining({ subject: '환영합니다' }),
    ]);
    for (const mailbox of theirs.items)
      expect(await folder(colleagueToken, mailbox.id, 'inbox')).not.toContainEqual(
        expect.objectContaining({ subject: '환영합니다' }),
      );
  });
});

describe('sending', () => {
  it('delivers between demo accounts through the queue, and a reply threads by in_reply_to', async () => {
    const ceo = await tokenOf('CEO');
    const engineer = await tokenOf('ENGINEER');
    const first = await send(ceo, mail());
    expect(first.status).toBe(201);
    const sent = first.json as MailMessage;
    expect(sent).toMatchObject({ folder: 'sent', state: 'queued' });
    // Due at once: the first read of the queue starts it.
    expect((await queue(ceo))[0]).toMatchObject({ message_id: sent.id, state: 'running' });
    expect(await folder(engineer, ENGINEER_BOX, 'inbox')).not.toContainEqual(
      expect.objectContaining({ subject: sent.subject }),
    );
    clock.advance(RUN_MS);
    expect((await queue(ceo))[0]?.state).toBe('done');
    expect((await folder(ceo, CEO_BOX, 'sent'))[0]).toMatchObject({ id: sent.id, state: 'sent' });

    const arrived = (await folder(engineer, ENGINEER_BOX, 'inbox'))[0];
    expect(arrived).toMatchObject({
      subject: '배포 일정 공유',
      from: 'seojin.han@tarnwick.kr',
      state: 'received',
      message_id: sent.message_id,
    });
    const reply = await send(
      engineer,
      mail({
        mailbox_id: ENGINEER_BOX,
        to: ['seojin.han@tarnwick.kr'],
        subject: `Re: ${arrived?.subject ?? ''}`,
        body: '확인했습니다.',
        in_reply_to: arrived?.message_id ?? '',
        message_kind: 'reply',
        quoted_body: arrived?.body ?? '',
      }),
    );
    expect(reply.status).toBe(201);
    await runQueue(engineer);
    const answered = (await folder(ceo, CEO_BOX, 'inbox'))[0];
    expect(answered).toMatchObject({
      subject: 'Re: 배포 일정 공유',
      in_reply_to: sent.message_id,
      quoted_body: '이번 주 금요일 배포입니다.',
    });
  });

  it('sends a repeated request id once and answers it the same way', async () => {
    const ceo = await tokenOf('CEO');
    const body = mail();
    const first = await send(ceo, body);
    const again = await send(ceo, body);
    expect(again).toMatchObject({ status: 201, json: first.json });
    expect(await folder(ceo, CEO_BOX, 'sent')).toHaveLength(1);
    expect(await queue(ceo)).toHaveLength(1);
  });

  // The first request saves a draft or sends; the second reuses its id for something else.
  it.each<[string, Partial<MailBody>, Partial<MailBody>]>([
    ['a send after a draft save', { draft: true }, { draft: false }],
    ['a draft save after a send', { draft: false }, { draft: true }],
    ['a send with another subject', {}, { subject: '다시 보낸 제목' }],
    ['a send to someone else', {}, { to: ['minji.choi@tarnwick.kr'] }],
  ])('refuses %s under the same request id, and carries out nothing', async (_, first, second) => {
    const ceo = await tokenOf('CEO');
    const body = mail(first);
    expect((await send(ceo, body)).status).toBe(201);
    const queued = await queue(ceo);
    const answer = await send(ceo, { ...body, ...second });
    expect(answer).toMatchObject({ status: 409, json: { detail: REQUEST_ID_REUSED } });
    expect(await queue(ceo)).toEqual(queued);
    // The same request under a new id is carried out.
    const renewed = { ...body, ...second, request_id: `${body.request_id}-new` };
    expect((await send(ceo, renewed)).status).toBe(201);
  });

  it('keeps request ids apart between members', async () => {
    const [ceo, engineer] = await Promise.all([tokenOf('CEO'), tokenOf('ENGINEER')]);
    const body = mail();
    await send(ceo, body);
    const other = await send(engineer, { ...body, mailbox_id: ENGINEER_BOX, draft: true });
    expect(other).toMatchObject({ status: 201, json: { folder: 'drafts' } });
  });

  it('keeps a scheduled send waiting until it is due', async () => {
    const ceo = await tokenOf('CEO');
    const sendAt = new Date(clock.now + 10 * 60_000).toISOString();
    const sent = (await send(ceo, mail({ send_at: sendAt }))).json as MailMessage;
    expect(sent.state).toBe('scheduled');
    clock.advance(9 * 60_000);
    expect(await queue(ceo)).toEqual([
      expect.objectContaining({ state: 'pending', available_at: sendAt }),
    ]);
    clock.advance(60_000);
    expect((await runQueue(ceo))[0]?.state).toBe('done');
  });

  it('fails unknown workspace addresses with the reason naming each and keeps outside copies in the outbox', async () => {
    const ceo = await tokenOf('CEO');
    await send(
      ceo,
      mail({ to: ['nobody@tarnwick.kr', 'partner@example.com', 'ghost@tarnwick.kr'] }),
    );
    const [item] = await runQueue(ceo);
    expect(item).toMatchObject({
      state: 'failed',
      reason: '받는 사람을 찾을 수 없습니다: nobody@tarnwick.kr, ghost@tarnwick.kr',
    });
    const outbox = (await call('GET', '/__test__/mail-outbox')).json as { items: { to: string }[] };
    expect(outbox.items.map((entry) => entry.to)).toEqual(['partner@example.com']);
  });

  it('cancels a waiting send whose sender lost the mail permission, with the reason', async () => {
    const ceo = await tokenOf('CEO');
    const engineer = await tokenOf('ENGINEER');
    await send(ceo, mail({ send_at: new Date(clock.now + 3 * 60_000).toISOString() }));
    const permissions = (list: string[] | null) =>
      call('POST', '/__test__/permissions', {
        body: { email: 'seojin.han@tarnwick.kr', permissions: list },
      });
    await permissions(['tasks']);
    clock.advance(3 * 60_000);
    // Any reader moves the queue on; the sender cannot read it now.
    await queue(engineer);
    clock.advance(RUN_MS);
    await queue(engineer);
    await permissions(null);
    expect(await queue(ceo)).toEqual([
      expect.objectContaining({
        state: 'cancelled',
        reason: '발신 권한이나 조직 정책이 바뀌어 보내지 않았습니다.',
      }),
    ]);
    expect(await folder(engineer, ENGINEER_BOX, 'inbox')).not.toContainEqual(
      expect.objectContaining({ subject: '배포 일정 공유' }),
    );
  });

  it.each([
    ['no recipient at all', { to: ['', ' '] }, NO_RECIPIENT],
    ['something that is not an address', { to: ['junho.lee'] }, notAnAddress('junho.lee')],
    [
      'a header smuggled into an address',
      { to: ['a@tarnwick.kr\r\nBcc: x@example.com'] },
      notAnAddress('a@tarnwick.kr\r\nBcc: x@example.com'),
    ],
    ['a time long past', { send_at: '2020-01-01T00:00:00.000Z' }, SEND_AT_PAST],
  ])('refuses %s', async (_, overrides, detail) => {
    const ceo = await tokenOf('CEO');
    const answer = await send(ceo, mail(overrides));
    expect(answer).toMatchObject({ status: 422, json: { detail } });
    expect(await folder(ceo, CEO_BOX, 'sent')).toEqual([]);
  });

  it('accepts a trailing comma’s empty piece', async () => {
    const ceo = await tokenOf('CEO');
    const answer = await send(
      ceo,
      mail({ to: ['junho.lee@tarnwick.kr', 'minji.choi@tarnwick.kr', ''] }),
    );
    expect((answer.json as MailMessage).to).toEqual([
      'junho.lee@tarnwick.kr',
      'minji.choi@tarnwick.kr',
    ]);
  });
});

describe('refused requests', () => {
  // Refusals name fields by the words the screen uses, and say "입력하세요" when a value is absent.
  it.each<[string, string, string, object, string]>([
    [
      'a missing request id',
      'POST',
      '/api/v1/mail',
      { request_id: undefined },
      '요청 번호를 입력하세요.',
    ],
    ['a missing subject', 'POST', '/api/v1/mail', { subject: undefined }, '제목을 입력하세요.'],
    [
      'a reply to headers rather than a message',
      'POST',
      '/api/v1/mail',
      { in_reply_to: '<a@b>\r\nBcc: everyone@example.com' },
      NOT_A_MESSAGE_ID,
    ],
    ['two message ids', 'POST', '/api/v1/mail', { in_reply_to: '<a@b> <c@d>' }, NOT_A_MESSAGE_ID],
    [
      'a read flag taken back',
      'PATCH',
      '/api/v1/mail/1',
      { read: false },
      '읽음 표시 값이 올바르지 않습니다.',
    ],
  ])('refuses %s', async (_, method, path, change, detail) => {
    const ceo = await tokenOf('CEO');
    const body = method === 'POST' ? { ...mail(), ...change } : change;
    expect(await call(method, path, { token: ceo, body })).toMatchObject({
      status: 422,
      json: { detail },
    });
  });

  it('takes a reply to one message id, as the folder gives it', async () => {
    const ceo = await tokenOf('CEO');
    const [received] = await folder(ceo, CEO_BOX, 'inbox');
    const reply = mail({ in_reply_to: received?.message_id ?? '', message_kind: 'reply' });
    expect(received?.message_id).toMatch(/^<.+@.+>$/);
    expect((await send(ceo, reply)).status).toBe(201);
  });
});

describe('drafts', () => {
  it('keeps a draft unsigned, and signs it once when it is sent', async () => {
    const ceo = await tokenOf('CEO');
    const saved = await send(
      ceo,
      mail({ draft: true, message_kind: 'reply', quoted_body: '원문', in_reply_to: '<a@b>' }),
    );
    const draft = saved.json as MailMessage;
    expect(draft).toMatchObject({
      folder: 'drafts',
      state: 'draft',
      html: '',
      signature_snapshot_id: null,
      message_kind: 'reply',
      quoted_body: '원문',
      in_reply_to: '<a@b>',
      signature_id: 'default',
    });
    const mime = await call('GET', `/api/v1/mail/${draft.id}/mime`, { token: ceo });
    expect(mime.status).toBe(404);

    const resumed = await send(
      ceo,
      mail({
        draft_id: draft.id,
        message_kind: 'reply',
        quoted_body: '원문',
        in_reply_to: '<a@b>',
      }),
    );
    expect(resumed.status).toBe(201);
    expect(await folder(ceo, CEO_BOX, 'drafts')).toEqual([]);
    const [sent] = await folder(ceo, CEO_BOX, 'sent');
    expect(sent?.html.match(/tw-signature/g)).toHaveLength(1);
    expect(sent?.html.indexOf('tw-signature')).toBeGreaterThan(sent?.html.indexOf('금요일') ?? 0);
    expect(sent?.html.indexOf('원문')).toBeGreaterThan(sent?.html.indexOf('tw-signature') ?? 0);
  });
});

describe('the MIME file', () => {
  it('is a message a MIME parser reads back, signed once, with the logo as a related part', async () => {
    const ceo = await tokenOf('CEO');
    const subject = '한글 제목이 아주 길어서 인코딩된 단어 여러 개로 나뉘어야 하는 메일입니다';
    const sent = (await send(ceo, mail({ subject, body: '본문 <b>그대로</b>' })))
      .json as MailMessage;
    const answer = await call('GET', `/api/v1/mail/${sent.id}/mime`, { token: ceo });
    expect(answer.status).toBe(200);
    expect(answer.headers.get('content-type')).toBe('message/rfc822');
    expect(answer.headers.get('content-disposition')).toContain('Tarnwick-HQ-message.eml');
    expect(answer.text).toMatch(/^Subject: =\?UTF-8\?B\?/m);
    expect(answer.text).toContain('Content-Type: multipart/related');
    expect(answer.text.split('\r\n').every((line) => line.length <= 998)).toBe(true);

    const parsed = await PostalMime.parse(answer.text);
    expect(parsed.subject).toBe(subject);
    expect(parsed.from?.address).toBe('seojin.han@tarnwick.kr');
    expect(parsed.messageId).toBe(sent.message_id);
    expect(parsed.html?.match(/class="tw-signature"/g)).toHaveLength(1);
    expect(parsed.html).toContain('본문 &lt;b&gt;그대로&lt;/b&gt;');
    expect(parsed.text?.match(/^-- $/gm)).toHaveLength(1);
    const [logo] = parsed.attachments;
    expect(logo).toMatchObject({
      mimeType: 'image/svg+xml',
      contentId: '<logo-tarnwick@tarnwick.kr>',
    });
    expect(parsed.html).toContain('cid:logo-tarnwick@tarnwick.kr');
  });

  it('never lets a line break in the subject start a header', async () => {
    const ceo = await tokenOf('CEO');
    for (const subject of [
      'Hello\r\nBcc: someone@example.com',
      '안녕\r\nBcc: someone@example.com',
    ]) {
      const sent = (await send(ceo, mail({ subject }))).json as MailMessage;
      const answer = await call('GET', `/api/v1/mail/${sent.id}/mime`, { token: ceo });
      expect(answer.text).not.toMatch(/^Bcc:/im);
      const parsed = await PostalMime.parse(answer.text);
      expect(parsed.bcc ?? []).toEqual([]);
      expect(parsed.subject).toContain('Bcc: someone@example.com');
    }
  });
});

describe('campaigns', () => {
  const campaign = (overrides: object = {}) => ({
    title: '12월 서비스 점검 안내',
    subject: '서비스 점검 안내',
    body: '12월 20일 새벽 점검이 있습니다.',
    purpose: 'operational',
    mailbox_id: 'mbx-shared-support',
    signature_id: 'default',
    recipients: [
      { email: 'junho.lee@tarnwick.kr', consent: false },
      ...Array.from({ length: 11 }, (_, index) => ({
        email: `customer${index}@example.com`,
        consent: false,
      })),
    ],
    ...overrides,
  });
  const act = (token: string, id: number, action: string) =>
    call('POST', `/api/v1/campaigns/${id}/action`, { token, body: { action } });
  const list = async (token: string) =>
    ((await call('GET', '/api/v1/campaigns', { token })).json as { items: Campaign[] }).items;

  it('refuses marketing without every recipient’s consent', async () => {
    const token = await tokenOf('SUPPORT');
    const answer = await call('POST', '/api/v1/campaigns', {
      token,
      body: campaign({ purpose: 'marketing' }),
    });
    expect(answer).toMatchObject({ status: 422, json: { detail: CONSENT_MISSING } });
  });

  it('steps through approve, schedule, pause and cancel, and delivers while scheduled', async () => {
    const token = await tokenOf('SUPPORT');
    const created = await call('POST', '/api/v1/campaigns', { token, body: campaign() });
    const { id } = created.json as Campaign;
    expect(created.json).toMatchObject({ status: 'draft', recipient_count: 12, delivered: 0 });
    // Each read of the list hands a scheduled campaign's next five recipients over.
    const steps: [string, number, string, number][] = [
      ['schedule', 409, 'draft', 0],
      ['approve', 200, 'approved', 0],
      ['pause', 409, 'approved', 0],
      ['schedule', 200, 'scheduled', 5],
      ['pause', 200, 'paused', 5],
      ['approve', 409, 'paused', 5],
      ['schedule', 200, 'scheduled', 10],
    ];
    for (const [action, status, after, delivered] of steps) {
      const answer = await act(token, id, action);
      expect(answer.status, action).toBe(status);
      if (status === 409) expect(answer.json).toEqual({ detail: STEP_NOT_ALLOWED });
      expect(await list(token)).toEqual([expect.objectContaining({ status: after, delivered })]);
    }
    const [done] = await list(token);
    expect(done).toMatchObject({ status: 'done', delivered: 12 });
    const outbox = (await call('GET', '/__test__/mail-outbox')).json as { items: unknown[] };
    expect(outbox.items).toHaveLength(11);
    expect((await act(token, id, 'cancel')).status).toBe(409);
    const engineer = await tokenOf('ENGINEER');
    expect((await folder(engineer, ENGINEER_BOX, 'inbox'))[0]?.subject).toBe('서비스 점검 안내');
  });

  it.each([
    [
      'counts only what was reached and names what was not',
      async () => {},
      {
        status: 'failed',
        delivered: 11,
        failed: 1,
        reason: unknownRecipients(['nobody@tarnwick.kr']),
      },
    ],
    [
      'stops once its creator is suspended',
      async () => {
        const hr = await tokenOf('HR');
        const support = String(demoMember('SUPPORT').id);
        await call('PATCH', `/api/v1/team/${support}`, {
          token: hr,
          body: { status: 'suspended' },
        });
      },
      { status: 'cancelled', delivered: 0, failed: 0, reason: SENDER_CHANGED },
    ],
  ])('%s', async (_, meanwhile, expected) => {
    const token = await tokenOf('SUPPORT');
    const recipients = campaign().recipients.slice(1);
    recipients.push({ email: 'nobody@tarnwick.kr', consent: false });
    const created = await call('POST', '/api/v1/campaigns', {
      token,
      body: campaign({ recipients }),
    });
    const { id } = created.json as Campaign;
    await act(token, id, 'approve');
    await meanwhile();
    const ceo = await tokenOf('CEO');
    if (expected.status === 'cancelled') {
      // The CEO shares the support mailbox and schedules it; the creator may no longer send.
      expect((await act(ceo, id, 'schedule')).status).toBe(200);
    } else {
      await act(token, id, 'schedule');
    }
    for (let read = 0; read < 3; read += 1) await list(ceo);
    expect((await list(ceo))[0]).toMatchObject(expected);
  });

  it('is not there without the campaigns permission', async () => {
    const token = await tokenOf('ENGINEER');
    expect((await call('GET', '/api/v1/campaigns', { token })).status).toBe(403);
  });
});

describe('mail in the search and the notifications', () => {
  const mailHits = async (token: string, text: string) =>
    (
      (await call('GET', `/api/v1/search?q=${encodeURIComponent(text)}`, { token })).json as {
        items: SearchItem[];
      }
    ).items.filter((item) => item.type === '메일');
  const notificationTitles = async (token: string) =>
    (
      (await call('GET', '/api/v1/notifications', { token })).json as {
        items: WorkspaceNotification[];
      }
    ).items.map((item) => item.title);

  it('finds a delivered mail for its recipient and sender only, and tells the recipient once', async () => {
    const [ceo, engineer, employee] = await Promise.all([
      tokenOf('CEO'),
      tokenOf('ENGINEER'),
      tokenOf('EMPLOYEE'),
    ]);
    expect(await send(ceo, mail({ subject: '분기 예산 검토 요청' }))).toMatchObject({
      status: 201,
    });
    await runQueue(ceo);

    for (const token of [ceo, engineer]) {
      expect((await mailHits(token, '예산 검토')).map((item) => item.label)).toEqual([
        expect.stringContaining('분기 예산 검토 요청'),
      ]);
    }
    expect(await mailHits(employee, '예산 검토')).toEqual([]);

    const told = (await notificationTitles(engineer)).filter((title) =>
      title.includes('분기 예산 검토 요청'),
    );
    expect(told).toHaveLength(1);
    expect(
      (await notificationTitles(ceo)).filter((title) => title.includes('분기 예산 검토 요청')),
    ).toEqual([]);
  });
});
