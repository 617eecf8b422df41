import type { QueueItem } from '@tarnwick/contract/mail';
import { Badge } from '../../core/ui/blocks';
import { formatSeoulDateTime } from '../../core/ui/format';
import { queueLabel } from './mailForm';

export function QueuePanel({ items }: { items: readonly QueueItem[] }) {
  const open = items.filter((item) => item.state !== 'done');
  if (open.length === 0) return null;
  return (
    <details className="panel mail-queue">
      <summary>내 발송 큐 · 예약 및 처리 상태</summary>
      <ul>
        {open.map((item) => (
          <li key={item.id} className="list-row">
            <span>
              {formatSeoulDateTime(item.available_at)}
              {item.reason && <small className="mail-queue-reason">{item.reason}</small>}
            </span>
            <Badge
              tone={item.state === 'failed' || item.state === 'cancelled' ? 'amber' : 'neutral'}
            >
              {queueLabel(item.state)}
            </Badge>
          </li>
        ))}
      </ul>
      <p className="panel-note">
        권한이나 조직 정책이 바뀐 메일은 내용을 다시 확인한 후 새로 작성하세요.
      </p>
    </details>
  );
}
