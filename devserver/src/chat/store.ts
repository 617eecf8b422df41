import type { ChatMessage, Conversation, ConversationKind } from '@tarnwick/contract/chat';
import { SEED_CONVERSATIONS } from './seed.ts';

interface StoredConversation extends Conversation {
  members: Set<number>;
}

interface StoredMessage {
  id: string;
  conversationId: string;
  userId: number;
  author: string;
  createdAt: number;
  edited: boolean;
  pinned: boolean;
  body: string;
  parentId: string;
  reactions: Map<string, Set<number>>;
  deleted: boolean;
}

/**
 * Conversations and their messages, oldest message first. Deleted messages are kept out of every
 * answer; their thread replies stay where they are.
 */
export class ChatStore {
  #conversations: StoredConversation[] = [];
  #messages: StoredMessage[] = [];
  /** Every message still stored, by id; removed ones leave `#messages` in batches. */
  #byId = new Map<string, StoredMessage>();
  #removed = 0;
  #nextConversation = 1;
  #nextMessage = 1;
  readonly #now: () => number;

  constructor(now: () => number) {
    this.#now = now;
  }

  /** Seeds the demo talk with the given members (id to display name). */
  reset(members: ReadonlyMap<number, string>): void {
    this.#conversations = [];
    this.#messages = [];
    this.#byId = new Map();
    this.#removed = 0;
    this.#nextConversation = 1;
    this.#nextMessage = 1;
    const start = this.#now();
    for (const seed of SEED_CONVERSATIONS) {
      this.#conversations.push({
        id: seed.id,
        name: seed.name,
        kind: seed.kind,
        private: seed.private,
        members: new Set(seed.members ?? members.keys()),
      });
      const ids: string[] = [];
      for (const message of seed.messages) {
        const stored = this.#add(
          seed.id,
          message.author,
          members.get(message.author) ?? '',
          message.body,
          message.replyTo === undefined ? '' : (ids[message.replyTo] ?? ''),
          start - message.minutesAgo * 60_000,
        );
        stored.pinned = message.pinned ?? false;
        ids.push(stored.id);
      }
    }
  }

  conversation(id: string): StoredConversation | undefined {
    return this.#conversations.find((conversation) => conversation.id === id);
  }

  conversationsOf(userId: number): Conversation[] {
    return this.#conversations
      .filter((conversation) => conversation.members.has(userId))
      .map(({ id, name, kind, private: closed }) => ({ id, name, kind, private: closed }));
  }

  createConversation(fields: {
    name: string;
    kind: ConversationKind;
    private: boolean;
    members: Iterable<number>;
  }): Conversation {
    const id = `c${this.#nextConversation++}`;
    this.#conversations.push({ id, ...fields, members: new Set(fields.members) });
    return { id, name: fields.name, kind: fields.kind, private: fields.private };
  }

  /** The conversation's messages whose body or author contains `query`, ignoring case. */
  messages(conversationId: string, query: string): ChatMessage[] {
    const wanted = query.trim().toLowerCase();
    return this.#messages
      .filter(
        (message) =>
          message.conversationId === conversationId &&
          !message.deleted &&
          (wanted === '' ||
            message.body.toLowerCase().includes(wanted) ||
            message.author.toLowerCase().includes(wanted)),
      )
      .map(toWire);
  }

  /**
   * Messages whose body contains `text` (already lower-cased), from the member's own conversations
   * only, newest first: the global search shows these, so another conversation never leaks in.
   */
  searchFor(userId: number, text: string): { id: string; conversation: string; body: string }[] {
    const mine = new Map(
      this.#conversations
        .filter((conversation) => conversation.members.has(userId))
        .map((conversation) => [conversation.id, conversation.name]),
    );
    const found: { id: string; conversation: string; body: string }[] = [];
    for (let index = this.#messages.length - 1; index >= 0; index -= 1) {
      const message = this.#messages[index];
      if (!message || message.deleted) continue;
      const conversation = mine.get(message.conversationId);
      if (conversation !== undefined && message.body.toLowerCase().includes(text))
        found.push({ id: message.id, conversation, body: message.body });
    }
    return found;
  }

  message(id: string): { conversationId: string; userId: number } | undefined {
    const found = this.#find(id);
    return found && { conversationId: found.conversationId, userId: found.userId };
  }

  post(conversationId: string, userId: number, author: string, body: string, parentId: string) {
    return toWire(this.#add(conversationId, userId, author, body, parentId, this.#now()));
  }

  /** Adds the user to the emoji's list, or takes them off it when they are on it already. */
  toggleReaction(id: string, userId: number, emoji: string): void {
    const message = this.#find(id);
    if (!message) return;
    const users = message.reactions.get(emoji) ?? new Set<number>();
    if (users.has(userId)) users.delete(userId);
    else users.add(userId);
    if (users.size === 0) message.reactions.delete(emoji);
    else message.reactions.set(emoji, users);
  }

  setPinned(id: string, pinned: boolean): void {
    const message = this.#find(id);
    if (message) message.pinned = pinned;
  }

  delete(id: string): void {
    const message = this.#find(id);
    if (message) message.deleted = true;
  }

  /**
   * Takes a message out for good, as generated traffic does with what it no longer keeps. The list
   * is compacted once half of it is gone, so each removal costs little however many there are.
   */
  remove(id: string): void {
    const message = this.#byId.get(id);
    if (!message) return;
    this.#byId.delete(id);
    message.deleted = true;
    this.#removed += 1;
    if (this.#removed * 2 > this.#messages.length) {
      this.#messages = this.#messages.filter((kept) => this.#byId.has(kept.id));
      this.#removed = 0;
    }
  }

  /** How many messages are stored, deleted ones included, for the checks that it stays bounded. */
  get size(): number {
    return this.#byId.size;
  }

  #find(id: string): StoredMessage | undefined {
    const message = this.#byId.get(id);
    return message && !message.deleted ? message : undefined;
  }

  #add(
    conversationId: string,
    userId: number,
    author: string,
    body: string,
    parentId: string,
    createdAt: number,
  ): StoredMessage {
    const message: StoredMessage = {
      id: `m${this.#nextMessage++}`,
      conversationId,
      userId,
      author,
      createdAt,
      edited: false,
      pinned: false,
      body,
      parentId,
      reactions: new Map(),
      deleted: false,
    };
    this.#messages.push(message);
    this.#byId.set(message.id, message);
    return message;
  }
}

function toWire(message: StoredMessage): ChatMessage {
  return {
    id: message.id,
    author: message.author,
    user_id: String(message.userId),
    created_at: new Date(message.createdAt).toISOString(),
    edited: message.edited,
    pinned: message.pinned,
    body: message.body,
    parent_id: message.parentId,
    reactions: Object.fromEntries(
      [...message.reactions].map(([emoji, users]) => [emoji, [...users].map(String)]),
    ),
  };
}
