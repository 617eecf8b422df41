import { Activity, ArrowDownToLine, ArrowUpRight, Plus, Wallet } from 'lucide-react';
import { useState } from 'react';
import type {
  CostLine,
  FinanceBasis,
  FinanceRecord,
  PaymentLine,
} from '@tarnwick/contract/finance';
import { useTheme } from '../../core/frame/theme';
import { Badge, PageHeading, Panel } from '../../core/ui/blocks';
import { DataTable, type Column } from '../../core/ui/DataTable';
import { formatSeoulDateTime, formatWon, todaySeoul } from '../../core/ui/format';
import { KpiCard } from '../../core/ui/KpiCard';
import { useDialogWrites } from '../../core/ui/dialogWrites';
import { useOutcomes } from '../../core/ui/outcomes';
import { DoneNotice, EmptyState, ErrorNotice, errorText } from '../../core/ui/notices';
import { Segmented } from '../../core/ui/Segmented';
import { exportFinanceCsv, useCloseMonth, useComparison, useFinance, useRegisterCost } from './api';
import { CostDialog } from './CostDialog';
import { toCostBody, type CostFormValues } from './costForm';
import { comparisonPeriod, costInWon, costsFor, monthToDate } from './figures';
import { FlowChartSlot } from './FlowChartSlot';
import './finance.css';

const BASES = [
  { value: 'pnl', label: '손익 P&L' },
  { value: 'cash', label: '현금 흐름' },
] as const;

const NO_FLOW: Record<FinanceBasis, string> = {
  cash: 'PG 실입금 원장 연동 전에는 현금 유입을 확정할 수 없습니다.',
  pnl: 'Quenda 원장 연동 대기 · 가상 매출을 표시하지 않습니다.',
};

const NO_LINES = '해당 기간에 조회 가능한 거래가 없습니다.';

type DetailRow = { kind: 'cost'; cost: CostLine } | { kind: 'payment'; payment: PaymentLine };

const DETAIL_COLUMNS: readonly Column<DetailRow>[] = [
  {
    header: '내역',
    cell: (row) =>
      row.kind === 'cost' ? (
        <div className="stacked-cell">
          <span>{row.cost.description}</span>
          <small>
            {row.cost.evidence || '증빙 미등록'} · {row.cost.currency} / {row.cost.fx_source}
          </small>
        </div>
      ) : (
        row.payment.order_id
      ),
  },
  {
    header: '분류',
    cell: (row) => (row.kind === 'cost' ? row.cost.category : `Quenda 결제 · ${row.payment.state}`),
  },
  {
    header: '기준일',
    cell: (row) =>
      formatSeoulDateTime(row.kind === 'cost' ? row.cost.incurred_at : row.payment.paid_at),
  },
  {
    header: '금액',
    className: 'numeric',
    cell: (row) => formatWon(row.kind === 'cost' ? costInWon(row.cost) : row.payment.amount_krw),
  },
];

/** A list the record holds, or none when the record (or the list) is not there. */
function listOf<Item>(list: Item[] | undefined): Item[] {
  return Array.isArray(list) ? list : [];
}

/**
 * The diagram's nodes as buttons, for the keyboard and screen readers: a canvas offers neither. Out
 * of sight until one of them has the focus.
 */
function NodeKeys({
  names,
  selected,
  onSelect,
}: {
  names: string[];
  selected: string;
  onSelect: (name: string) => void;
}) {
  return (
    <div className="node-keys" role="group" aria-label="근거 내역을 볼 노드">
      {names.map((name) => (
        <button
          key={name}
          type="button"
          aria-pressed={name === selected}
          onClick={() => onSelect(name)}
        >
          {name}
        </button>
      ))}
    </div>
  );
}

