import type { AuditEvent } from '@tarnwick/contract/activity';
import type { ItemList } from '@tarnwick/contract/lists';
import { permitted } from '../auth/guard.ts';
import { HttpError } from '../http/errors.ts';
import type { ApiRouter } from '../routes/types.ts';

/** Fixed between client and server: the client sends no size, and a short page means the end. */
export const ACTIVITY_PAGE_SIZE = 100;

export const BAD_OFFSET = '목록 위치는 0 이상의 정수여야 합니다.';

function offsetOf(query: URLSearchParams): number {
  const text = query.get('offset') ?? '0';
  if (!/^\d{1,9}$/.test(text)) throw new HttpError(422, BAD_OFFSET);
  return Number(text);
}

export function registerActivity(router: ApiRouter): void {
  router.get(
    '/activity',
    ({ request, query, services: workspace }): { body: ItemList<AuditEvent> } => {
      permitted(workspace, request, 'audit');
      return { body: { items: workspace.audit.page(offsetOf(query), ACTIVITY_PAGE_SIZE) } };
    },
  );
}
