// The monitoring screen's figures as plain functions: the server's numbers are shown as sent, with
// their units, and every missing value has its fixed placeholder.
import type { GpuRecord, Monitoring, Observation } from '@tarnwick/contract/monitoring';

export const NO_DATA = '데이터 없음';
export const HISTORY_ROWS = 20;
const GIB = 1024 ** 3;

/** A server figure with its unit, unrounded; absent or null is "데이터 없음" (0 is a figure). */
export function withUnit(value: number | null | undefined, unit: string): string {
  return value === null || value === undefined ? NO_DATA : `${String(value)}${unit}`;
}

/** Bytes as GiB with one decimal: 8,589,934,592 → "8.0". */
export function gib(bytes: number): string {
  return (bytes / GIB).toFixed(1);
}

export function gpuLoad(gpu: GpuRecord): string {
  return `${String(gpu.utilization)}% · ${String(gpu.temperature)}°C`;
}

export function gpuMemory(gpu: GpuRecord): string {
  return `${gib(gpu.memory_used)} / ${gib(gpu.memory_total)} GB`;
}

/** The time of the last observation, or of the last confirmed one when the status has none. */
export function lastObserved(record: Monitoring | undefined): string | null | undefined {
  return record?.status?.observed_at || record?.last_confirmed_at;
}

/** The list arrives oldest first; the table shows its last rows, newest first. */
export function latestObservations(
  items: readonly Observation[],
  count = HISTORY_ROWS,
): Observation[] {
  return items.slice(-count).reverse();
}

/** "—" only for a missing latency: 0 ms is a measurement. */
export function latencyCell(value: number | null | undefined): string {
  return value === null || value === undefined ? '—' : String(value);
}

/** The one button of an incident row: an open incident is acknowledged, any other resolved. */
export function incidentAction(status: string): {
  label: string;
  next: 'acknowledged' | 'resolved';
} {
  return status === 'open'
    ? { label: '확인', next: 'acknowledged' }
    : { label: '해결', next: 'resolved' };
}
