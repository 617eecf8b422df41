import type { Monitoring, Observation } from '@tarnwick/contract/monitoring';

const STEP_MS = 30_000;
/** The history keeps one observation per half hour rather than every 30 s sample. */
const HISTORY_STEP_MS = 30 * 60_000;
const HOUR_MS = 3600_000;

/**
 * Stands in for the agent that observes Quenda every 30 s: each answer is the latest observation of
 * the workspace clock, so the figures move as time passes, the same way for every reader.
 */
export class MonitoringCollector {
  readonly #now: () => number;

  constructor(now: () => number) {
    this.#now = now;
  }

  latest(): Monitoring {
    const step = Math.floor(this.#now() / STEP_MS);
    const observedAt = new Date(step * STEP_MS).toISOString();
    const wave = (period: number, spread: number) => (step % period) * spread;
    return {
      status: { state: 'healthy', observed_at: observedAt, latency_ms: 118 + wave(7, 9) },
      last_confirmed_at: observedAt,
      metrics: {
        cpu_percent: 31 + wave(5, 4),
        ram_percent: 58 + wave(3, 2),
        disk_percent: 64,
        gpu: [
          {
            index: 0,
            utilization: 47 + wave(6, 5),
            temperature: 61 + wave(4, 1),
            memory_used: 14 * 1024 ** 3,
            memory_total: 24 * 1024 ** 3,
          },
        ],
      },
      jobs: {
        items: [
          { stage: '음성 인식', status: 'running', count: 3 + (step % 4) },
          { stage: '번역', status: 'queued', count: 5 },
          { stage: '자막 합성', status: 'running', count: 2 },
        ],
      },
    };
  }

  /**
   * The half-hourly observations of the last `hours` hours, oldest first. Most answer; now and then
   * the service is slow or does not answer at all (no latency then), as a real day looks.
   */
  history(hours: number): Observation[] {
    const now = this.#now();
    const last = Math.floor(now / HISTORY_STEP_MS);
    const first = Math.ceil((now - hours * HOUR_MS) / HISTORY_STEP_MS);
    const observations: Observation[] = [];
    for (let slot = first; slot <= last; slot += 1) {
      const at = new Date(slot * HISTORY_STEP_MS).toISOString();
      if (slot % 31 === 7) observations.push({ at, state: 'unreachable', latency_ms: null });
      else if (slot % 13 === 4)
        observations.push({ at, state: 'degraded', latency_ms: 870 + (slot % 5) * 41 });
      else observations.push({ at, state: 'healthy', latency_ms: 112 + (slot % 9) * 7 });
    }
    return observations;
  }
}
