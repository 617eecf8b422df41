// The send queue. An item waits until it is due, runs, and ends done, failed (with the reason) or
// cancelled when its sender may no longer send from the mailbox. Mail between workspace addresses
// lands in the recipient's inbox; every other address gets its copy in the outbox, which nothing
// ever sends on.
import type { MailMessage } from '@tarnwick/contract/mail';
import { mailReceived } from '../notifications/events.ts';
import { escapeHtml } from '../signatures/render.ts';
import type { Workspace } from '../workspace.ts';
import { directory, domainOf, mailboxesOf, OWN_DOMAINS } from '../mailboxes/identities.ts';
import type { StoredCampaign, StoredQueueItem } from './store.ts';

/** How long an item stays "running" before it is delivered. */
export const RUN_MS = 1000;
/** Campaign recipients handled per pass, so the count visibly grows. */
export const CAMPAIGN_BATCH = 5;

export const SENDER_CHANGED = '발신 권한이나 조직 정책이 바뀌어 보내지 않았습니다.';
export const unknownRecipients = (addresses: string[]) =>
  `받는 사람을 찾을 수 없습니다: ${addresses.join(', ')}`;

const TEXT = "font-family:'Segoe UI',Arial,sans-serif;font-size:14px;line-height:1.6";

/** The message's HTML: the text as typed, the signature once below it, then the quoted mail. */
export function composeHtml(body: string, signatureHtml: string, quoted: string): string {
  const parts = [`<div style="${TEXT};white-space:pre-wrap">${escapeHtml(body)}</div>`];
  if (signatureHtml) parts.push(`<div style="margin-top:20px">${signatureHtml}</div>`);
  if (quoted)
    parts.push(
      `<blockquote style="${TEXT};margin:20px 0 0;padding-left:12px;border-left:3px solid #d0d7de;color:#57606a;white-space:pre-wrap">${escapeHtml(quoted)}</blockquote>`,
    );
  return parts.join('');
}

export function composePlain(body: string, signaturePlain: string, quoted: string): string {
  const parts = [body];
  if (signaturePlain) parts.push(signaturePlain);
  if (quoted)
    parts.push(
      quoted
        .split('\n')
        .map((line) => `> ${line}`)
        .join('\n'),
    );
  return parts.join('\n\n');
}

/**
 * Hands a message to its recipients; answers the addresses that could not be delivered. A
 * workspace mailbox named twice still gets one copy.
 */
function handOver(
  workspace: Workspace,
  message: MailMessage,
  recipients: readonly string[],
  source: string,
): string[] {
  const addresses = directory(workspace);
  const reached = new Set<string>();
  const unknown: string[] = [];
  const at = new Date(workspace.now()).toISOString();
  for (const recipient of recipients) {
    const mailboxId = addresses.get(recipient.toLowerCase());
    if (mailboxId) {
      if (reached.has(mailboxId)) continue;
      reached.add(mailboxId);
      workspace.mail.add({
        ...message,
        mailbox_id: mailboxId,
        folder: 'inbox',
        state: 'received',
        created_at: at,
        read: false,
        editor_body: '',
      });
      mailReceived(workspace, mailboxId, message);
    } else if (OWN_DOMAINS.includes(domainOf(recipient))) {
      unknown.push(recipient);
    } else {
      workspace.mail.outbox.push({
        message_id: message.message_id,
        from: message.from,
        to: recipient,
        subject: message.subject,
        at,
        source,
      });
    }
  }
  return unknown;
}

function deliver(workspace: Workspace, item: StoredQueueItem): void {
  const message = workspace.mail.get(item.message_id);
  if (!message || !maySendFrom(workspace, item.senderId, 'mail', message.mailbox_id)) {
    item.state = 'cancelled';
    item.reason = SENDER_CHANGED;
    if (message) message.state = 'cancelled';
    return;
  }
  const unknown = handOver(workspace, message, message.to ?? [], 'mail');
  if (unknown.length > 0) {
    item.state = 'failed';
    item.reason = unknownRecipients(unknown);
    message.state = 'failed';
  } else {
    item.state = 'done';
    message.state = 'sent';
  }
}

/**
 * Whether `senderId` may still send from the mailbox, by the rule the send queue applies when an
 * item runs: an active member who holds the permission and still has the mailbox.
 */
function maySendFrom(
  workspace: Workspace,
  senderId: number,
  permission: 'mail' | 'campaigns',
  mailboxId: string,
): boolean {
  const sender = workspace.members.get(senderId);
  return (
    sender?.status === 'active' &&
    workspace.holds(sender, permission) &&
    mailboxesOf(workspace, sender).some((mailbox) => mailbox.id === mailboxId)
  );
}

/**
 * Hands the next batch of recipients over. Only those reached count as delivered; the others are
 * counted apart and named in the reason, and a campaign that missed any ends "failed", as a mail
 * to the same addresses would. A campaign whose creator may no longer send from its mailbox stops.
 */
function advanceCampaign(workspace: Workspace, campaign: StoredCampaign): void {
  if (!maySendFrom(workspace, campaign.creatorId, 'campaigns', campaign.mailbox_id)) {
    campaign.status = 'cancelled';
    campaign.reason = SENDER_CHANGED;
    return;
  }
  const batch = campaign.recipients.slice(campaign.processed, campaign.processed + CAMPAIGN_BATCH);
  for (const recipient of batch) {
    const message: MailMessage = {
      id: 0,
      mailbox_id: campaign.mailbox_id,
      folder: 'sent',
      subject: campaign.subject,
      from: campaign.from,
      to: [recipient.email],
      created_at: new Date(workspace.now()).toISOString(),
      state: 'received',
      html: campaign.html,
      preview_html: campaign.preview_html,
      body: campaign.body,
      editor_body: '',
      quoted_body: '',
      message_id: `<campaign-${campaign.id}-${campaign.processed}@tarnwick.kr>`,
      in_reply_to: '',
      message_kind: 'new',
      signature_id: campaign.signature_id,
      signature_snapshot_id: null,
      read: false,
    };
    const unknown = handOver(workspace, message, [recipient.email], 'campaign');
    campaign.processed += 1;
    if (unknown.length > 0) campaign.unreached.push(...unknown);
    else campaign.delivered += 1;
  }
  if (campaign.unreached.length > 0) campaign.reason = unknownRecipients(campaign.unreached);
  if (campaign.processed >= campaign.recipient_count)
    campaign.status = campaign.unreached.length > 0 ? 'failed' : 'done';
}

/** Moves every due item one step on; called before any read of the queue, a folder or campaigns. */
export function advanceQueue(workspace: Workspace): void {
  const now = workspace.now();
  for (const item of workspace.mail.queue) {
    if (item.state === 'pending' && Date.parse(item.available_at) <= now) {
      item.state = 'running';
      item.startedAt = now;
      const message = workspace.mail.get(item.message_id);
      if (message) message.state = 'sending';
    } else if (item.state === 'running' && now - (item.startedAt ?? now) >= RUN_MS) {
      deliver(workspace, item);
    }
  }
  for (const campaign of workspace.mail.campaigns)
    if (campaign.status === 'scheduled') advanceCampaign(workspace, campaign);
}
