import type { AuditEvent } from '@tarnwick/contract/activity';

export interface AuditEntry {
  action: string;
  /** The acting member's id; "" when nobody is signed in (a failed sign-in). */
  actorId: number | string;
  targetId?: number | string;
  outcome?: 'success' | 'denied' | 'failed';
}

/** Records kept; past it the oldest go. A reader pages through the newest anyway. */
export const AUDIT_KEPT = 10_000;
/** A caller-chosen target id is kept to this many characters. */
export const TARGET_ID_LENGTH = 64;

/** The id as sent, or its first characters and an ellipsis when it is longer than ids are. */
function shortened(id: string): string {
  if (id.length <= TARGET_ID_LENGTH) return id;
  const characters: string[] = [];
  for (const character of id) {
    if (characters.length === TARGET_ID_LENGTH) return `${characters.slice(0, -1).join('')}…`;
    characters.push(character);
  }
  return id;
}

/**
 * The workspace's trail of writes and refused attempts, read newest first. It records who did what
 * to which object, never the content written: no passwords, bodies or documents. Refused requests
 * name whatever id the caller sent, so ids are cut short, and the trail keeps its newest records.
 */
export class AuditTrail {
  // Oldest first, so a record is one push; trimmed in batches so that trimming stays cheap too.
  #events: AuditEvent[] = [];
  #nextId = 1;
  readonly #now: () => number;
  readonly #kept: number;

  constructor(now: () => number, kept = AUDIT_KEPT) {
    this.#now = now;
    this.#kept = kept;
  }

  get size(): number {
    return this.#events.length;
  }

  record(entry: AuditEntry): void {
    const target = entry.targetId === undefined ? '' : String(entry.targetId);
    this.#events.push({
      id: this.#nextId++,
      at: new Date(this.#now()).toISOString(),
      action: entry.action,
      actor_id: String(entry.actorId),
      target_id: shortened(target),
      outcome: entry.outcome ?? 'success',
    });
    if (this.#events.length >= this.#kept + Math.ceil(this.#kept / 4))
      this.#events.splice(0, this.#events.length - this.#kept);
  }

  /** Newest first, `size` records after skipping `offset` of them. */
  page(offset: number, size: number): AuditEvent[] {
    const newest = Math.min(this.#events.length, this.#kept);
    const end = Math.max(0, newest - offset);
    const start = Math.max(0, end - size);
    const base = this.#events.length - newest;
    return this.#events
      .slice(base + start, base + end)
      .reverse()
      .map((event) => ({ ...event }));
  }
}