export function FinanceScreen() {
  const [period, setPeriod] = useState(() => monthToDate(todaySeoul()));
  const [basis, setBasis] = useState<FinanceBasis>('pnl');
  // One message for the export, the month close and the cost registration; it stays until the
  // screen is left and stands in front of the read's own failure.
  const [error, setError] = useState('');
  const costDialog = useDialogWrites<'cost', CostFormValues>({
    label: '비용 등록',
    reportFailure: setError,
    doneText: '비용을 등록했습니다.',
  });
  // Set only by a click on a node, and kept through changes of period and basis.
  const [selectedNode, setSelectedNode] = useState('');
  const [comparing, setComparing] = useState(false);
  const { dark } = useTheme();

  const finance = useFinance(period, basis);
  const comparison = comparisonPeriod(period.start);
  const previous = useComparison(comparison, comparing);
  const registerCost = useRegisterCost();
  const closeMonth = useCloseMonth();

  // Typed as the contract says, read as if any part may be missing: the server is outside the page.
  const record: Partial<FinanceRecord> | undefined = finance.data;
  const ledger = record?.ledger;
  const costs = listOf(record?.costs);
  const payments = listOf(ledger?.transactions);
  const links = listOf(record?.links);
  const rows: DetailRow[] = [
    ...costsFor(costs, selectedNode).map((cost) => ({ kind: 'cost' as const, cost })),
    ...payments.map((payment) => ({ kind: 'payment' as const, payment })),
  ];

  // Each action has its own pending state and outlives the screen (its failure then reaches the
  // frame); while the screen is shown a failure goes to the one message line.
  const actions = useOutcomes<'export' | 'close'>();
  const toErrorLine =
    <Answer,>(write: () => Promise<Answer>) =>
    () =>
      write().catch((failure: unknown) => {
        setError(errorText(failure));
        throw failure;
      });
  const exporting = actions.of('export').pending;

  const runExport = () =>
    actions.run(
      'export',
      { label: 'CSV 내보내기' },
      toErrorLine(() => exportFinanceCsv(period.start, period.end)),
    );

  const confirmClose = () =>
    actions.run(
      'close',
      { label: '월 마감' },
      toErrorLine(() => closeMonth.mutateAsync(period)),
    );

  const submitCost = (values: CostFormValues) => {
    const opening = costDialog.shown;
    if (!opening) return Promise.resolve();
    return costDialog.run(opening, values, () =>
      registerCost.mutateAsync({ body: toCostBody(values), key: opening.requestKey }),
    );
  };

  return (
    <div className="finance-screen">
      <PageHeading
        title="숫자로 보는 비즈니스"
        description="결제 원장과 비용을 기반으로, 수익의 흐름을 살펴봅니다."
        action={
          <div className="button-row">
            <button
              type="button"
              onClick={() => void runExport()}
              disabled={exporting}
              aria-busy={exporting || undefined}
            >
              <ArrowDownToLine size={16} aria-hidden="true" />
              CSV 내보내기
            </button>
            <button type="button" className="primary" onClick={() => costDialog.open('cost')}>
              <Plus size={16} aria-hidden="true" />
              비용 등록
            </button>
          </div>
        }
      />

      <div className="filter-bar">
        <Segmented label="조회 기준" options={BASES} value={basis} onChange={setBasis} />
        <label className="date-field">
          <span>시작일</span>
          <input
            type="date"
            aria-label="조회 시작일"
            value={period.start}
            onChange={(event) => setPeriod({ ...period, start: event.target.value })}
          />
        </label>
        <span aria-hidden="true">—</span>
        <label className="date-field">
          <span>종료일</span>
          <input
            type="date"
            aria-label="조회 종료일"
            value={period.end}
            onChange={(event) => setPeriod({ ...period, end: event.target.value })}
          />
        </label>
        <label className="checkbox-label">
          <input
            type="checkbox"
            checked={comparing}
            onChange={(event) => setComparing(event.target.checked)}
          />
          지난달 비교
        </label>
      </div>

      {error ? (
        <ErrorNotice error={error} />
      ) : (
        finance.isError && <ErrorNotice error={finance.error} />
      )}
      <DoneNotice text={costDialog.notice} />

      <div className="kpi-grid">
        <KpiCard
          title="순매출"
          value={formatWon(record?.net)}
          note={ledger?.state === 'live' ? '결제액 − 누적 환불' : '실결제 연동 대기'}
          icon={<Wallet size={18} aria-hidden="true" />}
        />
        <KpiCard
          title="등록된 비용"
          value={formatWon(record?.expense)}
          note="수기 비용 · VAT 포함 여부별 기록"
          icon={<ArrowUpRight size={18} aria-hidden="true" />}
        />
        <KpiCard
          title="영업손익"
          value={formatWon(record?.profit)}
          note={record?.costs_complete === true ? '비용 입력 완료 확인' : '누락 비용 확인 필요'}
          icon={<Activity size={18} aria-hidden="true" />}
        />
        <KpiCard
          title="MRR"
          value={formatWon(record?.mrr)}
          note="반복 매출 산정 기준 검증 필요"
          icon={<Wallet size={18} aria-hidden="true" />}
        />
      </div>

      {comparing && (
        <p className="status-strip" role="status">
          지난달 순매출: {formatWon(comparison ? previous.data?.net : null)} · 이번 기간:{' '}
          {formatWon(record?.net)}
        </p>
      )}

      <Panel
        title="매출은 어디로 흐를까요?"
        className="flow-panel"
        action={<Badge tone="purple">REVENUE FLOW</Badge>}
      >
        <p className="chart-description">
          매출 → 순매출 → 비용·영업손익 · 노드를 눌러 근거 내역을 확인하세요.
        </p>
        {finance.data && links.length > 0 ? (
          // The record itself, not a copy: the chart is rebuilt whenever its lists' references change.
          <FlowChartSlot record={finance.data} onSelectNode={setSelectedNode} dark={dark} />
        ) : (
          <EmptyState text={NO_FLOW[basis]} />
        )}
        {finance.data && links.length > 0 && (
          <NodeKeys
            names={listOf(record?.nodes).map((node) => node.name)}
            selected={selectedNode}
            onSelect={setSelectedNode}
          />
        )}
        <p className="panel-note">
          <span>
            출처: {ledger?.source || '확인 중'} · 마지막 수집{' '}
            {formatSeoulDateTime(ledger?.observed_at)}
          </span>
          <span>
            {ledger?.refund_basis || '환불 발생일·정산 내역 연동 필요'} · {record?.vat}
          </span>
          <span>회계·세무 신고를 위한 법정 재무제표를 대체하지 않습니다.</span>
        </p>
      </Panel>

      <Panel
        title={`근거 내역 · ${selectedNode || '비용 및 원장 내역'}`}
        className="detail-panel"
        action={
          <button
            type="button"
            onClick={() => void confirmClose()}
            disabled={actions.of('close').pending}
          >
            기간 비용 입력 완료 확인
          </button>
        }
      >
        <DataTable
          label="근거 내역"
          columns={DETAIL_COLUMNS}
          rows={rows}
          rowKey={(row) =>
            row.kind === 'cost' ? `cost-${row.cost.id}` : `payment-${row.payment.order_id}`
          }
          emptyText={costs.length === 0 && payments.length === 0 ? NO_LINES : undefined}
        />
      </Panel>

      <CostDialog
        opening={costDialog.shown}
        today={todaySeoul()}
        onClose={costDialog.close}
        onSubmit={submitCost}
      />
    </div>
  );
}
