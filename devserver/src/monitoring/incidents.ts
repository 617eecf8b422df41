import type { Incident, IncidentChange } from '@tarnwick/contract/monitoring';

interface IncidentRecord extends Incident {
  /** Order of collection; later incidents come first among the unresolved. */
  seq: number;
  /** Order of resolution; the most recent first among the resolved. */
  resolvedSeq: number | null;
}

const SEED: readonly Incident[] = [
  { id: 'INC-2033', title: 'GPU 노드 드라이버 버전 불일치', status: 'resolved' },
  { id: 'INC-2038', title: '음성 인식 워커 재시작 반복 (OOM)', status: 'acknowledged' },
  { id: 'INC-2041', title: '자막 합성 큐 처리 지연 (p95 12분 초과)', status: 'open' },
  { id: 'INC-2042', title: 'GPU 0 메모리 사용률 90% 초과 경보', status: 'open' },
];

export const INCIDENT_NOT_FOUND = '장애 기록을 찾을 수 없습니다.';
export const ALREADY_ACKNOWLEDGED = '이미 확인되었거나 해결된 장애입니다.';

export type IncidentOutcome = Incident | 'not-found' | 'conflict';

/**
 * The incidents the collector has gathered. Open and acknowledged ones come first, newest first;
 * resolved ones follow as the record of what happened, the latest resolution first.
 */
export class IncidentStore {
  #records: IncidentRecord[] = [];
  #counter = 0;

  constructor() {
    this.reset();
  }

  reset(): void {
    this.#counter = 0;
    this.#records = SEED.map((incident) => ({
      ...incident,
      seq: ++this.#counter,
      resolvedSeq: incident.status === 'resolved' ? this.#counter : null,
    }));
  }

  list(): Incident[] {
    const unresolved = this.#records
      .filter((record) => record.resolvedSeq === null)
      .sort((a, b) => b.seq - a.seq);
    const resolved = this.#records
      .filter((record) => record.resolvedSeq !== null)
      .sort((a, b) => (b.resolvedSeq ?? 0) - (a.resolvedSeq ?? 0));
    return [...unresolved, ...resolved].map(({ id, title, status }) => ({ id, title, status }));
  }

  /**
   * Acknowledging needs an open incident. Resolving is allowed from any state, and resolving a
   * resolved incident again changes nothing, so a second click or a retry is harmless.
   */
  change(id: string, change: IncidentChange): IncidentOutcome {
    const record = this.#records.find((candidate) => candidate.id === id);
    if (!record) return 'not-found';
    if (change.status === 'acknowledged') {
      if (record.status !== 'open') return 'conflict';
      record.status = 'acknowledged';
    } else if (record.status !== 'resolved') {
      record.status = 'resolved';
      record.resolvedSeq = ++this.#counter;
    }
    return { id: record.id, title: record.title, status: record.status };
  }
}
