import { Bell } from 'lucide-react';
import { useEffect, useId, useState } from 'react';
import type { ItemList } from '@tarnwick/contract/lists';
import type { WorkspaceNotification } from '@tarnwick/contract/notifications';
import { pathQuery, useSession } from '../api/client';
import { useRead } from '../api/read';
import { useWrite } from '../api/write';
import { formatSeoulDateTime } from '../ui/format';
import { FormDialog } from '../ui/FormDialog';
import { EmptyState, ErrorNotice, LoadingNotice } from '../ui/notices';
import { frameAnnouncer } from './announcer';
import './frameTools.css';

export const NOTIFICATIONS_PATH = '/notifications';
export const NOTIFICATION_POLL_MS = 15_000;

/** The bell of the top bar: a dot while anything is unread, the list in a dialog. */
export function NotificationCentre() {
  const { user } = useSession();
  // A failed re-read shows no list and no dot rather than the last answer as if it were current.
  const list = useRead(
    pathQuery<ItemList<WorkspaceNotification>>(NOTIFICATIONS_PATH, true, NOTIFICATION_POLL_MS),
  );
  const mark = useWrite<number>({
    method: 'POST',
    path: (id) => `${NOTIFICATIONS_PATH}/${id}/read`,
    body: () => ({}),
    invalidates: [NOTIFICATIONS_PATH],
  });
  const [open, setOpen] = useState(false);
  const unreadNote = useId();

  const data = list.data;
  const items = Array.isArray(data?.items) ? data.items : [];
  const answeredAt = list.answeredAt;
  const userId = user?.id;
  useEffect(() => {
    // Every answer is looked at, also one equal to the last: the announcer knows which ids are new.
    if (userId === undefined || !Array.isArray(data?.items)) return;
    void frameAnnouncer.announce(userId, data.items);
  }, [userId, answeredAt, data]);

  const unread = items.some((item) => item.read === false);
  return (
    <>
      <button
        type="button"
        className="icon-button notification-bell"
        aria-label="알림 센터"
        aria-describedby={unread ? unreadNote : undefined}
        onClick={() => setOpen(true)}
      >
        <Bell size={18} aria-hidden="true" />
        {unread && <span className="notification-dot" aria-hidden="true" />}
      </button>
      {unread && (
        <span id={unreadNote} className="sr-only">
          읽지 않은 알림이 있습니다
        </span>
      )}
      <FormDialog
        open={open}
        onOpenChange={setOpen}
        title="알림 센터"
        description="받은 알림 목록"
        width="narrow"
        className="notification-centre"
      >
        {/* A failed read is not an empty list: saying "no notifications" would be a claim. */}
        {list.isError ? (
          <ErrorNotice error={list.error} retry={() => void list.refetch()} />
        ) : list.isPending ? (
          <LoadingNotice />
        ) : items.length === 0 ? (
          <EmptyState text="새로운 알림이 없습니다." />
        ) : (
          <ul className="notification-list">
            {items.map((item) => (
              <li key={item.id} className="list-row">
                <div>
                  <strong className={item.read ? undefined : 'notification-unread'}>
                    {item.title}
                  </strong>
                  <small>{formatSeoulDateTime(item.created_at)}</small>
                </div>
                {/* A failed mark is not shown: the item simply stays unread. */}
                <button type="button" onClick={() => mark.mutate(item.id)}>
                  {item.read ? '확인됨' : '확인'}
                </button>
              </li>
            ))}
          </ul>
        )}
      </FormDialog>
    </>
  );
}
