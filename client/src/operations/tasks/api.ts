import type { ItemList } from '@tarnwick/contract/lists';
import type { Task, TaskBody } from '@tarnwick/contract/tasks';
import type { TeamMember } from '@tarnwick/contract/team';
import { pathQuery } from '../../core/api/client';
import { useWrite } from '../../core/api/write';
import { useRead } from '../../core/api/read';
import { TEAM_PATH } from '../../core/api/paths';

export const TASKS_PATH = '/tasks';
/** The member list of the team screen: one cache entry for both. */

export function useTasks() {
  return useRead(pathQuery<ItemList<Task>>(TASKS_PATH));
}

export function useTeam(enabled: boolean) {
  return useRead(pathQuery<ItemList<TeamMember>>(TEAM_PATH, enabled));
}

export function useCreateTask() {
  return useWrite<TaskBody>({
    method: 'POST',
    path: () => TASKS_PATH,
    body: (body) => body,
    invalidates: [TASKS_PATH],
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
