import { createHash, randomUUID } from 'node:crypto';
import { z } from 'zod';
import type { ItemList } from '@tarnwick/contract/lists';
import {
  MAIL_FOLDERS,
  type Campaign,
  type CampaignBody as CampaignBodyType,
  type MailBody as MailBodyType,
  type MailboxList,
  type MailMessage,
  type QueueItem,
} from '@tarnwick/contract/mail';
import { permitted } from '../auth/guard.ts';
import { HttpError } from '../http/errors.ts';
import type { ApiRouter } from '../routes/types.ts';
import { mailboxesOf, mailboxOf, type OwnMailbox } from '../mailboxes/identities.ts';
import { signFor } from '../signatures/routes.ts';
import type { Member, Workspace } from '../workspace.ts';
import { advanceQueue, composeHtml, composePlain } from './delivery.ts';
import { renderMime } from './mime.ts';
import type { StoredCampaign } from './store.ts';

export const NO_RECIPIENT = '받는 사람을 한 명 이상 입력하세요.';
export const notAnAddress = (address: string) => `올바른 이메일 주소가 아닙니다: ${address}`;
export const SEND_AT_PAST = '예약 시간은 지금 이후로 지정하세요.';
export const DRAFT_NOT_FOUND = '임시 저장한 메일을 찾을 수 없습니다.';
export const MESSAGE_NOT_FOUND = '메일을 찾을 수 없습니다.';
export const NO_MIME = 'MIME 파일로 받을 수 있는 메일이 아닙니다.';
export const UNKNOWN_FOLDER = '알 수 없는 메일 폴더입니다.';
export const CAMPAIGN_NOT_FOUND = '캠페인을 찾을 수 없습니다.';
export const CONSENT_MISSING = '광고성 캠페인은 모든 수신자의 수신동의 증빙이 필요합니다.';
export const STEP_NOT_ALLOWED = '현재 상태에서는 할 수 없는 작업입니다.';
export const NOT_A_MESSAGE_ID = '답장 대상 메일의 메시지 ID가 올바르지 않습니다.';
export const NO_CAMPAIGN_RECIPIENT = '수신자를 한 명 이상 입력하세요.';
// Every retry from one opening of the dialog repeats its id, so retrying cannot help: the text says
// what was done instead, and the folders show the result.
export const REQUEST_ID_REUSED =
  '이 작성 창의 이전 요청이 이미 처리되었습니다. 보낸 편지함과 임시 보관함을 확인한 뒤 새 메일 작성에서 다시 보내세요.';

