import { z } from 'zod';
import {
  CONVERSATION_KINDS,
  MESSAGE_LIMIT,
  type ChatMessage,
  type Conversation,
  type ConversationBody as ConversationBodyType,
  type MessageBody as MessageBodyType,
  type MessageUpdate as MessageUpdateType,
} from '@tarnwick/contract/chat';
import type { ItemList } from '@tarnwick/contract/lists';
import { permitted } from '../auth/guard.ts';
import { HttpError } from '../http/errors.ts';
import { chatMentioned } from '../notifications/events.ts';
import type { ApiRouter } from '../routes/types.ts';
import type { Member, Workspace } from '../workspace.ts';

export const CONVERSATION_NOT_FOUND = '대화를 찾을 수 없습니다.';
export const NOT_A_MEMBER = '참여하지 않은 대화입니다.';
export const MESSAGE_NOT_FOUND = '메시지를 찾을 수 없습니다.';
export const ONLY_OWN_MESSAGES = '본인이 보낸 메시지만 삭제할 수 있습니다.';
export const EMPTY_MESSAGE = '메시지 내용을 입력하세요.';
export const PARENT_NOT_FOUND = '답글을 달 메시지를 이 대화에서 찾을 수 없습니다.';
export const UNKNOWN_MEMBERS = '참여자 중 활성 상태가 아닌 구성원이 있습니다.';
export const STREAM_UNAVAILABLE = '실시간 연결을 지금 열 수 없습니다.';

const ConversationBody = z.object({
  name: z.string().trim().min(1).max(80),
  kind: z.enum(CONVERSATION_KINDS),
  private: z.boolean(),
  members: z.array(z.string().max(40)).max(200),
}) satisfies z.ZodType<ConversationBodyType>;

const MessageBody = z.object({
  body: z.string().max(MESSAGE_LIMIT),
  parent_id: z.string().max(40).nullable(),
}) satisfies z.ZodType<MessageBodyType>;

const MessageUpdate = z.union([
  z.strictObject({ reaction: z.string().min(1).max(16) }),
  z.strictObject({ pinned: z.boolean() }),
  z.strictObject({ deleted: z.literal(true) }),
]) satisfies z.ZodType<MessageUpdateType>;

/**
 * The conversation when the caller is in it. A private conversation the caller is not in answers
 * as if it did not exist, so its name and existence stay private; an open channel says why.
 */
function memberConversation(workspace: Workspace, member: Member, id: string, write?: string) {
  const conversation = workspace.chat.conversation(id);
  if (conversation?.members.has(member.id)) return conversation;
  // A write into someone else's conversation is probing; it shows in the activity log.
  if (write)
    workspace.audit.record({ action: write, actorId: member.id, targetId: id, outcome: 'denied' });
  if (!conversation || conversation.private) throw new HttpError(404, CONVERSATION_NOT_FOUND);
  throw new HttpError(403, NOT_A_MEMBER);
}

/** The message and its conversation, when the caller is in that conversation. */
function memberMessage(workspace: Workspace, member: Member, id: string) {
  const message = workspace.chat.message(id);
  const conversation = message && workspace.chat.conversation(message.conversationId);
  if (message && conversation?.members.has(member.id)) return { message, conversation };
  workspace.audit.record({
    action: 'chat.message.update',
    actorId: member.id,
    targetId: id,
    outcome: 'denied',
  });
  throw new HttpError(404, MESSAGE_NOT_FOUND);
}

