import { z } from 'zod';
import type { ItemList } from '@tarnwick/contract/lists';
import {
  TASK_PRIORITIES,
  TASK_STATUSES,
  TASK_TEXT_LIMITS,
  type Task,
  type TaskBody as TaskBodyType,
} from '@tarnwick/contract/tasks';
import { permitted } from '../auth/guard.ts';
import { HttpError } from '../http/errors.ts';
import { taskAssigned } from '../notifications/events.ts';
import type { ApiRouter } from '../routes/types.ts';
import type { Workspace } from '../workspace.ts';

export const TASK_NOT_FOUND = '업무를 찾을 수 없습니다.';

const DATE = /^\d{4}-\d{2}-\d{2}$/;
const isCalendarDate = (text: string) =>
  DATE.test(text) && new Date(`${text}T00:00:00Z`).toISOString().startsWith(text);

const TaskBody = z.object({
  title: z.string().trim().min(1).max(TASK_TEXT_LIMITS.title),
  status: z.string().max(40),
  priority: z.string().max(40),
  due: z
    .string()
    .refine((due) => due === '' || isCalendarDate(due), '마감일이 올바른 날짜가 아닙니다.'),
  assignee_id: z.string().max(40),
  incident_id: z.string().max(TASK_TEXT_LIMITS.incident_id),
}) satisfies z.ZodType<TaskBodyType>;

export const UNKNOWN_STATUS = `상태는 ${TASK_STATUSES.join(', ')} 중 하나여야 합니다.`;
export const UNKNOWN_PRIORITY = `우선순위는 ${TASK_PRIORITIES.join(', ')} 중 하나여야 합니다.`;
export const ASSIGNEE_INACTIVE = '담당자는 활성 상태인 구성원이어야 합니다.';

/**
 * Values outside the board's vocabulary, or an assignee who is not an active member, are refused
 * for new writes; a value the task already holds is kept as it is, so a client that saves a task
 * unchanged never loses what another client stored.
 */
function checkValues(workspace: Workspace, body: TaskBodyType, stored: Task | undefined): void {
  const kept = (field: 'status' | 'priority' | 'assignee_id') => stored?.[field] === body[field];
  if (!(TASK_STATUSES as readonly string[]).includes(body.status) && !kept('status'))
    throw new HttpError(422, UNKNOWN_STATUS);
  if (!(TASK_PRIORITIES as readonly string[]).includes(body.priority) && !kept('priority'))
    throw new HttpError(422, UNKNOWN_PRIORITY);
  if (body.assignee_id !== '' && !kept('assignee_id')) {
    const member = workspace.members.get(Number(body.assignee_id));
    if (!member || member.status !== 'active' || String(member.id) !== body.assignee_id)
      throw new HttpError(422, ASSIGNEE_INACTIVE);
  }
}

export function registerTasks(router: ApiRouter): void {
  router.get('/tasks', ({ request, services: workspace }): { body: ItemList<Task> } => {
    permitted(workspace, request, 'tasks');
    return { body: { items: workspace.tasks.list() } };
  });

  router.post('/tasks', async ({ request, json, services: workspace }) => {
    const { member } = permitted(workspace, request, 'tasks', { action: 'task.create' });
    const body = await json(TaskBody);
    checkValues(workspace, body, undefined);
    const task = workspace.tasks.create(body);
    workspace.audit.record({ action: 'task.create', actorId: member.id, targetId: task.id });
    taskAssigned(workspace, member.id, task, '');
    return { status: 201, body: task };
  });

  router.patch('/tasks/:id', async ({ request, params, json, services: workspace }) => {
    const id = Number(params.id);
    const { member } = permitted(workspace, request, 'tasks', {
      action: 'task.update',
      targetId: params.id,
    });
    const stored = Number.isInteger(id) ? workspace.tasks.get(id) : undefined;
    if (!stored) throw new HttpError(404, TASK_NOT_FOUND);
    const body = await json(TaskBody);
    checkValues(workspace, body, stored);
    const task = workspace.tasks.update(id, body);
    workspace.audit.record({ action: 'task.update', actorId: member.id, targetId: id });
    if (task) taskAssigned(workspace, member.id, task, stored.assignee_id);
    return { body: task };
  });
}
