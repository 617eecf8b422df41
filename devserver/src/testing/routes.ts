// Endpoints under "/__test__/" that exist only in test mode: put the server back to its seeded state,
// inject faults into the API, change settings that tests shorten, and read what the API received.
import { z } from 'zod';
import { PERMISSIONS } from '@tarnwick/contract/auth';
import { codeForStep, stepAt } from '../auth/totp.ts';
import { HttpError } from '../http/errors.ts';
import { Router } from '../http/router.ts';
import type { Workspace } from '../workspace.ts';
import { ChatTraffic } from './chatTraffic.ts';
import { FaultSpec, type FaultInjector } from './faults.ts';
import { fillMailbox } from '../mail/store.ts';
import { issueInvitation } from '../team/invitations.ts';

export interface LoggedCall {
  method: string;
  /** Endpoint path with its query string. */
  path: string;
  authorization: string;
  userAgent: string;
  at: number;
}

export interface TestControls {
  faults: FaultInjector;
  calls: LoggedCall[];
}

const ConfigBody = z.object({
  access_ttl_seconds: z.number().int().min(1).optional(),
  mode: z.enum(['production', 'development']).optional(),
  mfa_required: z.boolean().optional(),
});

const PermissionsBody = z.object({
  email: z.email(),
  permissions: z.array(z.enum(PERMISSIONS)).nullable(),
});

const EventStreamBody = z.object({
  refuse: z.boolean().default(false),
  drop_after: z.number().int().min(1).nullable().default(null),
  chunk_bytes: z.array(z.number().int().min(1)).min(1).nullable().default(null),
});

const ChatTrafficBody = z.object({
  channel_id: z.string(),
  from_email: z.email(),
  per_second: z.number().min(0).max(200),
  keep: z.number().int().min(1).max(10_000).default(600),
});

const InvitationBody = z.object({
  email: z.email(),
  role: z.enum(['EMPLOYEE', 'HR', 'FINANCE', 'ENGINEER', 'SUPPORT']).default('EMPLOYEE'),
});

const MailFillBody = z.object({
  mailbox_id: z.string(),
  count: z.number().int().min(1).max(20_000),
});

export function testRouter(controls: TestControls): Router<Workspace> {
  const router = new Router<Workspace>();
  const traffic = new ChatTraffic();

  router.post('/reset', ({ services: workspace }) => {
    traffic.stop();
    workspace.reset();
    controls.faults.clear();
    controls.calls.length = 0;
    return { body: { ok: true } };
  });

  router.post('/faults', async ({ json }) => {
    controls.faults.add(await json(FaultSpec));
    return { body: { ok: true } };
  });

  router.delete('/faults', () => {
    controls.faults.clear();
    return { body: { ok: true } };
  });

  router.post('/config', async ({ json, services: workspace }) => {
    const config = await json(ConfigBody);
    if (config.access_ttl_seconds !== undefined)
      workspace.tokens.accessTtlSeconds = config.access_ttl_seconds;
    if (config.mode !== undefined) workspace.settings.mode = config.mode;
    if (config.mfa_required !== undefined) workspace.settings.mfa_required = config.mfa_required;
    return {
      body: { access_ttl_seconds: workspace.tokens.accessTtlSeconds, ...workspace.settings },
    };
  });

  // A code the login will still accept: the current one, or the next one (inside the drift window)
  // when the current one was already used, so a test can sign the same member in twice in a row.
  router.get('/otp', ({ query, services: workspace }) => {
    const member = workspace.memberByEmail(query.get('email') ?? '');
    if (!member?.totpSecret) throw new HttpError(404, '인증 앱이 등록된 구성원이 아닙니다.');
    const now = stepAt(workspace.now());
    const step = Math.max(now, member.lastTotpStep + 1);
    if (step > now + 1)
      throw new HttpError(409, '사용할 수 있는 인증 코드가 없습니다. 30초 뒤 다시 시도하세요.');
    return { body: { code: codeForStep(member.totpSecret, step) } };
  });

  // An invitation without signing in as an inviter, for tests of the sign-up itself.
  router.post('/invitations', async ({ json, services: workspace }) => {
    const { email, role } = await json(InvitationBody);
    return { body: { token: issueInvitation(workspace, email, [role]).token } };
  });

  // A member with exactly these permissions (null: back to the roles' own), for tests that need a
  // combination no demo role has.
  router.post('/permissions', async ({ json, services: workspace }) => {
    const { email, permissions } = await json(PermissionsBody);
    const member = workspace.memberByEmail(email);
    if (!member) throw new HttpError(404, '등록되지 않은 이메일입니다.');
    member.permissionOverride = permissions;
    return { body: workspace.currentUser(member) };
  });

  router.post('/owner-setup', ({ services: workspace }) => {
    const token = workspace.openOwnerSetup();
    workspace.ownerSetupToken = token;
    return { body: { token } };
  });

  // The live event stream as tests need it: refused, ended after some events, frames in pieces.
  router.post('/events', async ({ json, services: workspace }) => {
    const settings = await json(EventStreamBody);
    workspace.events.testing = {
      refuse: settings.refuse,
      dropAfter: settings.drop_after,
      chunkBytes: settings.chunk_bytes,
    };
    return { body: { ok: true, open_streams: workspace.events.openCount } };
  });

  // Another member posting into a conversation at a rate (0 stops it); the answer and GET count
  // the messages posted since the last start.
  router.post('/chat-traffic', async ({ json, services: workspace }) => {
    const body = await json(ChatTrafficBody);
    const author = workspace.memberByEmail(body.from_email);
    if (!author) throw new HttpError(404, '등록되지 않은 이메일입니다.');
    if (!workspace.chat.conversation(body.channel_id)?.members.has(author.id))
      throw new HttpError(404, '대화를 찾을 수 없습니다.');
    if (body.per_second === 0) traffic.stop();
    else
      traffic.start(workspace, {
        conversationId: body.channel_id,
        fromUserId: author.id,
        perSecond: body.per_second,
        keep: body.keep,
      });
    return { body: { sent: traffic.sent, running: traffic.running } };
  });

  router.get('/chat-traffic', () => ({
    body: { sent: traffic.sent, running: traffic.running },
  }));

  router.get('/calls', () => ({ body: { items: controls.calls } }));

  // The sandbox outbox: test sends are kept here and never leave the server.
  router.get('/outbox', ({ services: workspace }) => ({
    body: { items: workspace.signatures.outbox },
  }));

  // Mail for outside addresses, kept on the machine; scheduled sends made due at once; a mailbox
  // filled with many messages, for the big-folder checks.
  router.get('/mail-outbox', ({ services: workspace }) => ({
    body: { items: workspace.mail.outbox },
  }));

  router.post('/mail-due', ({ services: workspace }) => {
    const now = new Date(workspace.now()).toISOString();
    for (const item of workspace.mail.queue) if (item.state === 'pending') item.available_at = now;
    return { body: { ok: true } };
  });

  router.post('/mail-fill', async ({ json, services: workspace }) => {
    const { mailbox_id, count } = await json(MailFillBody);
    fillMailbox(workspace, mailbox_id, count);
    return { body: { ok: true } };
  });

  router.delete('/calls', () => {
    controls.calls.length = 0;
    return { body: { ok: true } };
  });

  return router;
}
