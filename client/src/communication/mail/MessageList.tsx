import { useVirtualizer } from '@tanstack/react-virtual';
import { memo, useRef } from 'react';
import type { MailMessage } from '@tarnwick/contract/mail';
import { Badge } from '../../core/ui/blocks';
import { formatSeoulDateTime } from '../../core/ui/format';

export const ROW_HEIGHT = 84;

/**
 * One entry. The folder's re-read keeps every unchanged message the same object (the query cache
 * shares structure between answers), so with the same selection and the same place an unchanged
 * row is skipped entirely.
 */
const MessageRow = memo(function MessageRow({
  message,
  top,
  selected,
  onOpen,
}: {
  message: MailMessage;
  top: number;
  selected: boolean;
  onOpen: (message: MailMessage) => void;
}) {
  return (
    <li className="mail-row-slot" style={{ transform: `translateY(${top}px)` }}>
      <button
        type="button"
        className={selected ? 'mail-row selected' : 'mail-row'}
        aria-current={selected ? 'true' : undefined}
        onClick={() => onOpen(message)}
      >
        <strong className="mail-row-subject">{message.subject}</strong>
        <span className="mail-row-party">{message.from || (message.to ?? []).join(', ')}</span>
        <span className="mail-row-foot">
          <span>{formatSeoulDateTime(message.created_at)}</span>
          <Badge>{message.state}</Badge>
        </span>
      </button>
    </li>
  );
});

/**
 * The folder's messages in the server's order. Only the rows in view (and a few around them) are in
 * the document, so a folder of thousands scrolls and re-reads as lightly as a short one.
 */
export function MessageList({
  messages,
  selectedId,
  onOpen,
}: {
  messages: readonly MailMessage[];
  selectedId: number | null;
  onOpen: (message: MailMessage) => void;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  // We use no compiler memoisation here; the rows are memoised by hand, by their own props.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: messages.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    getItemKey: (index) => messages[index]?.id ?? index,
    overscan: 6,
    initialRect: { width: 360, height: 640 },
  });
  return (
    <div className="mail-list" ref={scroller} tabIndex={-1}>
      <ul
        aria-label="메일 목록"
        style={{ height: virtualizer.getTotalSize() }}
        className="mail-list-rows"
      >
        {virtualizer.getVirtualItems().map((item) => {
          const message = messages[item.index];
          return (
            message && (
              <MessageRow
                key={message.id}
                message={message}
                top={item.start}
                selected={message.id === selectedId}
                onOpen={onOpen}
              />
            )
          );
        })}
      </ul>
    </div>
  );
}
