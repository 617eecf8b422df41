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
