export type TaskStatus = 'todo' | 'doing' | 'done';
export type TaskPriority = 'low' | 'normal' | 'high';

export const TASK_STATUSES: readonly TaskStatus[] = ['todo', 'doing', 'done'];
export const TASK_PRIORITIES: readonly TaskPriority[] = ['low', 'normal', 'high'];

/** The longest texts a task takes, in characters; the form stops at the same lengths. */
export const TASK_TEXT_LIMITS = { title: 200, incident_id: 100 } as const;

/**
 * An item of GET /tasks. `status` and `priority` are typed as text: records written by older
 * clients or imported elsewhere may hold other values, and both sides must carry them unharmed.
 */
export interface Task {
  id: number;
  title: string;
  status: string;
  priority: string;
  /** YYYY-MM-DD, or "" without a due date. */
  due: string;
  /** A member's `id` as text, or "" for nobody. */
  assignee_id: string;
  /** Free text naming an incident, or "". */
  incident_id: string;
}

/** POST /tasks and PATCH /tasks/{id}: always all six fields, each as text. */
export type TaskBody = Omit<Task, 'id'>;
