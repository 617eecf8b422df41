import type {
  ChatMessage,
  Conversation,
  ConversationBody,
  MessageBody,
  MessageUpdate,
} from '@tarnwick/contract/chat';
import type { ItemList } from '@tarnwick/contract/lists';
import type { TeamMember } from '@tarnwick/contract/team';
import { pathQuery } from '../../core/api/client';
import { useWrite } from '../../core/api/write';
import { useRead } from '../../core/api/read';
import { TEAM_PATH } from '../../core/api/paths';

export const CHANNELS_PATH = '/channels';
/** How often the open conversation is read again, whatever the live stream does. */
export const REREAD_MS = 10_000;

/** The messages of one conversation; every search is an entry of its own under this path. */
export const messagesPath = (conversationId: string) =>
  `${CHANNELS_PATH}/${encodeURIComponent(conversationId)}/messages`;

/** `q` is always there, empty without a search. */
export const messagesQueryPath = (conversationId: string, search: string) =>
  `${messagesPath(conversationId)}?q=${encodeURIComponent(search)}`;

export function useConversations() {
  return useRead(pathQuery<ItemList<Conversation>>(CHANNELS_PATH));
}

export function useTeam(enabled: boolean) {
  return useRead(pathQuery<ItemList<TeamMember>>(TEAM_PATH, enabled));
}

export function useMessages(conversationId: string, search: string) {
  return useRead(
    pathQuery<ItemList<ChatMessage>>(
      messagesQueryPath(conversationId, search),
      conversationId !== '',
      REREAD_MS,
    ),
  );
}

export function useSendMessage(conversationId: string) {
  return useWrite<MessageBody>({
    method: 'POST',
    path: () => messagesPath(conversationId),
    body: (body) => body,
    invalidates: [messagesPath(conversationId)],
  });
}

/** A reaction, a pin or a delete; the open conversation is read again after it. */
export function useUpdateMessage(conversationId: string) {
  return useWrite<{ id: string; change: MessageUpdate }>({
    method: 'PATCH',
    path: ({ id }) => `/messages/${encodeURIComponent(id)}`,
    body: ({ change }) => change,
    invalidates: [messagesPath(conversationId)],
  });
}

export function useCreateConversation() {
  return useWrite<ConversationBody>({
    method: 'POST',
    path: () => CHANNELS_PATH,
    body: (body) => body,
    invalidates: [CHANNELS_PATH],
  });
}
