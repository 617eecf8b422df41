import type { Observation } from '@tarnwick/contract/monitoring';
import { describe, expect, it } from 'vitest';
import {
  gib,
  gpuMemory,
  incidentAction,
  lastObserved,
  latencyCell,
  latestObservations,
  withUnit,
} from './figures';

describe('figures', () => {
  it.each([
    [8_589_934_592, '8.0'],
    [15_032_385_536, '14.0'],
    [25_769_803_776, '24.0'],
    [1_610_612_736, '1.5'],
    // 1.25 GiB and 1.75 GiB are exact in binary: one decimal rounds them half up.
    [1_342_177_280, '1.3'],
    [1_879_048_192, '1.8'],
    [1_073_741_823, '1.0'],
    [107_374_182, '0.1'],
    [0, '0.0'],
  ])('%i bytes are %s GiB', (bytes, shown) => {
    expect(gib(bytes)).toBe(shown);
  });

  it('writes a GPU memory line in GB with one decimal on both sides', () => {
    expect(
      gpuMemory({
        index: 0,
        utilization: 47,
        temperature: 61,
        memory_used: 15_032_385_536,
        memory_total: 25_769_803_776,
      }),
    ).toBe('14.0 / 24.0 GB');
  });

  it.each([
    [118, ' ms', '118 ms'],
    [0, ' ms', '0 ms'],
    [37.456, '%', '37.456%'],
    [0.1 + 0.2, '%', '0.30000000000000004%'],
    [null, '%', '데이터 없음'],
    [undefined, '%', '데이터 없음'],
  ])('shows %s with "%s" as %s', (value, unit, shown) => {
    expect(withUnit(value, unit)).toBe(shown);
  });

  it.each([
    [
      { status: { state: 'healthy', observed_at: 'A', latency_ms: 1 }, last_confirmed_at: 'B' },
      'A',
    ],
    [{ status: { state: 'down', latency_ms: null }, last_confirmed_at: 'B' }, 'B'],
    [
      { status: { state: 'down', observed_at: null, latency_ms: null }, last_confirmed_at: 'B' },
      'B',
    ],
    [{ last_confirmed_at: null }, null],
    [undefined, undefined],
  ])('takes the last observation from %o', (record, expected) => {
    expect(lastObserved(record as Parameters<typeof lastObserved>[0])).toBe(expected);
  });

  it('shows the last 20 of a longer history, newest first', () => {
    const items: Observation[] = Array.from({ length: 50 }, (_, index) => ({
      at: `T${index + 1}`,
      state: 'healthy',
      latency_ms: index,
    }));
    const rows = latestObservations(items);
    expect(rows.map((row) => row.at)).toEqual(
      Array.from({ length: 20 }, (_, index) => `T${50 - index}`),
    );
    expect(items[0]?.at).toBe('T1');
    expect(latestObservations(items.slice(0, 3)).map((row) => row.at)).toEqual(['T3', 'T2', 'T1']);
  });

  it.each([
    [0, '0'],
    [412, '412'],
    [null, '—'],
    [undefined, '—'],
  ])('a latency of %s is shown as %s', (value, shown) => {
    expect(latencyCell(value)).toBe(shown);
  });

  it.each([
    ['open', '확인', 'acknowledged'],
    ['acknowledged', '해결', 'resolved'],
    ['resolved', '해결', 'resolved'],
    ['investigating', '해결', 'resolved'],
  ])('an incident in %s offers %s, sending %s', (status, label, next) => {
    expect(incidentAction(status)).toEqual({ label, next });
  });
});