export function registerChat(router: ApiRouter): void {
  router.get('/channels', ({ request, services: workspace }): { body: ItemList<Conversation> } => {
    const { member } = permitted(workspace, request, 'chat');
    return { body: { items: workspace.chat.conversationsOf(member.id) } };
  });

  router.post('/channels', async ({ request, json, services: workspace }) => {
    const { member } = permitted(workspace, request, 'chat', { action: 'chat.channel.create' });
    const body = await json(ConversationBody);
    const ids = new Set<number>([member.id]);
    for (const text of body.members.filter((entry) => entry !== '')) {
      const other = workspace.members.get(Number(text));
      if (!other || other.status !== 'active' || String(other.id) !== text)
        throw new HttpError(422, UNKNOWN_MEMBERS);
      ids.add(other.id);
    }
    const conversation = workspace.chat.createConversation({
      name: body.name,
      kind: body.kind,
      private: body.private,
      members: ids,
    });
    workspace.audit.record({
      action: 'chat.channel.create',
      actorId: member.id,
      targetId: conversation.id,
    });
    workspace.events.publish(ids, { type: 'channel', channel_id: conversation.id });
    return { status: 201, body: conversation };
  });

  router.get(
    '/channels/:id/messages',
    ({ request, params, query, services: workspace }): { body: ItemList<ChatMessage> } => {
      const { member } = permitted(workspace, request, 'chat');
      const conversation = memberConversation(workspace, member, params.id ?? '');
      return { body: { items: workspace.chat.messages(conversation.id, query.get('q') ?? '') } };
    },
  );

  router.post('/channels/:id/messages', async ({ request, params, json, services: workspace }) => {
    const { member } = permitted(workspace, request, 'chat', {
      action: 'chat.message.create',
      targetId: params.id,
    });
    const conversation = memberConversation(
      workspace,
      member,
      params.id ?? '',
      'chat.message.create',
    );
    const body = await json(MessageBody);
    if (body.body.trim() === '') throw new HttpError(422, EMPTY_MESSAGE);
    const parentId = body.parent_id ?? '';
    if (parentId !== '' && workspace.chat.message(parentId)?.conversationId !== conversation.id)
      throw new HttpError(422, PARENT_NOT_FOUND);
    const message = workspace.chat.post(
      conversation.id,
      member.id,
      member.name,
      body.body,
      parentId,
    );
    workspace.audit.record({
      action: 'chat.message.create',
      actorId: member.id,
      targetId: message.id,
    });
    chatMentioned(workspace, member.id, conversation, body.body);
    workspace.events.publish(conversation.members, {
      type: 'message',
      channel_id: conversation.id,
      message_id: message.id,
    });
    return { status: 201, body: message };
  });

  router.patch('/messages/:id', async ({ request, params, json, services: workspace }) => {
    const id = params.id ?? '';
    const { member } = permitted(workspace, request, 'chat', {
      action: 'chat.message.update',
      targetId: id,
    });
    const { message, conversation } = memberMessage(workspace, member, id);
    const change = await json(MessageUpdate);
    let action: string;
    if ('reaction' in change) {
      workspace.chat.toggleReaction(id, member.id, change.reaction);
      action = 'chat.message.react';
    } else if ('pinned' in change) {
      workspace.chat.setPinned(id, change.pinned);
      action = change.pinned ? 'chat.message.pin' : 'chat.message.unpin';
    } else {
      if (message.userId !== member.id) {
        workspace.audit.record({
          action: 'chat.message.delete',
          actorId: member.id,
          targetId: id,
          outcome: 'denied',
        });
        throw new HttpError(403, ONLY_OWN_MESSAGES);
      }
      workspace.chat.delete(id);
      action = 'chat.message.delete';
    }
    workspace.audit.record({ action, actorId: member.id, targetId: id });
    workspace.events.publish(conversation.members, {
      type: 'message',
      channel_id: conversation.id,
      message_id: id,
    });
    return { body: { ok: true } };
  });

  router.post('/events', async ({ request, json, services: workspace }) => {
    const { member, sessionId } = permitted(workspace, request, 'chat');
    await json(z.object({}));
    if (workspace.events.testing.refuse) throw new HttpError(503, STREAM_UNAVAILABLE);
    // The stream outlives the check above and the access token that passed it (the client renews
    // that every 15 minutes): it ends once the session behind it ends or its member may no longer
    // chat.
    const stillSignedIn = () => {
      const current = workspace.members.get(member.id);
      return (
        workspace.tokens.isLive(sessionId) &&
        current?.status === 'active' &&
        workspace.holds(current, 'chat')
      );
    };
    return {
      stream: {
        contentType: 'text/event-stream; charset=utf-8',
        start: (response) => workspace.events.open(member.id, stillSignedIn, response),
      },
    };
  });
}
