import { Activity, RefreshCw } from 'lucide-react';
import type { Incident, Monitoring, Observation } from '@tarnwick/contract/monitoring';
import { Badge, PageHeading, Panel } from '../../core/ui/blocks';
import { DataTable, type Column } from '../../core/ui/DataTable';
import { formatSeoulDateTime } from '../../core/ui/format';
import { KpiCard } from '../../core/ui/KpiCard';
import { EmptyState, ErrorNotice } from '../../core/ui/notices';
import { useOutcomes } from '../../core/ui/outcomes';
import { useChangeIncident, useHistory, useIncidents, useMonitoring } from './api';
import {
  gpuLoad,
  gpuMemory,
  incidentAction,
  lastObserved,
  latencyCell,
  latestObservations,
  withUnit,
} from './figures';
import './monitoring.css';

/** A list the server gave; anything else counts as absent. */
const listOf = <Item,>(list: Item[] | undefined): Item[] => (Array.isArray(list) ? list : []);

const pulse = <Activity size={18} aria-hidden="true" />;

function StatusStrip({ record }: { record: Monitoring | undefined }) {
  const healthy = record?.status?.state === 'healthy';
  return (
    <div className="status-strip">
      {healthy ? (
        <Badge tone="green">Quenda API 정상</Badge>
      ) : (
        <Badge tone="amber">연결 안 됨 / 연동 대기</Badge>
      )}
      <span>마지막 관측: {formatSeoulDateTime(lastObserved(record))}</span>
    </div>
  );
}

function Cards({ record }: { record: Monitoring | undefined }) {
  const metrics = record?.metrics;
  return (
    <div className="kpi-grid">
      <KpiCard
        title="API 응답 지연"
        value={withUnit(record?.status?.latency_ms, ' ms')}
        note="GET /healthz"
        icon={pulse}
      />
      <KpiCard
        title="CPU"
        value={withUnit(metrics?.cpu_percent, '%')}
        note="에이전트 호스트 계측"
        icon={pulse}
      />
      <KpiCard
        title="메모리"
        value={withUnit(metrics?.ram_percent, '%')}
        note="에이전트 호스트 계측"
        icon={pulse}
      />
      <KpiCard
        title="디스크 사용"
        value={withUnit(metrics?.disk_percent, '%')}
        note="읽기 전용 관측"
        icon={pulse}
      />
    </div>
  );
}

function GpuPanel({ record }: { record: Monitoring | undefined }) {
  const gpus = listOf(record?.metrics?.gpu);
  return (
    <Panel title="GPU 상태">
      {gpus.length === 0 ? (
        <EmptyState text="GPU 계측 없음 · NVML 플러그인과 권한을 확인하세요." />
      ) : (
        <ul className="monitor-list">
          {gpus.map((gpu) => (
            <li key={gpu.index} className="list-row">
              <strong>GPU {gpu.index}</strong>
              <span>{gpuLoad(gpu)}</span>
              <span className="monitor-figure">{gpuMemory(gpu)}</span>
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}

function PipelinePanel({ record }: { record: Monitoring | undefined }) {
  const rows = listOf(record?.jobs?.items);
  return (
    <Panel title="작업 파이프라인">
      {rows.length === 0 ? (
        <EmptyState text="큐·성공률·작업 소요 시간 계측 대기" />
      ) : (
        <ul className="monitor-list">
          {rows.map((row, index) => (
            <li key={`${row.stage}-${index}`} className="list-row">
              <strong>{row.stage}</strong>
              <Badge>{row.status}</Badge>
              <span className="monitor-figure">{row.count}건</span>
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}

function IncidentPanel({ incidents, failure }: { incidents: Incident[]; failure: Error | null }) {
  const change = useChangeIncident();
  // Per incident: a change of one never disables another's button.
  const changes = useOutcomes<string>();
  return (
    <Panel title="Incident">
      {failure ? (
        // A failed read is not "no incidents": it says it failed, and the next poll tries again.
        <ErrorNotice error={failure} />
      ) : incidents.length === 0 ? (
        <EmptyState text="수집된 장애 기록이 없습니다." />
      ) : (
        <ul className="monitor-list">
          {incidents.map((incident) => {
            const action = incidentAction(incident.status);
            return (
              <li key={incident.id} className="list-row">
                <strong>{incident.title}</strong>
                <Badge>{incident.status}</Badge>
                <button
                  type="button"
                  disabled={changes.of(incident.id).pending}
                  aria-label={`${incident.title} ${action.label}`}
                  // A failed change is not reported: the next poll shows the server's state.
                  onClick={() =>
                    void changes.run(
                      incident.id,
                      { label: `${incident.title} ${action.label}` },
                      () => change.mutateAsync({ id: incident.id, body: { status: action.next } }),
                    )
                  }
                >
                  {action.label}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </Panel>
  );
}

const HISTORY_COLUMNS: readonly Column<Observation>[] = [
  { header: '관측 시각', cell: (row) => formatSeoulDateTime(row.at) },
  { header: '상태', cell: (row) => row.state },
  { header: '응답 지연', className: 'numeric', cell: (row) => latencyCell(row.latency_ms) },
];

function HistoryPanel({ observations }: { observations: Observation[] }) {
  return (
    <Panel title="최근 24시간 관측 이력">
      {observations.length === 0 ? (
        <EmptyState text="백그라운드 수집기가 실행되면 실제 관측 이력이 쌓입니다." />
      ) : (
        <DataTable
          label="최근 24시간 관측 이력"
          columns={HISTORY_COLUMNS}
          rows={latestObservations(observations)}
          // Two observations may carry the same time.
          rowKey={(row, index) => `${row.at}-${index}`}
        />
      )}
    </Panel>
  );
}

export function MonitoringScreen() {
  const monitoring = useMonitoring();
  const incidents = useIncidents();
  const history = useHistory();
  // While the last read has failed, every figure it feeds shows its placeholder, not older data.
  const record = monitoring.isError ? undefined : monitoring.data;
  // A failed incident read says so in its panel; a failed history read shows its empty text.
  const incidentItems = incidents.isError ? [] : listOf(incidents.data?.items);
  const observations = history.isError ? [] : listOf(history.data?.items);
  const refetch = () => void monitoring.refetch();
  return (
    <div className="monitoring">
      <PageHeading
        title="운영 모니터링"
        description="서비스의 상태와 계측 출처를 확인합니다. 30초마다 갱신됩니다."
        action={
          <button type="button" onClick={refetch}>
            <RefreshCw size={16} aria-hidden="true" />
            새로고침
          </button>
        }
      />
      {monitoring.isError && <ErrorNotice error={monitoring.error} retry={refetch} />}
      <StatusStrip record={record} />
      <Cards record={record} />
      <div className="two-column">
        <GpuPanel record={record} />
        <PipelinePanel record={record} />
      </div>
      <IncidentPanel incidents={incidentItems} failure={incidents.error} />
      <HistoryPanel observations={observations} />
    </div>
  );
}
