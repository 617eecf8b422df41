import type { AuditEvent } from '@tarnwick/contract/activity';

export interface AuditEntry {
  action: string;
  /** The acting member's id; "" when nobody is signed in (a failed sign-in). */
  actorId: number | string;
  targetId?: number | string;
  outcome?: 'success' | 'denied' | 'failed';
}

/**
 * The workspace's trail of writes and refused attempts, newest first. It records who did what to
 * which object, never the content written: no passwords, bodies or documents.
 */
export class AuditTrail {
  #events: AuditEvent[] = [];
  #nextId = 1;
  readonly #now: () => number;

  constructor(now: () => number) {
    this.#now = now;
  }

  record(entry: AuditEntry): void {
    this.#events.unshift({
      id: this.#nextId++,
      at: new Date(this.#now()).toISOString(),
      action: entry.action,
      actor_id: String(entry.actorId),
      target_id: entry.targetId === undefined ? '' : String(entry.targetId),
      outcome: entry.outcome ?? 'success',
    });
  }

  page(offset: number, size: number): AuditEvent[] {
    return this.#events.slice(offset, offset + size).map((event) => ({ ...event }));
  }
}
