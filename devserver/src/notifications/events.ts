import type { Task } from '@tarnwick/contract/tasks';
import type { Workspace } from '../workspace.ts';

/**
 * A task that now has an assignee it did not have before tells that member, unless they assigned
 * it to themselves. Saving a task unchanged tells nobody again.
 */
export function taskAssigned(
  workspace: Workspace,
  actorId: number,
  task: Task,
  previousAssignee: string,
): void {
  if (task.assignee_id === '' || task.assignee_id === previousAssignee) return;
  const assignee = workspace.members.get(Number(task.assignee_id));
  if (!assignee || assignee.id === actorId) return;
  workspace.notifications.notify(assignee.id, `새 업무가 배정되었습니다: ${task.title}`);
}

/** The demo's history: each seeded task's assignee has already seen that it was assigned. */
export function seedNotifications(workspace: Workspace): void {
  for (const task of workspace.tasks.list()) {
    const assignee = Number(task.assignee_id);
    if (workspace.members.has(assignee))
      workspace.notifications.notify(assignee, `새 업무가 배정되었습니다: ${task.title}`, true);
  }
}
