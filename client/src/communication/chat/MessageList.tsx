import { useVirtualizer } from '@tanstack/react-virtual';
import { memo, useCallback, useLayoutEffect, useRef } from 'react';
import type { ChatMessage } from '@tarnwick/contract/chat';
import { EmptyState } from '../../core/ui/notices';
import { MessageRow, type MessageAction } from './MessageRow';

// A first guess at a row's height; each drawn row is measured and the guess replaced.
const ESTIMATED_ROW_PX = 104;

/**
 * The message area. Only the rows in view (and a few around them) exist in the page, so a
 * conversation of thousands of messages scrolls and takes typing as lightly as a short one. A user
 * at the end of the conversation stays there as messages arrive; one reading back does not.
 */
export const MessageList = memo(function MessageList({
  conversationId,
  items,
  ownId,
  onAction,
}: {
  conversationId: string;
  items: readonly ChatMessage[];
  ownId: string;
  onAction: (action: MessageAction, message: ChatMessage) => void;
}) {
  const area = useRef<HTMLDivElement>(null);
  const atEnd = useRef(true);
  const shown = useRef('');
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => area.current,
    estimateSize: () => ESTIMATED_ROW_PX,
    getItemKey: (index) => items[index]?.id ?? index,
    overscan: 6,
    // Before the area is measured (and where nothing is laid out) draw as if it had a usual size.
    initialRect: { width: 800, height: 640 },
  });

  const lastId = items.at(-1)?.id ?? '';
  // Also when the rows' measured heights change (a narrower window wraps more lines): a reader at
  // the end stays at the end.
  const total = virtualizer.getTotalSize();
  useLayoutEffect(() => {
    if (items.length === 0) return;
    if (shown.current !== conversationId || atEnd.current) {
      virtualizer.scrollToIndex(items.length - 1, { align: 'end' });
      atEnd.current = true;
    }
    shown.current = conversationId;
  }, [conversationId, lastId, items.length, total, virtualizer]);

  const onScroll = useCallback(() => {
    const element = area.current;
    if (element)
      atEnd.current = element.scrollHeight - element.scrollTop - element.clientHeight < 48;
  }, []);

  return (
    // Not a live region: arrivals are announced by the page, gathered, rather than row by row.
    <div className="chat-messages" ref={area} onScroll={onScroll}>
      {items.length === 0 ? (
        <EmptyState text="첫 메시지로 대화를 시작해 보세요." />
      ) : (
        <div className="chat-window" style={{ height: total }}>
          {virtualizer.getVirtualItems().map((slot) => {
            const message = items[slot.index];
            return (
              message && (
                <div
                  key={slot.key}
                  className="chat-slot"
                  data-index={slot.index}
                  ref={virtualizer.measureElement}
                  style={{ transform: `translateY(${slot.start}px)` }}
                >
                  <MessageRow
                    message={message}
                    own={message.user_id === ownId}
                    onAction={onAction}
                  />
                </div>
              )
            );
          })}
        </div>
      )}
    </div>
  );
});
