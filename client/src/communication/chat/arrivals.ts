import type { ChatMessage } from '@tarnwick/contract/chat';

/** How long arrivals are gathered before one announcement says them all. */
export const ARRIVALS_WINDOW_MS = 1_500;

export const arrivalText = (messages: readonly ChatMessage[]): string => {
  const [only] = messages;
  if (messages.length === 1 && only) return `${only.author}: ${only.body}`;
  const authors = [...new Set(messages.map((message) => message.author))];
  return `새 메시지 ${messages.length}개 · ${authors.join(', ')}`;
};

/**
 * Tells a screen reader of messages from others as they arrive in the open conversation's reads.
 * The first read of a conversation (or of a search) only marks what is there as seen. Arrivals are
 * gathered for a short window and said in one announcement: one message by its author and text, a
 * burst as its count, so that ten messages a second are one sentence, not ten rows read aloud.
 */
export function createArrivals(say: (text: string) => void, windowMs = ARRIVALS_WINDOW_MS) {
  let view = '';
  let seen = new Set<string>();
  let gathered: ChatMessage[] = [];
  let timer: ReturnType<typeof setTimeout> | undefined;

  const flush = () => {
    timer = undefined;
    if (gathered.length > 0) say(arrivalText(gathered));
    gathered = [];
  };

  return {
    /** One read's answer for `viewKey` (conversation and search); `ownId` is the signed-in member. */
    read(viewKey: string, items: readonly ChatMessage[], ownId: string) {
      if (viewKey !== view) {
        // Another conversation: what was gathered for the last one is not said in this one.
        clearTimeout(timer);
        timer = undefined;
        gathered = [];
        view = viewKey;
        seen = new Set(items.map((message) => message.id));
        return;
      }
      for (const message of items) {
        if (seen.has(message.id)) continue;
        seen.add(message.id);
        if (message.user_id !== ownId) gathered.push(message);
      }
      if (gathered.length > 0 && timer === undefined) timer = setTimeout(flush, windowMs);
    },
    stop() {
      clearTimeout(timer);
      timer = undefined;
      gathered = [];
    },
  };
}
