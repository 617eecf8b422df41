import { memo } from 'react';
import type { ChatMessage } from '@tarnwick/contract/chat';
import { Badge } from '../../core/ui/blocks';
import { formatSeoulDateTime } from '../../core/ui/format';

export type MessageAction = 'reply' | 'react' | 'pin' | 'delete';

const THUMBS_UP = '👍';

/**
 * One message. Memoised on the message object itself: the query cache hands back the same object
 * for a message that did not change, so a re-read of a long conversation redraws only what changed.
 * `onAction` must therefore be the same function from one drawing to the next.
 */
export const MessageRow = memo(function MessageRow({
  message,
  own,
  onAction,
}: {
  message: ChatMessage;
  own: boolean;
  onAction: (action: MessageAction, message: ChatMessage) => void;
}) {
  const thumbs = Array.isArray(message.reactions[THUMBS_UP])
    ? message.reactions[THUMBS_UP].length
    : 0;
  const reply = Boolean(message.parent_id);
  return (
    <article
      className={reply ? 'chat-message reply' : 'chat-message'}
      aria-label={`${message.author} 메시지`}
    >
      <span className="chat-avatar" aria-hidden="true">
        {Array.from(message.author)[0] ?? ''}
      </span>
      <div className="chat-message-main">
        <div className="chat-message-meta">
          <strong>{message.author}</strong>
          <span className="chat-time">
            {formatSeoulDateTime(message.created_at)}
            {message.edited && ' · 수정됨'}
          </span>
          {message.pinned && <Badge>고정</Badge>}
        </div>
        <p className="chat-body">{message.body}</p>
        <div className="chat-actions">
          <button type="button" onClick={() => onAction('reply', message)}>
            답글
          </button>
          <button type="button" onClick={() => onAction('react', message)}>
            {`${THUMBS_UP} ${thumbs > 0 ? thumbs : ''}`}
          </button>
          <button type="button" onClick={() => onAction('pin', message)}>
            {message.pinned ? '고정 해제' : '고정'}
          </button>
          {own && (
            <button type="button" className="danger" onClick={() => onAction('delete', message)}>
              삭제
            </button>
          )}
        </div>
      </div>
    </article>
  );
});
