import type { Campaign, MailMessage, QueueItem } from '@tarnwick/contract/mail';
import { SEED_MESSAGES } from './seed.ts';

/** The signature as it was applied when a message was sent; the MIME file is built from it. */
export interface SignatureSnapshot {
  id: string;
  html: string;
  preview_html: string;
  plain: string;
}

export interface StoredQueueItem extends QueueItem {
  senderId: number;
  /** When the item started running; null before. */
  startedAt: number | null;
}

/** A copy for an address outside the workspace: kept here, since nothing ever leaves the machine. */
export interface OutboxEntry {
  message_id: string;
  from: string;
  to: string;
  subject: string;
  at: string;
  /** "mail" or "campaign". */
  source: string;
}

export interface StoredCampaign extends Omit<Campaign, 'failed' | 'reason'> {
  creatorId: number;
  body: string;
  signature_id: string;
  /** The sending mailbox's address, and the message with its signature applied at creation. */
  from: string;
  html: string;
  preview_html: string;
  recipients: { email: string; consent: boolean }[];
  /** Recipients handed over so far, reached or not: where the next pass starts. */
  processed: number;
  /** The addresses that could not be reached. */
  unreached: string[];
  reason: string;
}

/** What a POST /mail answered, kept so that a repeated request id gets it again without a send. */
export interface Remembered {
  /** A digest of the validated request it answered, so a different request under the same id is told apart. */
  fingerprint: string;
  status: number;
  /** The message stored; the answer is read from it again, or from `summary` once it is gone. */
  messageId: number;
  /** The answer without its texts, for a message that has since left the store. */
  summary: MailMessage;
  at: number;
}

/** How long a request id is remembered: far longer than any retry of one dialog's opening. */
export const ANSWER_LIFETIME_MS = 24 * 3600 * 1000;
/** Request ids remembered per member; past it their oldest go. */
export const ANSWERS_PER_MEMBER = 200;

/**
 * The answers to requests already carried out, by sender and request id. Each member's are kept in
 * the order they were made, so the expired ones and those past the cap are always the first.
 */
export class AnsweredRequests {
  readonly #byMember = new Map<number, Map<string, Remembered>>();
  readonly #now: () => number;

  constructor(now: () => number) {
    this.#now = now;
  }

  get size(): number {
    let count = 0;
    for (const answers of this.#byMember.values()) count += answers.size;
    return count;
  }

  get(memberId: number, requestId: string): Remembered | undefined {
    const found = this.#byMember.get(memberId)?.get(requestId);
    return found && found.at > this.#now() - ANSWER_LIFETIME_MS ? found : undefined;
  }

  set(memberId: number, requestId: string, answer: Omit<Remembered, 'at'>): void {
    const answers = this.#byMember.get(memberId) ?? new Map<string, Remembered>();
    this.#byMember.set(memberId, answers);
    answers.delete(requestId);
    answers.set(requestId, { ...answer, at: this.#now() });
    const since = this.#now() - ANSWER_LIFETIME_MS;
    for (const [id, kept] of answers) {
      if (kept.at > since && answers.size <= ANSWERS_PER_MEMBER) break;
      answers.delete(id);
    }
  }

  clear(): void {
    this.#byMember.clear();
  }
}

/**
 * The mail domain's data: every mailbox's messages in one list (the folder is a field), the
 * signatures applied at sending, the send queue, the outbox of outside copies, the campaigns and
 * the answers to requests already carried out, by sender and request id.
 */
export class MailStore {
  messages: MailMessage[] = [];
  snapshots = new Map<string, SignatureSnapshot>();
  queue: StoredQueueItem[] = [];
  outbox: OutboxEntry[] = [];
  campaigns: StoredCampaign[] = [];
  readonly answered: AnsweredRequests;
  #nextId = 1;
  readonly #now: () => number;

  constructor(now: () => number) {
    this.#now = now;
    this.answered = new AnsweredRequests(now);
    this.reset();
  }

  reset(): void {
    this.messages = [];
    this.snapshots = new Map();
    this.queue = [];
    this.outbox = [];
    this.campaigns = [];
    this.answered.clear();
    this.#nextId = 1;
    const start = this.#now();
    for (const seed of SEED_MESSAGES)
      this.add({
        mailbox_id: seed.mailbox_id,
        folder: 'inbox',
        subject: seed.subject,
        from: seed.from,
        to: [...seed.to],
        created_at: new Date(start - seed.minutesAgo * 60_000).toISOString(),
        state: 'received',
        html: seed.html,
        preview_html: '',
        body: seed.body,
        editor_body: '',
        quoted_body: '',
        message_id: `<seed-${this.#nextId}@mail.example>`,
        in_reply_to: '',
        message_kind: 'new',
        signature_id: '',
        signature_snapshot_id: null,
        read: false,
      });
  }

  nextId(): number {
    return this.#nextId++;
  }

  add(message: Omit<MailMessage, 'id'>): MailMessage {
    const stored = { id: this.nextId(), ...message, to: [...(message.to ?? [])] };
    this.messages.push(stored);
    return structuredClone(stored);
  }

  get(id: number): MailMessage | undefined {
    return this.messages.find((message) => message.id === id);
  }

  remove(id: number): void {
    this.messages = this.messages.filter((message) => message.id !== id);
  }

  /** Newest first, as a mail client lists a folder. */
  folder(mailboxId: string, folder: string): MailMessage[] {
    return this.messages
      .filter((message) => message.mailbox_id === mailboxId && message.folder === folder)
      .sort((a, b) => b.created_at.localeCompare(a.created_at) || b.id - a.id)
      .map((message) => structuredClone(message));
  }
}

/** `count` received messages in the mailbox's inbox, a minute apart, for the big-folder checks. */
export function fillMailbox(
  workspace: { mail: MailStore; now: () => number },
  mailboxId: string,
  count: number,
): void {
  const start = workspace.now();
  for (let index = 0; index < count; index += 1)
    workspace.mail.add({
      mailbox_id: mailboxId,
      folder: 'inbox',
      subject: `주간 리포트 #${index + 1}`,
      from: `report-${index % 50}@reports.example`,
      to: [],
      created_at: new Date(start - (index + 1) * 60_000).toISOString(),
      state: 'received',
      html: '',
      preview_html: '',
      body: `자동 생성된 리포트 ${index + 1}번입니다.`,
      editor_body: '',
      quoted_body: '',
      message_id: `<report-${index}@reports.example>`,
      in_reply_to: '',
      message_kind: 'new',
      signature_id: '',
      signature_snapshot_id: null,
      read: true,
    });
}
