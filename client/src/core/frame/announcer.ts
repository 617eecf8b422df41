import type { WorkspaceNotification } from '@tarnwick/contract/notifications';
import { isDesktop } from '../api/base';
import { sessionStore } from '../api/client';
import { loadSystemNotifications, type SystemNotifications } from './systemNotifications';

export const SYSTEM_NOTIFICATION_TITLE = 'Tarnwick HQ';

type Notifier = Pick<SystemNotifications, 'isPermissionGranted' | 'sendNotification'>;

/**
 * The ids that must not be announced again: every unread one seen, whether or not it could be
 * shown then. Kept per signed-in member outside any component, so that a remount of the bell or
 * a re-read of the list never announces an id twice; another member, or the same one signing in
 * again, starts with an empty set.
 */
export function unannounced(
  items: readonly WorkspaceNotification[],
  announced: Set<number>,
): WorkspaceNotification[] {
  const fresh = items.filter((item) => item.read === false && !announced.has(item.id));
  for (const item of fresh) announced.add(item.id);
  return fresh;
}

export function createAnnouncer(
  desktop: boolean = isDesktop,
  load: () => Promise<Notifier> = loadSystemNotifications,
) {
  let owner: number | null = null;
  let announced = new Set<number>();
  return {
    /** Ends the signed-in session: whoever signs in next hears of every unread one anew. */
    endSession() {
      owner = null;
      announced = new Set();
    },
    /** Announces what is new in this answer; resolves with how many were posted. */
    async announce(memberId: number, items: readonly WorkspaceNotification[]): Promise<number> {
      if (owner !== memberId) {
        owner = memberId;
        announced = new Set();
      }
      const fresh = unannounced(items, announced);
      if (fresh.length === 0 || !desktop) return 0;
      try {
        const service = await load();
        // Permission is only ever asked for in the settings screen, never here.
        if (!(await service.isPermissionGranted())) return 0;
        let posted = 0;
        for (const item of fresh) {
          // One that cannot be shown is not retried: announcing is best effort, the bell still shows it.
          await service.sendNotification(SYSTEM_NOTIFICATION_TITLE, item.title).then(
            () => (posted += 1),
            () => undefined,
          );
        }
        return posted;
      } catch {
        return 0;
      }
    },
  };
}

/** The frame's one announcer, per signed-in session: a sign-out ends what it remembers. */
export const frameAnnouncer = createAnnouncer();
sessionStore.subscribe(() => {
  if (sessionStore.getState().user === null) frameAnnouncer.endSession();
});
