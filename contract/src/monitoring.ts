/** The monitored service's last health observation. */
export interface ServiceStatus {
  /** "healthy" when the service answers. */
  state: string;
  observed_at?: string | null;
  latency_ms: number | null;
}

export interface GpuRecord {
  index: number;
  utilization: number;
  temperature: number;
  memory_used: number;
  memory_total: number;
}

export interface PipelineRow {
  stage: string;
  status: string;
  count: number;
}

/** GET /monitoring. */
export interface Monitoring {
  status: ServiceStatus;
  last_confirmed_at: string | null;
  metrics: {
    cpu_percent: number | null;
    ram_percent: number | null;
    disk_percent: number | null;
    gpu: GpuRecord[];
  };
  jobs: { items: PipelineRow[] };
}

/** The way an incident moves: "open" → "acknowledged" → "resolved". */
export const INCIDENT_STATUSES = ['open', 'acknowledged', 'resolved'] as const;
export type IncidentStatus = (typeof INCIDENT_STATUSES)[number];

/**
 * An item of GET /incidents. `status` is typed as text: the collector may report states this
 * client does not know, and the screen shows them as they stand.
 */
export interface Incident {
  id: string;
  title: string;
  status: string;
}

/** PATCH /incidents/{id}. */
export interface IncidentChange {
  status: Exclude<IncidentStatus, 'open'>;
}

/** An item of GET /monitoring/history?hours=…, oldest first. */
export interface Observation {
  at: string;
  state: string;
  latency_ms: number | null;
}
