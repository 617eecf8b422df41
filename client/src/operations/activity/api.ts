import type { AuditEvent } from '@tarnwick/contract/activity';
import type { ItemList } from '@tarnwick/contract/lists';
import { pathQuery } from '../../core/api/client';
import { useRead } from '../../core/api/read';

/** Fixed between client and server; no size is sent. */
export const PAGE_SIZE = 100;

export const activityPath = (offset: number) => `/activity?offset=${offset}`;

/** Each offset is its own read and cache entry. */
export function useActivityPage(offset: number) {
  return useRead(pathQuery<ItemList<AuditEvent>>(activityPath(offset)));
}