// A plain address and nothing more: no display name, no second address, no line break.
const ADDRESS = /^[^\s@<>()",;:\\[\]]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$/;
const isAddress = (text: string) => text.length <= 254 && ADDRESS.test(text);
// One message identifier ("<left@right>", printable characters without brackets), or none: it goes
// into the reply's headers as it stands.
const MESSAGE_ID = /^(?:<[!-;=?A-~]+@[!-;=?A-~]+>)?$/;

const MailBody = z.object({
  mailbox_id: z.string().max(200),
  to: z.array(z.string().max(320)).max(100),
  subject: z.string().max(300),
  body: z.string().max(100_000),
  draft: z.boolean(),
  in_reply_to: z.string().max(500).regex(MESSAGE_ID, NOT_A_MESSAGE_ID),
  signature_id: z.string().max(200),
  request_id: z.string().trim().min(1).max(100),
  message_kind: z.enum(['new', 'reply', 'forward']),
  quoted_body: z.string().max(200_000),
  draft_id: z.number().int().nullable(),
  send_at: z.iso.datetime().nullable(),
}) satisfies z.ZodType<MailBodyType>;

const MailPatch = z.union([
  z.strictObject({ read: z.literal(true) }),
  z.strictObject({ folder: z.literal('trash') }),
]);

const CampaignBody = z.object({
  title: z.string().trim().min(1).max(200),
  subject: z.string().trim().min(1).max(300),
  body: z.string().trim().min(1).max(100_000),
  purpose: z.enum(['operational', 'marketing']),
  mailbox_id: z.string().max(200),
  signature_id: z.string().max(200),
  recipients: z
    .array(z.object({ email: z.string().trim().max(320), consent: z.boolean() }))
    .max(1000),
}) satisfies z.ZodType<CampaignBodyType>;

const CampaignAction = z.object({ action: z.enum(['approve', 'schedule', 'pause', 'cancel']) });

/** Which status each campaign action leads to, from which statuses. */
const STEPS: Record<z.infer<typeof CampaignAction>['action'], { from: string[]; to: string }> = {
  approve: { from: ['draft'], to: 'approved' },
  schedule: { from: ['approved', 'paused'], to: 'scheduled' },
  pause: { from: ['scheduled'], to: 'paused' },
  cancel: { from: ['draft', 'approved', 'scheduled', 'paused'], to: 'cancelled' },
};

/** The recipients that count: empty pieces (a trailing comma) are dropped, the rest must be addresses. */
function recipientsOf(pieces: readonly string[]): string[] {
  const addresses = pieces.map((piece) => piece.trim()).filter(Boolean);
  if (addresses.length === 0) throw new HttpError(422, NO_RECIPIENT);
  const wrong = addresses.find((address) => !isAddress(address));
  if (wrong !== undefined) throw new HttpError(422, notAnAddress(wrong));
  return addresses;
}

/**
 * The signature for a send from this mailbox, rendered and checked against its brand's policy by the
 * signature domain: every mailbox the member may send from is one of their identities there.
 */
function signatureFor(
  workspace: Workspace,
  member: Member,
  mailbox: OwnMailbox,
  selection: string,
) {
  return signFor(workspace, member, { identity_id: mailbox.id, selection });
}

function messageFor(workspace: Workspace, member: Member, id: string, action?: string) {
  const message = /^\d+$/.test(id) ? workspace.mail.get(Number(id)) : undefined;
  const mine =
    message && mailboxesOf(workspace, member).some((own) => own.id === message.mailbox_id);
  if (!message || !mine) {
    if (action)
      workspace.audit.record({ action, actorId: member.id, targetId: id, outcome: 'denied' });
    throw new HttpError(404, MESSAGE_NOT_FOUND);
  }
  return message;
}

const campaignRecord = ({
  id,
  title,
  subject,
  purpose,
  mailbox_id,
  recipient_count,
  delivered,
  unreached,
  reason,
  status,
}: StoredCampaign): Campaign => ({
  id,
  title,
  subject,
  purpose,
  mailbox_id,
  recipient_count,
  delivered,
  failed: unreached.length,
  reason,
  status,
});

export function registerMail(router: ApiRouter): void {
  router.get('/mailboxes', ({ request, services: workspace }) => {
    const { member } = permitted(workspace, request, 'mail');
    advanceQueue(workspace);
    const body: MailboxList = {
      items: mailboxesOf(workspace, member).map(({ id, title, address, kind }) => ({
        id,
        title,
        address,
        kind,
      })),
      // This server keeps every message on the machine, whatever the settings say.
      provider: 'sandbox',
      external_sending: false,
    };
    return { body };
  });

  router.get('/mail', ({ request, query, services: workspace }) => {
    const { member } = permitted(workspace, request, 'mail');
    const mailbox = mailboxOf(workspace, member, query.get('mailbox_id') ?? '');
    const folder = query.get('folder') ?? 'inbox';
    if (!(MAIL_FOLDERS as readonly string[]).includes(folder))
      throw new HttpError(422, UNKNOWN_FOLDER);
    advanceQueue(workspace);
    return {
      body: { items: workspace.mail.folder(mailbox.id, folder) } satisfies ItemList<MailMessage>,
    };
  });

  router.get('/mail/queue', ({ request, services: workspace }) => {
    const { member } = permitted(workspace, request, 'mail');
    advanceQueue(workspace);
    const items: QueueItem[] = workspace.mail.queue
      .filter((item) => item.senderId === member.id)
      .slice(-50)
      .reverse()
      .map(({ id, message_id, state, available_at, reason }) => ({
        id,
        message_id,
        state,
        available_at,
        reason,
      }));
    return { body: { items } satisfies ItemList<QueueItem> };
  });

  router.patch('/mail/:id', async ({ request, params, json, services: workspace }) => {
    const action = 'mail.update';
    const { member } = permitted(workspace, request, 'mail', { action, targetId: params.id });
    const change = await json(MailPatch);
    const message = messageFor(workspace, member, params.id ?? '', action);
    if ('read' in change) message.read = true;
    else message.folder = 'trash';
    workspace.audit.record({ action, actorId: member.id, targetId: message.id });
    return { body: structuredClone(message) };
  });

  router.post('/mail', async ({ request, json, services: workspace }) => {
    const { member } = permitted(workspace, request, 'mail', { action: 'mail.send' });
    const body = await json(MailBody);
    const action = body.draft ? 'mail.draft' : 'mail.send';
    // A retried submission gets the first answer again and nothing is stored or sent twice. The
    // same id on a different request (a draft save, then a send) would otherwise answer the send
    // with the draft: it is refused instead, so nothing not done is reported as done.
    const fingerprint = createHash('sha256').update(JSON.stringify(body)).digest('hex');
    const earlier = workspace.mail.answered.get(member.id, body.request_id);
    if (earlier && earlier.fingerprint !== fingerprint) throw new HttpError(409, REQUEST_ID_REUSED);
    if (earlier) {
      const current = workspace.mail.get(earlier.messageId);
      return {
        status: earlier.status,
        body: current ? structuredClone(current) : structuredClone(earlier.summary),
      };
    }

    const mailbox = mailboxOf(workspace, member, body.mailbox_id, action);
    const to = recipientsOf(body.to);
    const now = workspace.now();
    const sendAt = body.send_at === null ? null : Date.parse(body.send_at);
    // The form allows the current minute, so a time up to a minute back is still "now".
    if (!body.draft && sendAt !== null && sendAt < now - 60_000)
      throw new HttpError(422, SEND_AT_PAST);
    const draft =
      body.draft_id === null ? undefined : messageFor(workspace, member, String(body.draft_id));
    if (draft && draft.state !== 'draft') throw new HttpError(404, DRAFT_NOT_FOUND);

    const shared = {
      mailbox_id: mailbox.id,
      subject: body.subject,
      from: mailbox.address,
      to,
      body: body.body,
      editor_body: body.body,
      quoted_body: body.quoted_body,
      in_reply_to: body.in_reply_to,
      message_kind: body.message_kind,
      signature_id: body.signature_id,
      read: true,
    };
    let stored: MailMessage;
    if (body.draft) {
      const fields = {
        ...shared,
        folder: 'drafts',
        state: 'draft',
        html: '',
        preview_html: '',
        signature_snapshot_id: null,
        created_at: new Date(now).toISOString(),
      };
      if (draft) {
        Object.assign(draft, fields);
        stored = structuredClone(draft);
      } else {
        stored = workspace.mail.add({ ...fields, message_id: '' });
      }
    } else {
      // Applied here, once, below the body; the policy's refusals reach the dialog as they are.
      const signature = signatureFor(workspace, member, mailbox, body.signature_id);
      const snapshotId = signature.html ? `sig-${workspace.mail.nextId()}` : null;
      if (snapshotId)
        workspace.mail.snapshots.set(snapshotId, {
          id: snapshotId,
          html: signature.html,
          preview_html: signature.preview_html,
          plain: signature.plain,
        });
      const due = sendAt !== null && sendAt > now ? sendAt : now;
      stored = workspace.mail.add({
        ...shared,
        folder: 'sent',
        state: due > now ? 'scheduled' : 'queued',
        html: composeHtml(body.body, signature.html, body.quoted_body),
        preview_html: composeHtml(body.body, signature.preview_html, body.quoted_body),
        signature_snapshot_id: snapshotId,
        message_id: `<${randomUUID()}@${mailbox.address.split('@')[1] ?? 'tarnwick.kr'}>`,
        created_at: new Date(now).toISOString(),
      });
      if (draft) workspace.mail.remove(draft.id);
      workspace.mail.queue.push({
        id: workspace.mail.nextId(),
        message_id: stored.id,
        senderId: member.id,
        state: 'pending',
        available_at: new Date(due).toISOString(),
        reason: '',
        startedAt: null,
      });
    }
    workspace.mail.answered.set(member.id, body.request_id, {
      fingerprint,
      status: 201,
      messageId: stored.id,
      summary: {
        ...stored,
        to: [],
        body: '',
        editor_body: '',
        quoted_body: '',
        html: '',
        preview_html: '',
      },
    });
    workspace.audit.record({ action, actorId: member.id, targetId: stored.id });
    return { status: 201, body: stored };
  });

  router.get('/mail/:id/mime', async ({ request, params, services: workspace }) => {
    const { member } = permitted(workspace, request, 'mail');
    const message = messageFor(workspace, member, params.id ?? '');
    const snapshot =
      message.signature_snapshot_id !== null
        ? workspace.mail.snapshots.get(message.signature_snapshot_id)
        : undefined;
    if (!snapshot || message.state === 'draft') throw new HttpError(404, NO_MIME);
    const mime = await renderMime({
      from: message.from,
      to: message.to ?? [],
      subject: message.subject,
      date: Date.parse(message.created_at),
      messageId: message.message_id,
      inReplyTo: message.in_reply_to,
      plain: composePlain(message.body, snapshot.plain, message.quoted_body),
      html: message.html,
    });
    return {
      raw: { data: mime, contentType: 'message/rfc822' },
      headers: { 'Content-Disposition': 'attachment; filename="Tarnwick-HQ-message.eml"' },
    };
  });

  router.get('/campaigns', ({ request, services: workspace }) => {
    const { member } = permitted(workspace, request, 'campaigns');
    advanceQueue(workspace);
    const items = workspace.mail.campaigns
      .filter((campaign) =>
        mailboxesOf(workspace, member).some((own) => own.id === campaign.mailbox_id),
      )
      .map(campaignRecord)
      .reverse();
    return { body: { items } satisfies ItemList<Campaign> };
  });

  router.post('/campaigns', async ({ request, json, services: workspace }) => {
    const action = 'campaign.create';
    const { member } = permitted(workspace, request, 'campaigns', { action });
    const body = await json(CampaignBody);
    const mailbox = mailboxOf(workspace, member, body.mailbox_id, action);
    const recipients = body.recipients.filter((recipient) => recipient.email !== '');
    if (recipients.length === 0) throw new HttpError(422, NO_CAMPAIGN_RECIPIENT);
    const wrong = recipients.find((recipient) => !isAddress(recipient.email));
    if (wrong) throw new HttpError(422, notAnAddress(wrong.email));
    if (body.purpose === 'marketing' && recipients.some((recipient) => !recipient.consent))
      throw new HttpError(422, CONSENT_MISSING);
    const signature = signatureFor(workspace, member, mailbox, body.signature_id);
    const campaign: StoredCampaign = {
      id: workspace.mail.nextId(),
      title: body.title,
      subject: body.subject,
      purpose: body.purpose,
      mailbox_id: mailbox.id,
      recipient_count: recipients.length,
      delivered: 0,
      reason: '',
      processed: 0,
      unreached: [],
      status: 'draft',
      creatorId: member.id,
      body: body.body,
      signature_id: body.signature_id,
      from: mailbox.address,
      html: composeHtml(body.body, signature.html, ''),
      preview_html: composeHtml(body.body, signature.preview_html, ''),
      recipients,
    };
    workspace.mail.campaigns.push(campaign);
    workspace.audit.record({ action, actorId: member.id, targetId: campaign.id });
    return { status: 201, body: campaignRecord(campaign) };
  });

  router.post('/campaigns/:id/action', async ({ request, params, json, services: workspace }) => {
    const { action } = await json(CampaignAction);
    const audited = `campaign.${action}`;
    const { member } = permitted(workspace, request, 'campaigns', {
      action: audited,
      targetId: params.id,
    });
    const campaign = workspace.mail.campaigns.find(
      (own) =>
        String(own.id) === params.id &&
        mailboxesOf(workspace, member).some((mailbox) => mailbox.id === own.mailbox_id),
    );
    if (!campaign) throw new HttpError(404, CAMPAIGN_NOT_FOUND);
    const step = STEPS[action];
    if (!step.from.includes(campaign.status)) {
      workspace.audit.record({
        action: audited,
        actorId: member.id,
        targetId: campaign.id,
        outcome: 'failed',
      });
      throw new HttpError(409, STEP_NOT_ALLOWED);
    }
    campaign.status = step.to;
    workspace.audit.record({ action: audited, actorId: member.id, targetId: campaign.id });
    return { body: campaignRecord(campaign) };
  });
}
