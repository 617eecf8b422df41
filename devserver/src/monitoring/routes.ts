import type { Monitoring } from '@tarnwick/contract/monitoring';
import { permitted } from '../auth/guard.ts';
import type { ApiRouter } from '../routes/types.ts';

export function registerMonitoring(router: ApiRouter): void {
  router.get('/monitoring', ({ request, services: workspace }): { body: Monitoring } => {
    permitted(workspace, request, 'monitor');
    return { body: workspace.monitoring.latest() };
  });
}
