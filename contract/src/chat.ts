/** The three kinds of conversation. */
export const CONVERSATION_KINDS = ['channel', 'dm', 'group'] as const;
export type ConversationKind = (typeof CONVERSATION_KINDS)[number];

/** An item of GET /channels: only the conversations the caller is a member of. */
export interface Conversation {
  id: string;
  name: string;
  kind: ConversationKind;
  private: boolean;
}

/** POST /channels. The creator is always a member, named in `members` or not. */
export interface ConversationBody {
  name: string;
  kind: ConversationKind;
  private: boolean;
  /** User ids as strings. */
  members: string[];
}

/** An item of GET /channels/{id}/messages?q=…, oldest first. */
export interface ChatMessage {
  id: string;
  /** The author's display name. */
  author: string;
  user_id: string;
  created_at: string;
  edited: boolean;
  pinned: boolean;
  /** Plain text, never HTML. */
  body: string;
  /** The message this one answers in a thread; empty for a top-level message. */
  parent_id: string;
  /** Emoji to the ids of the users who reacted with it; always present. */
  reactions: Record<string, string[]>;
}

/** POST /channels/{id}/messages. */
export interface MessageBody {
  body: string;
  parent_id: string | null;
}

/** PATCH /messages/{id}: one change at a time. */
export type MessageUpdate = { reaction: string } | { pinned: boolean } | { deleted: true };

/** One event of the live stream (POST /events); "message" means a conversation has new messages. */
export interface StreamEvent {
  type: string;
  [member: string]: unknown;
}

export const MESSAGE_LIMIT = 8000;
