import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ComposeMode, MailMessage } from '@tarnwick/contract/mail';
import {
  campaignBody,
  campaignStep,
  composeDefaults,
  composeSchema,
  localToUtcIso,
  mailBody,
  NO_RECIPIENT,
  notAnAddress,
  queueLabel,
  quotedText,
  splitCampaignRecipients,
  splitRecipients,
  withoutMarkup,
  type ComposeValues,
} from './mailForm';

const message = (fields: Partial<MailMessage> = {}): MailMessage => ({
  id: 41,
  mailbox_id: 'mbx-seojin.han',
  folder: 'inbox',
  subject: 'Re: 배포 일정',
  from: 'junho.lee@tarnwick.kr',
  to: ['seojin.han@tarnwick.kr'],
  created_at: '2026-12-15T01:00:00.000Z',
  state: 'received',
  html: '',
  preview_html: '',
  body: '금요일 배포입니다.',
  editor_body: '',
  quoted_body: '',
  message_id: '<m-41@tarnwick.kr>',
  in_reply_to: '',
  message_kind: 'new',
  signature_id: '',
  signature_snapshot_id: null,
  read: false,
  ...fields,
});

const DRAFT = message({
  id: 77,
  folder: 'drafts',
  state: 'draft',
  subject: '견적 회신',
  to: ['a@example.com', 'b@example.com'],
  body: '본문 원본',
  editor_body: '편집 중인 본문',
  quoted_body: '> 이전 메일',
  in_reply_to: '<m-9@example.com>',
  message_kind: 'reply',
  signature_id: 'tpl-tarnwick-compact',
});

const TYPED: ComposeValues = { to: 'a@example.com', subject: '제목', body: '본문', send_at: '' };
const state = (mode: ComposeMode, selected: MailMessage | null) => ({
  mode,
  message: selected,
  identityId: 'mbx-seojin.han',
  signatureId: 'default',
  requestId: 'req-1',
});

describe('the POST /mail body', () => {
  it.each([
    ['new', null, { in_reply_to: '', message_kind: 'new', quoted_body: '', draft_id: null }],
    [
      'reply',
      message(),
      {
        in_reply_to: '<m-41@tarnwick.kr>',
        message_kind: 'reply',
        quoted_body: '금요일 배포입니다.',
        draft_id: null,
      },
    ],
    [
      'forward',
      message(),
      {
        in_reply_to: '',
        message_kind: 'forward',
        quoted_body: '금요일 배포입니다.',
        draft_id: null,
      },
    ],
    [
      'draft',
      DRAFT,
      {
        in_reply_to: '<m-9@example.com>',
        message_kind: 'reply',
        quoted_body: '> 이전 메일',
        draft_id: 77,
      },
    ],
    [
      'draft',
      message({ id: 5, state: 'draft', message_kind: '', in_reply_to: '', quoted_body: '' }),
      { in_reply_to: '', message_kind: 'new', quoted_body: '', draft_id: 5 },
    ],
  ] as const)('in mode %s', (mode, selected, expected) => {
    expect(mailBody(TYPED, state(mode, selected), false)).toEqual({
      mailbox_id: 'mbx-seojin.han',
      to: ['a@example.com'],
      subject: '제목',
      body: '본문',
      draft: false,
      signature_id: 'default',
      request_id: 'req-1',
      send_at: null,
      ...expected,
    });
  });

  it('says draft only for the "임시 저장" button', () => {
    expect(mailBody(TYPED, state('new', null), true).draft).toBe(true);
  });
});

describe('starting values', () => {
  it.each([
    ['new', null, { to: '', subject: '', body: '' }],
    // The prefix is added again, even when the subject already carries it.
    ['reply', message(), { to: 'junho.lee@tarnwick.kr', subject: 'Re: Re: 배포 일정', body: '' }],
    ['reply', message({ from: '' }), { to: '', subject: 'Re: Re: 배포 일정', body: '' }],
    ['forward', message({ subject: 'Fwd: 안내' }), { to: '', subject: 'Fwd: Fwd: 안내', body: '' }],
    [
      'draft',
      DRAFT,
      { to: 'a@example.com, b@example.com', subject: '견적 회신', body: '편집 중인 본문' },
    ],
    ['draft', { ...DRAFT, editor_body: '' }, { body: '본문 원본' }],
    ['draft', { ...DRAFT, editor_body: '', body: '', to: undefined }, { to: '', body: '' }],
  ] as const)('of mode %s', (mode, selected, expected) => {
    expect(composeDefaults(mode, selected)).toMatchObject({ send_at: '', ...expected });
  });

  it.each([
    ['new', message(), null],
    ['reply', message(), '금요일 배포입니다.'],
    ['forward', message(), '금요일 배포입니다.'],
    ['draft', DRAFT, '> 이전 메일'],
    ['draft', { ...DRAFT, quoted_body: '' }, null],
  ] as const)('quote of mode %s', (mode, selected, quoted) => {
    expect(quotedText(mode, selected)).toBe(quoted);
  });
});

