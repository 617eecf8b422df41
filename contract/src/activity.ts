/** An item of GET /activity?offset=…: one write, or one refused attempt, newest first. */
export interface AuditEvent {
  id: number;
  at: string;
  /** What was done, e.g. "task.update". */
  action: string;
  actor_id: string;
  /** The object acted on, or "" when there is none. */
  target_id: string;
  /** "denied" marks a refused attempt. */
  outcome: string;
}
