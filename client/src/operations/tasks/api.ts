import type { ItemList } from '@tarnwick/contract/lists';
import type { Task, TaskBody } from '@tarnwick/contract/tasks';
import type { TeamMember } from '@tarnwick/contract/team';
import { pathQuery } from '../../core/api/client';
import { useWrite } from '../../core/api/write';
import { useFormRead, useRead } from '../../core/api/read';
import { TEAM_PATH } from '../../core/api/paths';

export const TASKS_PATH = '/tasks';

export function useTasks() {
  return useRead(pathQuery<ItemList<Task>>(TASKS_PATH));
}

/** The assignee choices of the dialog: a form's read, kept through a failed re-read. */
export function useTeam(enabled: boolean) {
  return useFormRead(pathQuery<ItemList<TeamMember>>(TEAM_PATH, enabled));
}

/** `key` is the opening's request key: a retry after a lost answer is the same create. */
export function useCreateTask() {
  return useWrite<{ body: TaskBody; key: string }>({
    method: 'POST',
    path: () => TASKS_PATH,
    body: ({ body }) => body,
    invalidates: [TASKS_PATH],
    requestKey: ({ key }) => key,
  });
}

export function useUpdateTask() {
  return useWrite<{ id: number; body: TaskBody }>({
    method: 'PATCH',
    path: ({ id }) => `${TASKS_PATH}/${encodeURIComponent(String(id))}`,
    body: ({ body }) => body,
    invalidates: [TASKS_PATH],
  });
}