describe('recipients', () => {
  it.each([
    ['a@x.kr, b@x.kr,', ['a@x.kr', 'b@x.kr', '']],
    [' a@x.kr ,,b@x.kr', ['a@x.kr', '', 'b@x.kr']],
    ['', ['']],
  ])('"%s" is sent as %j', (text, pieces) => {
    expect(splitRecipients(text)).toEqual(pieces);
  });

  it.each([
    ['a@x.kr,\nb@x.kr\n\n\n', ['a@x.kr', 'b@x.kr']],
    ['a@x.kr\r\n   \r\nb@x.kr, ,', ['a@x.kr', 'b@x.kr']],
  ])('campaign text %j gives %j', (text, pieces) => {
    expect(splitCampaignRecipients(text)).toEqual(pieces);
  });

  it('gives every campaign recipient the one consent tick', () => {
    const body = campaignBody(
      {
        title: 't',
        subject: 's',
        body: 'b',
        purpose: 'marketing',
        recipients: 'a@x.kr\nb@x.kr',
        consent: true,
      },
      'mbx-shared-support',
      'default',
    );
    expect(body.recipients).toEqual([
      { email: 'a@x.kr', consent: true },
      { email: 'b@x.kr', consent: true },
    ]);
    expect(body).toMatchObject({ mailbox_id: 'mbx-shared-support', signature_id: 'default' });
  });

  it.each([
    ['', NO_RECIPIENT],
    [' , ', NO_RECIPIENT],
    ['junho.lee', notAnAddress('junho.lee')],
    ['a@x.kr, 김민지 <b@x.kr>', notAnAddress('김민지 <b@x.kr>')],
    ['a@x.kr, b@x.kr,', null],
  ])('the form refuses "%s" with %j', (to, problem) => {
    const result = composeSchema.safeParse({ ...TYPED, to });
    expect(result.success ? null : result.error.issues[0]?.message).toBe(problem);
  });
});

describe('schedule times', () => {
  const zone = process.env.TZ;
  beforeEach(() => {
    process.env.TZ = 'Asia/Seoul';
  });
  afterEach(() => {
    process.env.TZ = zone;
  });

  it.each([
    ['2026-12-16T09:30', '2026-12-16T00:30:00.000Z'],
    ['2026-01-01T00:00', '2025-12-31T15:00:00.000Z'],
    ['', null],
  ])('Seoul %j is sent as %j', (local, utc) => {
    expect(localToUtcIso(local)).toBe(utc);
  });

  it('refuses a time before the current minute', () => {
    const past = composeSchema.safeParse({ ...TYPED, send_at: '2020-01-01T00:00' });
    expect(past.success).toBe(false);
    const later = composeSchema.safeParse({ ...TYPED, send_at: '2999-01-01T00:00' });
    expect(later.success).toBe(true);
  });
});

describe('display', () => {
  it.each([
    ['<b>굵게</b> 그리고 <a href="x">링크</a>', '굵게 그리고 링크'],
    ['1 < 2 그리고 3 > 2', '1  2'],
    ['열린 < 꺾쇠만', '열린 < 꺾쇠만'],
    ['<script>alert(1)</script>끝', 'alert(1)끝'],
  ])('shows %j as %j', (body, shown) => {
    expect(withoutMarkup(body)).toBe(shown);
  });

  it.each([
    ['pending', '대기 / 예약'],
    ['running', '처리 중'],
    ['cancelled', '권한·정책 변경으로 취소'],
    ['failed', '처리 실패'],
    ['held', 'held'],
  ])('labels queue state %s', (stateName, label) => {
    expect(queueLabel(stateName)).toBe(label);
  });

  it.each([
    ['draft', '승인', 'approve'],
    ['approved', '테스트 예약', 'schedule'],
    ['paused', '테스트 예약', 'schedule'],
    ['scheduled', '일시중지', 'pause'],
    ['done', null, null],
  ])('offers status %s the step %s', (status, label, action) => {
    const step = campaignStep(status);
    expect(step?.label ?? null).toBe(label);
    expect(step?.action ?? null).toBe(action);
  });
});
