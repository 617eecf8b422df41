// The compose and campaign forms: schemas, starting values per compose mode, and the exact bodies
// they send. Plain functions, so each rule is tested without drawing a dialog.
import * as z from 'zod/mini';
import type {
  CampaignBody,
  CampaignPurpose,
  ComposeMode,
  MailBody,
  MailMessage,
} from '@tarnwick/contract/mail';

export const NO_RECIPIENT = '받는 사람을 입력하세요.';
export const notAnAddress = (address: string) => `올바른 이메일 주소가 아닙니다: ${address}`;
export const SEND_AT_PAST = '예약 시간은 지금 이후로 지정하세요.';
export const NO_SUBJECT = '제목을 입력하세요.';
export const NO_BODY = '본문을 입력하세요.';
export const NO_TITLE = '캠페인 이름을 입력하세요.';
export const NO_CAMPAIGN_RECIPIENT = '수신자 이메일을 한 명 이상 입력하세요.';

const ADDRESS = /^[^\s@<>()",;:\\[\]]+@[^\s@<>()",;:\\[\]]+\.[^\s@<>()",;:\\[\]]+$/;

/** "받는 사람" split at every comma, each piece trimmed; empty pieces stay as empty strings. */
export function splitRecipients(text: string): string[] {
  return text.split(',').map((piece) => piece.trim());
}

/** Campaign recipients: split at line breaks and commas, trimmed, empty pieces dropped. */
export function splitCampaignRecipients(text: string): string[] {
  return text
    .split(/\r\n|\r|\n|,/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
}

/** The first thing wrong with a list of addresses, or "" when it names at least one and all are addresses. */
function addressProblem(pieces: readonly string[], none: string): string {
  const named = pieces.filter((piece) => piece !== '');
  if (named.length === 0) return none;
  const wrong = named.find((piece) => !ADDRESS.test(piece));
  return wrong === undefined ? '' : notAnAddress(wrong);
}

/** The device-local minute as a date-and-time input writes it: the earliest schedule allowed. */
export function currentLocalMinute(now = new Date()): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  return (
    `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}` +
    `T${pad(now.getHours())}:${pad(now.getMinutes())}`
  );
}

/** A date-and-time input's value, read as device-local time, as UTC with milliseconds and "Z". */
export function localToUtcIso(value: string): string | null {
  if (value === '') return null;
  const [date = '', time = ''] = value.split('T');
  const [year, month, day] = date.split('-').map(Number);
  const [hours, minutes, seconds = 0] = time.split(':').map(Number);
  const local = new Date(
    year ?? NaN,
    (month ?? NaN) - 1,
    day ?? NaN,
    hours ?? NaN,
    minutes ?? NaN,
    seconds,
  );
  return Number.isNaN(local.getTime()) ? null : local.toISOString();
}

const filled = (message: string) =>
  z.string().check(z.refine((text) => text.trim() !== '', message));

export const composeSchema = z.object({
  to: z.string().check(
    z.superRefine((text, context) => {
      const problem = addressProblem(splitRecipients(text), NO_RECIPIENT);
      if (problem) context.addIssue({ code: 'custom', message: problem, input: text });
    }),
  ),
  subject: filled(NO_SUBJECT),
  body: filled(NO_BODY),
  send_at: z.string().check(
    // Compared as text: both are the input's own "YYYY-MM-DDTHH:MM" form in device-local time.
    z.refine((value) => value === '' || value.slice(0, 16) >= currentLocalMinute(), SEND_AT_PAST),
  ),
});

export type ComposeValues = z.infer<typeof composeSchema>;

/** The page state a compose opening starts from and its submissions carry. */
export interface ComposeState {
  mode: ComposeMode;
  /** The message open in the view: the one replied to or forwarded, or the draft resumed. */
  message: MailMessage | null;
  identityId: string;
  signatureId: string;
  requestId: string;
}

/** The sender and signature chosen in an open compose or campaign form. */
export interface SenderChoice {
  identityId: string;
  signatureId: string;
}

/**
 * What one compose opening sends: the text, the sender and signature, and the opening's request
 * id. A write that fails after its dialog was closed keeps all of it, so the next opening of the
 * same subject sends the same request again, from the same mailbox with the same signature.
 */
export interface ComposeDraft extends SenderChoice {
  values: ComposeValues;
  requestId: string;
}

export function composeDefaults(mode: ComposeMode, message: MailMessage | null): ComposeValues {
  const subject = message?.subject ?? '';
  switch (mode) {
    case 'reply':
      return { to: message?.from ?? '', subject: `Re: ${subject}`, body: '', send_at: '' };
    case 'forward':
      return { to: '', subject: `Fwd: ${subject}`, body: '', send_at: '' };
    case 'draft':
      return {
        to: (message?.to ?? []).join(', '),
        subject,
        body: message?.editor_body || message?.body || '',
        send_at: '',
      };
    default:
      return { to: '', subject: '', body: '', send_at: '' };
  }
}

/** The earlier mail shown below the form, read-only; null when the mode shows none. */
export function quotedText(mode: ComposeMode, message: MailMessage | null): string | null {
  if (mode === 'reply' || mode === 'forward') return message?.body ?? '';
  if (mode === 'draft' && message?.quoted_body) return message.quoted_body;
  return null;
}

export function mailBody(values: ComposeValues, state: ComposeState, draft: boolean): MailBody {
  const { mode, message } = state;
  const isDraft = mode === 'draft';
  return {
    mailbox_id: state.identityId,
    to: splitRecipients(values.to),
    subject: values.subject,
    body: values.body,
    draft,
    in_reply_to:
      mode === 'reply' ? (message?.message_id ?? '') : isDraft ? (message?.in_reply_to ?? '') : '',
    signature_id: state.signatureId,
    request_id: state.requestId,
    message_kind: isDraft ? message?.message_kind || 'new' : mode,
    quoted_body:
      mode === 'reply' || mode === 'forward'
        ? (message?.body ?? '')
        : isDraft
          ? (message?.quoted_body ?? '')
          : '',
    draft_id: isDraft ? (message?.id ?? null) : null,
    send_at: localToUtcIso(values.send_at),
  };
}

export const campaignSchema = z.object({
  title: filled(NO_TITLE),
  subject: filled(NO_SUBJECT),
  purpose: z.enum(['operational', 'marketing']),
  recipients: z.string().check(
    z.superRefine((text, context) => {
      const problem = addressProblem(splitCampaignRecipients(text), NO_CAMPAIGN_RECIPIENT);
      if (problem) context.addIssue({ code: 'custom', message: problem, input: text });
    }),
  ),
  consent: z.boolean(),
  body: filled(NO_BODY),
});

export type CampaignValues = z.infer<typeof campaignSchema>;

export const CAMPAIGN_DEFAULTS: CampaignValues = {
  title: '',
  subject: '',
  purpose: 'operational',
  recipients: '',
  consent: false,
  body: '',
};

/** A campaign form's text with its sender and signature, kept together like a compose draft. */
export interface CampaignDraft extends SenderChoice {
  values: CampaignValues;
}

export const PURPOSE_LABELS: Record<CampaignPurpose, string> = {
  operational: '운영 공지',
  marketing: '광고 · 마케팅',
};

export function campaignBody(
  values: CampaignValues,
  mailboxId: string,
  signatureId: string,
): CampaignBody {
  return {
    title: values.title,
    subject: values.subject,
    body: values.body,
    purpose: values.purpose,
    mailbox_id: mailboxId,
    signature_id: signatureId,
    recipients: splitCampaignRecipients(values.recipients).map((email) => ({
      email,
      consent: values.consent,
    })),
  };
}

/** A plain-text body as shown: every run from a "<" to the next ">" removed. */
export function withoutMarkup(text: string): string {
  return text.replace(/<[^>]*>/g, '');
}

const QUEUE_LABELS: Record<string, string> = {
  pending: '대기 / 예약',
  running: '처리 중',
  cancelled: '권한·정책 변경으로 취소',
  failed: '처리 실패',
};

export const queueLabel = (state: string) => QUEUE_LABELS[state] ?? state;

/** The step button a campaign's status offers, with the action it sends. */
export function campaignStep(status: string): { label: string; action: string } | null {
  if (status === 'draft') return { label: '승인', action: 'approve' };
  if (status === 'approved' || status === 'paused')
    return { label: '테스트 예약', action: 'schedule' };
  if (status === 'scheduled') return { label: '일시중지', action: 'pause' };
  return null;
}
