import type { ItemList } from '@tarnwick/contract/lists';
import type {
  Incident,
  IncidentChange,
  Monitoring,
  Observation,
} from '@tarnwick/contract/monitoring';
import { pathQuery } from '../../core/api/client';
import { useWrite } from '../../core/api/write';
import { useRead } from '../../core/api/read';

/** The same cache entry as the home screen's service summary. */
export const MONITORING_PATH = '/monitoring';
export const INCIDENTS_PATH = '/incidents';
export const HISTORY_PATH = '/monitoring/history?hours=24';
export const MONITORING_POLL_MS = 30_000;
export const INCIDENTS_POLL_MS = 15_000;

// The polls live as long as the screen's queries are observed: leaving the screen ends them.
export function useMonitoring() {
  return useRead(pathQuery<Monitoring>(MONITORING_PATH, true, MONITORING_POLL_MS));
}

export function useIncidents() {
  return useRead(pathQuery<ItemList<Incident>>(INCIDENTS_PATH, true, INCIDENTS_POLL_MS));
}

/** Read once per visit (a returning network does not read it again either). */
export function useHistory() {
  return useRead({
    ...pathQuery<ItemList<Observation>>(HISTORY_PATH),
    refetchOnReconnect: false,
  });
}

/** On success only the incident list is read again. */
export function useChangeIncident() {
  return useWrite<{ id: string; body: IncidentChange }>({
    method: 'PATCH',
    path: ({ id }) => `${INCIDENTS_PATH}/${encodeURIComponent(id)}`,
    body: ({ body }) => body,
    invalidates: [INCIDENTS_PATH],
  });
}
