import type { DeviceSession } from '@tarnwick/contract/sessions';
import type { OkResponse } from '@tarnwick/contract/auth';
import { signedIn } from '../auth/guard.ts';
import { HttpError } from '../http/errors.ts';
import type { ApiRouter } from '../routes/types.ts';

export const SESSION_NOT_FOUND = '세션을 찾을 수 없습니다.';

const iso = (time: number) => new Date(time).toISOString();

export function registerSessions(router: ApiRouter): void {
  // The caller's own sign-ins only, oldest first; the one in use is listed like any other.
  router.get('/sessions', ({ request, services: workspace }): { body: DeviceSession[] } => {
    const { member } = signedIn(workspace, request);
    const sessions = workspace.tokens
      .sessionsOf(member.id)
      .sort((a, b) => a.createdAt - b.createdAt)
      .map((session) => ({
        id: session.id,
        device: session.device,
        created_at: iso(session.createdAt),
        expires_at: iso(session.expiresAt),
      }));
    return { body: sessions };
  });

  // Another member's session is answered like one that does not exist, so its id leaks nothing;
  // the attempt still shows in the audit trail. An unknown id is most likely one already ended.
  router.delete(
    '/sessions/:id',
    ({ request, params, services: workspace }): { body: OkResponse } => {
      const { member } = signedIn(workspace, request);
      const id = params.id ?? '';
      const owner = workspace.tokens.ownerOf(id);
      if (owner !== member.id) {
        if (owner !== undefined)
          workspace.audit.record({
            action: 'session.revoke',
            actorId: member.id,
            targetId: id,
            outcome: 'denied',
          });
        throw new HttpError(404, SESSION_NOT_FOUND);
      }
      workspace.tokens.revoke(id);
      workspace.audit.record({ action: 'session.revoke', actorId: member.id, targetId: id });
      return { body: { ok: true } };
    },
  );
}
