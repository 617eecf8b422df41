import { z } from 'zod';
import type { ItemList } from '@tarnwick/contract/lists';
import type {
  Incident,
  IncidentChange,
  Monitoring,
  Observation,
} from '@tarnwick/contract/monitoring';
import { permitted } from '../auth/guard.ts';
import { HttpError } from '../http/errors.ts';
import type { ApiRouter } from '../routes/types.ts';
import { ALREADY_ACKNOWLEDGED, INCIDENT_NOT_FOUND } from './incidents.ts';

export const BAD_HOURS = '관측 기간(hours)은 1에서 168 사이의 정수여야 합니다.';

const IncidentChangeBody = z.strictObject({
  status: z.enum(['acknowledged', 'resolved']),
}) satisfies z.ZodType<IncidentChange>;

function hoursOf(query: URLSearchParams): number {
  const text = query.get('hours') ?? '24';
  const hours = Number(text);
  if (!/^\d+$/.test(text) || hours < 1 || hours > 168) throw new HttpError(422, BAD_HOURS);
  return hours;
}

export function registerMonitoring(router: ApiRouter): void {
  router.get('/monitoring', ({ request, services: workspace }): { body: Monitoring } => {
    permitted(workspace, request, 'monitor');
    return { body: workspace.monitoring.latest() };
  });

  router.get(
    '/monitoring/history',
    ({ request, query, services: workspace }): { body: ItemList<Observation> } => {
      permitted(workspace, request, 'monitor');
      return { body: { items: workspace.monitoring.history(hoursOf(query)) } };
    },
  );

  router.get('/incidents', ({ request, services: workspace }): { body: ItemList<Incident> } => {
    permitted(workspace, request, 'monitor');
    return { body: { items: workspace.incidents.list() } };
  });

  router.patch('/incidents/:id', async ({ request, params, json, services: workspace }) => {
    const id = params.id ?? '';
    const { member } = permitted(workspace, request, 'monitor', {
      action: 'incident.update',
      targetId: id,
    });
    const body = await json(IncidentChangeBody);
    const action = body.status === 'acknowledged' ? 'incident.acknowledge' : 'incident.resolve';
    const outcome = workspace.incidents.change(id, body);
    if (outcome === 'not-found') throw new HttpError(404, INCIDENT_NOT_FOUND);
    if (outcome === 'conflict') {
      workspace.audit.record({ action, actorId: member.id, targetId: id, outcome: 'failed' });
      throw new HttpError(409, ALREADY_ACKNOWLEDGED);
    }
    workspace.audit.record({ action, actorId: member.id, targetId: id });
    return { body: outcome };
  });
}
