import type { ItemList } from '@tarnwick/contract/lists';
import type {
  AccessChange,
  InvitationRequest,
  InvitationResponse,
  MemberUpdate,
  TeamMember,
} from '@tarnwick/contract/team';
import { pathQuery } from '../../core/api/client';
import { useWrite } from '../../core/api/write';
import { useRead } from '../../core/api/read';
import { TEAM_PATH } from '../../core/api/paths';

/** One cache entry shared with the task board's assignee choice and the chat member choice. */
export const INVITATIONS_PATH = '/invitations';

export function useTeam() {
  return useRead(pathQuery<ItemList<TeamMember>>(TEAM_PATH));
}

/** `key` is the opening's request key: a retry after a lost answer is the same invitation. */
export function useInvite() {
  return useWrite<{ body: InvitationRequest; key: string }, InvitationResponse>({
    method: 'POST',
    path: () => INVITATIONS_PATH,
    body: ({ body }) => body,
    invalidates: [TEAM_PATH],
    requestKey: ({ key }) => key,
  });
}

/** Suspension, the HR record and departure: one endpoint, one change per call. */
export function useUpdateMember() {
  return useWrite<{ id: string; body: MemberUpdate }>({
    method: 'PATCH',
    path: ({ id }) => `${TEAM_PATH}/${encodeURIComponent(id)}`,
    body: ({ body }) => body,
    invalidates: [TEAM_PATH],
  });
}

export function useChangeAccess() {
  return useWrite<{ id: string; body: AccessChange }>({
    method: 'PATCH',
    path: ({ id }) => `${TEAM_PATH}/${encodeURIComponent(id)}/access`,
    body: ({ body }) => body,
    invalidates: [TEAM_PATH],
  });
}
