import type { CurrentUser } from '@tarnwick/contract/auth';
import type { FinanceSummary } from '@tarnwick/contract/finance';
import type { Notice, Overview } from '@tarnwick/contract/home';
import type { ItemList } from '@tarnwick/contract/lists';
import type { Monitoring } from '@tarnwick/contract/monitoring';
import type { Task } from '@tarnwick/contract/tasks';
import { hasPermission, pathQuery } from '../../core/api/client';
import { monthToDate } from './figures';
import { useRead } from '../../core/api/read';

export const OVERVIEW_PATH = '/overview';
export const NOTICES_PATH = '/notices';
/** The same cache entries as the task board's and the monitoring screen's. */
export const TASKS_PATH = '/tasks';
export const MONITORING_PATH = '/monitoring';
export const MONITORING_POLL_MS = 30_000;

export function financePath(today: string): string {
  const { start, end } = monthToDate(today);
  return `/finance?start=${start}&end=${end}`;
}

/**
 * The five reads of the home screen, started together. A read the user's permissions forbid is
 * never sent; like a failed or pending one, it leaves its data absent and the screen shows its
 * placeholder. The monitoring read repeats while the screen is shown and the page visible.
 */
export function useHomeReads(user: CurrentUser, today: string) {
  const overview = useRead(pathQuery<Overview>(OVERVIEW_PATH));
  const notices = useRead(pathQuery<ItemList<Notice>>(NOTICES_PATH));
  const tasks = useRead(pathQuery<ItemList<Task>>(TASKS_PATH, hasPermission(user, 'tasks')));
  const monitoring = useRead(
    pathQuery<Monitoring>(MONITORING_PATH, hasPermission(user, 'monitor'), MONITORING_POLL_MS),
  );
  const finance = useRead(
    pathQuery<FinanceSummary>(financePath(today), hasPermission(user, 'finance:read')),
  );
  return {
    overview: overview.data,
    notices: notices.data,
    tasks: tasks.data,
    monitoring: monitoring.data,
    finance: finance.data,
  };
}
