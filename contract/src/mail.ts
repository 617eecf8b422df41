export const MAIL_FOLDERS = ['inbox', 'sent', 'drafts', 'trash'] as const;
export type MailFolder = (typeof MAIL_FOLDERS)[number];

export type ComposeMode = 'new' | 'reply' | 'forward' | 'draft';
export type MessageKind = 'new' | 'reply' | 'forward';

/** An entry of GET /mailboxes' `items`: a personal or shared mailbox the caller may use. */
export interface Mailbox {
  id: string;
  title: string;
  address: string;
  /** "personal" or "shared". */
  kind: string;
}

export interface MailboxList {
  items: Mailbox[];
  /** "smtp_imap" is the company mail server; anything else is the sandbox. */
  provider: string;
  /** Real outside delivery is on. */
  external_sending: boolean;
}

/** An entry of GET /mail?mailbox_id=…&folder=…. */
export interface MailMessage {
  id: number;
  mailbox_id: string;
  folder: string;
  subject: string;
  from: string;
  to?: string[];
  created_at: string;
  /** "draft" for drafts; any other value is only shown. */
  state: string;
  html: string;
  preview_html: string;
  body: string;
  editor_body: string;
  quoted_body: string;
  message_id: string;
  in_reply_to: string;
  message_kind: string;
  signature_id: string;
  signature_snapshot_id: string | null;
  read: boolean;
}

/** An entry of GET /mail/queue. */
export interface QueueItem {
  id: number;
  message_id: number;
  /** "pending", "running", "cancelled", "failed", "done" or another value. */
  state: string;
  available_at: string;
  /** Why a failed item failed; "" otherwise. */
  reason: string;
}

/** POST /mail. */
export interface MailBody {
  mailbox_id: string;
  to: string[];
  subject: string;
  body: string;
  draft: boolean;
  in_reply_to: string;
  signature_id: string;
  request_id: string;
  message_kind: string;
  quoted_body: string;
  draft_id: number | null;
  /** ISO 8601 UTC with milliseconds, or null to send at once. */
  send_at: string | null;
}

/** PATCH /mail/{id}: one of the two changes the page makes. */
export type MailPatch = { read: true } | { folder: 'trash' };

export type CampaignPurpose = 'operational' | 'marketing';
export type CampaignAction = 'approve' | 'schedule' | 'pause' | 'cancel';

export interface CampaignRecipient {
  email: string;
  consent: boolean;
}

/** POST /campaigns. */
export interface CampaignBody {
  title: string;
  subject: string;
  body: string;
  purpose: CampaignPurpose;
  mailbox_id: string;
  signature_id: string;
  recipients: CampaignRecipient[];
}

/** An entry of GET /campaigns. */
export interface Campaign {
  id: number;
  title: string;
  subject: string;
  purpose: string;
  mailbox_id: string;
  recipient_count: number;
  /** Recipients the campaign reached so far. */
  delivered: number;
  /** Recipients it could not reach so far; absent from servers that do not report them. */
  failed?: number;
  /** Why recipients were not reached, or why the campaign stopped; "" when nothing went wrong. */
  reason?: string;
  /**
   * "draft", "approved", "scheduled", "paused", "done", "failed" (finished, some recipients not
   * reached), "cancelled" or another value.
   */
  status: string;
}
