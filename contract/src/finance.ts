// The finance screen's reads and writes; the home dashboard reads `net` and `ledger` of the month.

/** An amount as the server sends it: a number, numeric text, or null when it cannot be settled. */
export type FinanceAmount = number | string | null;

/** "pnl" (the default) counts revenue when paid; "cash" when the payment provider settles it. */
export type FinanceBasis = 'pnl' | 'cash';
export const FINANCE_BASES: readonly FinanceBasis[] = ['pnl', 'cash'];

/** The cost categories, in the order the cost dialog offers them; stored lines may hold other text. */
export const COST_CATEGORIES = [
  'GPU·AI 추론비',
  'PG 수수료',
  '인프라',
  '마케팅',
  '인건비',
  '기타',
] as const;
export type CostCategory = (typeof COST_CATEGORIES)[number];

/** A line of the payment ledger. */
export interface PaymentLine {
  /** The row identity. */
  order_id: string;
  state: string;
  paid_at: string;
  amount_krw: number;
}

/** A manually registered cost; `amount` in `currency`, times `fx_rate` is won. */
export interface CostLine {
  id: number;
  description: string;
  category: string;
  incurred_at: string;
  /** Decimal text. */
  amount: string;
  /** Decimal text. */
  fx_rate: string;
  currency: string;
  fx_source: string;
  /** May be empty. */
  evidence: string;
}

export interface FinanceLedger {
  /** "live" once real payment data is connected. */
  state: string;
  source: string;
  observed_at: string;
  /** How refunds are dated. */
  refund_basis: string;
  transactions: PaymentLine[];
}

/** A node of the revenue flow; "매출" and "순매출" are the flow's first two. */
export interface FlowNode {
  name: string;
}

/** A link between two nodes by name, in the chart component's link form. */
export interface FlowLink {
  source: string;
  target: string;
  value: number | string;
}

/** GET /finance?start=…&end=…[&basis=…]. */
export interface FinanceRecord {
  net: FinanceAmount;
  expense: FinanceAmount;
  profit: FinanceAmount;
  mrr: FinanceAmount;
  costs_complete: boolean;
  /** How VAT is treated, for the source note. */
  vat: string;
  ledger: FinanceLedger;
  costs: CostLine[];
  nodes: FlowNode[];
  links: FlowLink[];
}

/** The part of the month's record that the home dashboard reads. */
export type FinanceSummary = Pick<FinanceRecord, 'net'> & {
  ledger: Pick<FinanceLedger, 'state' | 'source'>;
};

/** POST /finance/costs: the amount is entered in won, so no currency is sent. */
export interface CostBody {
  description: string;
  category: string;
  /** The typed decimal text. */
  amount: string;
  /** A Seoul calendar day as "YYYY-MM-DDT00:00:00+09:00". */
  incurred_at: string;
  evidence: string;
  /** Decimal text. */
  fx_rate: string;
  vat_included: boolean;
}
