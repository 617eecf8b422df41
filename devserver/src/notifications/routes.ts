import type { ItemList } from '@tarnwick/contract/lists';
import type { WorkspaceNotification } from '@tarnwick/contract/notifications';
import type { OkResponse } from '@tarnwick/contract/auth';
import { signedIn } from '../auth/guard.ts';
import { HttpError } from '../http/errors.ts';
import type { ApiRouter } from '../routes/types.ts';

export const NOTIFICATION_NOT_FOUND = '알림을 찾을 수 없습니다.';

export function registerNotifications(router: ApiRouter): void {
  router.get(
    '/notifications',
    ({ request, services: workspace }): { body: ItemList<WorkspaceNotification> } => {
      const { member } = signedIn(workspace, request);
      return { body: { items: workspace.notifications.listFor(member.id) } };
    },
  );

  // Marking is idempotent: an item already read is marked again without complaint.
  router.post(
    '/notifications/:id/read',
    ({ request, params, services: workspace }): { body: OkResponse } => {
      const { member } = signedIn(workspace, request);
      const id = Number(params.id);
      if (!Number.isSafeInteger(id) || !workspace.notifications.markRead(member.id, id))
        throw new HttpError(404, NOTIFICATION_NOT_FOUND);
      workspace.audit.record({ action: 'notification.read', actorId: member.id, targetId: id });
      return { body: { ok: true } };
    },
  );
}
