import type {
  CostBody,
  CostLine,
  FinanceBasis,
  FinanceRecord,
  FlowLink,
  PaymentLine,
} from '@tarnwick/contract/finance';
import { addDays, days, seoulDate, seoulTimeText } from './calendar.ts';
import { ledgerDay, ledgerStart, seedCosts, type LedgerEvent } from './seed.ts';

/** A period of Seoul calendar days, both ends included; the routes have checked both dates. */
export interface Period {
  start: string;
  end: string;
}

/** Payments are settled to the company's account this many days after they are made. */
const SETTLEMENT_DAYS = 2;

const LEDGER_SOURCE: Record<FinanceBasis, string> = {
  pnl: 'Quenda 결제 원장 (데모) · 결제일 기준',
  cash: 'Quenda 결제 원장 (데모) · PG 정산 입금일 기준 (D+2)',
};
const REFUND_BASIS = '환불은 환불 처리일에 차감 · 부분 환불 없음';
const VAT = '결제액은 VAT 포함, 비용은 건별 VAT 포함 여부로 기록';

/** A cost in won, rounded to whole won the way every screen and the export show it. */
export function costInWon(cost: Pick<CostLine, 'amount' | 'fx_rate'>): number {
  return Math.round(Number(cost.amount) * Number(cost.fx_rate));
}

const within = (day: string, period: Period) => day >= period.start && day <= period.end;

/**
 * The finance books: the demo payment ledger (made on demand, day by day), the registered costs and
 * the periods whose cost entry has been confirmed complete. Every figure of a period is worked out
 * from these when it is read, so the cards, the flow, the lines and the export always agree.
 */
export class FinanceStore {
  #costs: CostLine[] = [];
  #closed: Period[] = [];
  #nextId = 1;
  #ledgerStart = '';
  readonly #now: () => number;

  constructor(now: () => number) {
    this.#now = now;
    this.reset();
  }

  reset(): void {
    const now = this.#now();
    this.#ledgerStart = ledgerStart(now);
    this.#costs = [];
    this.#closed = [];
    this.#nextId = 1;
    for (const cost of seedCosts(`${this.#ledgerStart.slice(0, 8)}01`, seoulDate(now)))
      this.#costs.push({ id: this.#nextId++, ...cost });
  }

  addCost(body: CostBody): CostLine {
    const krw = body.fx_rate === '1';
    const cost: CostLine = {
      id: this.#nextId++,
      description: body.description.trim(),
      category: body.category,
      incurred_at: body.incurred_at,
      amount: body.amount,
      fx_rate: body.fx_rate,
      currency: 'KRW',
      fx_source: krw ? '원화 직접 입력' : '입력 환율',
      evidence: body.evidence.trim(),
    };
    this.#costs.push(cost);
    // A confirmation covered the costs known then; a new one inside it needs confirming again.
    const day = seoulDate(Date.parse(cost.incurred_at));
    this.#closed = this.#closed.filter((closed) => !within(day, closed));
    return { ...cost };
  }

  close(period: Period): void {
    this.#closed.push({ ...period });
  }

  isClosed(period: Period): boolean {
    return this.#closed.some((closed) => closed.start <= period.start && closed.end >= period.end);
  }

  /** The period's cost lines, in the order they were incurred (registration order on a tie). */
  costs(period: Period): CostLine[] {
    return this.#costs
      .filter((cost) => within(seoulDate(Date.parse(cost.incurred_at)), period))
      .sort((a, b) => Date.parse(a.incurred_at) - Date.parse(b.incurred_at) || a.id - b.id)
      .map((cost) => ({ ...cost }));
  }

  /**
   * The ledger's movements that fall into the period on the basis: paid in it ("pnl"), or settled
   * into the account in it ("cash"). Nothing after the clock exists yet, and a settlement only
   * counts once its day has come.
   */
  movements(period: Period, basis: FinanceBasis): LedgerEvent[] {
    const now = this.#now();
    const today = seoulDate(now);
    const shift = basis === 'cash' ? SETTLEMENT_DAYS : 0;
    const first = addDays(period.start, -shift);
    const from = first > this.#ledgerStart ? first : this.#ledgerStart;
    const last = addDays(period.end, -shift);
    const to = last < today ? last : today;
    const found: LedgerEvent[] = [];
    if (from > to) return found;
    for (const day of days(from, to))
      for (const event of ledgerDay(day)) {
        if (event.time > now) continue;
        if (addDays(seoulDate(event.time), shift) > today) continue;
        found.push(event);
      }
    return found;
  }

  record(period: Period, basis: FinanceBasis): FinanceRecord {
    const movements = this.movements(period, basis);
    const costs = this.costs(period);
    const gross = movements.reduce((sum, e) => sum + Math.max(e.amount_krw, 0), 0);
    const refunds = movements.reduce((sum, e) => sum - Math.min(e.amount_krw, 0), 0);
    const net = gross - refunds;
    const expense = costs.reduce((sum, cost) => sum + costInWon(cost), 0);
    const profit = net - expense;
    const transactions: PaymentLine[] = movements.map((event) => ({
      order_id: event.order_id,
      state: event.state,
      paid_at: seoulTimeText(event.time),
      amount_krw: event.amount_krw,
    }));
    return {
      net,
      expense,
      profit,
      mrr: this.#mrr(period.end, basis),
      costs_complete: this.isClosed(period),
      vat: VAT,
      ledger: {
        state: 'live',
        source: LEDGER_SOURCE[basis],
        observed_at: new Date(this.#now()).toISOString(),
        refund_basis: REFUND_BASIS,
        transactions,
      },
      costs,
      ...flow(movements.length > 0, refunds, net, profit, costs),
    };
  }

  /** Recurring revenue of the 30 days up to the period's end: monthly plans, yearly ones by twelve. */
  #mrr(end: string, basis: FinanceBasis): number {
    return this.movements({ start: addDays(end, -29), end }, basis).reduce(
      (sum, event) => sum + event.monthly,
      0,
    );
  }
}

/**
 * Revenue → refunds and net revenue → each cost category and the operating profit. A period without
 * a single payment has no flow at all: no revenue is drawn that the ledger does not hold.
 */
function flow(
  hasPayments: boolean,
  refunds: number,
  net: number,
  profit: number,
  costs: CostLine[],
): Pick<FinanceRecord, 'nodes' | 'links'> {
  if (!hasPayments) return { nodes: [], links: [] };
  const links: FlowLink[] = [{ source: '매출', target: '순매출', value: net }];
  if (refunds > 0) links.push({ source: '매출', target: '환불', value: refunds });
  const byCategory = new Map<string, number>();
  for (const cost of costs)
    byCategory.set(cost.category, (byCategory.get(cost.category) ?? 0) + costInWon(cost));
  for (const [category, value] of byCategory)
    if (value > 0) links.push({ source: '순매출', target: category, value });
  if (profit > 0) links.push({ source: '순매출', target: '영업손익', value: profit });
  const names = new Set(links.flatMap((link) => [link.source, link.target]));
  return { nodes: [...names].map((name) => ({ name })), links };
}
