import type { WorkspaceNotification } from '@tarnwick/contract/notifications';
import { SEED_TASKS } from '../tasks/seed.ts';

interface Stored extends WorkspaceNotification {
  memberId: number;
}

/** The most a member's list holds; older ones fall off, read or not. */
export const NOTIFICATIONS_KEPT = 50;

/**
 * What happened to a member that they should hear about: a task assigned to them, a mail received,
 * a mention in chat. Each domain posts through notify(); ids are unique across all members, so a
 * client can tell a new notification from one it has already announced.
 */
export class NotificationStore {
  #items: Stored[] = [];
  #nextId = 1;
  readonly #now: () => number;

  constructor(now: () => number) {
    this.#now = now;
  }

  /** Back to the demo's history: each seeded task's assignee has already seen that it was assigned. */
  reset(): void {
    this.#items = [];
    this.#nextId = 1;
    for (const task of SEED_TASKS)
      if (task.assignee_id !== '')
        this.notify(Number(task.assignee_id), `새 업무가 배정되었습니다: ${task.title}`, true);
  }

  notify(memberId: number, title: string, read = false): WorkspaceNotification {
    const item: Stored = {
      id: this.#nextId++,
      memberId,
      title,
      read,
      created_at: new Date(this.#now()).toISOString(),
    };
    this.#items.unshift(item);
    const mine = this.#items.filter((stored) => stored.memberId === memberId);
    if (mine.length > NOTIFICATIONS_KEPT) {
      const dropped = new Set(mine.slice(NOTIFICATIONS_KEPT));
      this.#items = this.#items.filter((stored) => !dropped.has(stored));
    }
    return publicView(item);
  }

  /** The member's own notifications, newest first. */
  listFor(memberId: number): WorkspaceNotification[] {
    return this.#items.filter((item) => item.memberId === memberId).map(publicView);
  }

  /** False when the member has no notification with this id (another member's counts as none). */
  markRead(memberId: number, id: number): boolean {
    const item = this.#items.find((stored) => stored.id === id && stored.memberId === memberId);
    if (!item) return false;
    item.read = true;
    return true;
  }
}

const publicView = ({ id, title, read, created_at }: Stored): WorkspaceNotification => ({
  id,
  title,
  read,
  created_at,
});
