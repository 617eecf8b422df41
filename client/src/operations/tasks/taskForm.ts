// TaskDialog's form: the schema the values pass, the defaults for a task, the choices it offers and
// the exact body it sends. Plain functions, so each rule is tested without drawing the dialog.
import * as z from 'zod/mini';
import type { CurrentUser } from '@tarnwick/contract/auth';
import {
  TASK_PRIORITIES,
  TASK_STATUSES,
  type Task,
  type TaskBody,
  type TaskPriority,
  type TaskStatus,
} from '@tarnwick/contract/tasks';
import type { TeamMember } from '@tarnwick/contract/team';

export const STATUS_LABELS: Record<TaskStatus, string> = {
  todo: '할 일',
  doing: '진행 중',
  done: '완료',
};

export const PRIORITY_LABELS: Record<TaskPriority, string> = {
  low: '낮음',
  normal: '보통',
  high: '높음',
};

// The server's own limits, so that the page refuses an over-long value before sending it.
export const TITLE_LIMIT = 200;
export const INCIDENT_ID_LIMIT = 100;

export const taskFormSchema = z.object({
  title: z.string().check(z.refine((title) => title.trim() !== '', '제목을 입력하세요.')),
  status: z.enum(TASK_STATUSES),
  // Text rather than the three values: a stored value outside them is kept as it is (see below).
  priority: z.string(),
  due: z.string(),
  assignee_id: z.string(),
  incident_id: z.string(),
});

export type TaskFormValues = z.infer<typeof taskFormSchema>;

export interface Choice {
  value: string;
  label: string;
}

const isStatus = (value: string): value is TaskStatus =>
  (TASK_STATUSES as readonly string[]).includes(value);

/** The dialog's starting values: the task's own, with fixed fallbacks for empty ones. */
export function taskFormDefaults(task: Partial<Task> | null): TaskFormValues {
  return {
    title: task?.title ?? '',
    status: task?.status && isStatus(task.status) ? task.status : 'todo',
    priority: task?.priority || 'normal',
    due: task?.due ?? '',
    assignee_id: task?.assignee_id ?? '',
    incident_id: task?.incident_id ?? '',
  };
}

/**
 * Who may take a task: the team list when it is there; otherwise (no "team:read", still loading,
 * or failed) only the signed-in user. Either way only active members, in list order.
 */
export function eligibleMembers(
  team: readonly TeamMember[] | undefined,
  user: CurrentUser,
): Choice[] {
  const members = team ?? [
    { id: String(user.id), name: user.name, team: user.team, status: user.status },
  ];
  return members
    .filter((member) => member.status === 'active')
    .map((member) => ({ value: String(member.id), label: `${member.name} · ${member.team}` }));
}

/**
 * The choices of a field, plus the stored value when none of them holds it (a priority another
 * client wrote, an assignee who left or whom this user cannot list). That extra choice stands
 * selected, so saving the task unchanged sends the stored value back instead of replacing it with
 * the first choice; the user can still pick another.
 */
export function withStoredValue(
  choices: readonly Choice[],
  stored: string,
  label: string,
): Choice[] {
  if (stored === '' || choices.some((choice) => choice.value === stored)) return [...choices];
  return [...choices, { value: stored, label }];
}

export function priorityChoices(stored: string): Choice[] {
  const offered = TASK_PRIORITIES.map((value) => ({ value, label: PRIORITY_LABELS[value] }));
  return withStoredValue(offered, stored, `${stored} (저장된 값)`);
}

export function assigneeChoices(
  eligible: readonly Choice[],
  stored: string,
  team: readonly TeamMember[] | undefined,
): Choice[] {
  const known = team?.find((member) => String(member.id) === stored);
  const label = known
    ? `${known.name} · ${known.team} (${known.status})`
    : `저장된 담당자 (${stored})`;
  return withStoredValue([{ value: '', label: '미지정' }, ...eligible], stored, label);
}

/** Exactly the six fields, each as text; nothing else the form may hold goes to the server. */
export function toTaskBody(values: TaskFormValues): TaskBody {
  return {
    title: values.title,
    status: values.status,
    priority: values.priority,
    due: values.due,
    assignee_id: values.assignee_id,
    incident_id: values.incident_id,
  };
}
