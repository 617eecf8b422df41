// What the finance screen works out itself: the periods it asks for and the figures it derives from
// the record. Plain functions, tested as tables; every sum comes from the server.
import type { CostLine, FinanceBasis } from '@tarnwick/contract/finance';
import { seoulDay } from '../../core/ui/format';

export interface Period {
  start: string;
  end: string;
}

const DAY_MS = 86_400_000;

/** From the first of the month to today, as on the home dashboard. */
export function monthToDate(today: string): Period {
  return { start: `${today.slice(0, 8)}01`, end: today };
}

/**
 * The period compared with: from the first of the month of the day before `start` to that day. A
 * start on the first of a month gives the whole previous month; a start within a month, the earlier
 * days of the same month. Null when `start` is no date (an emptied date field).
 */
export function comparisonPeriod(start: string): Period | null {
  const midnight = Date.parse(`${start}T00:00:00+09:00`);
  if (Number.isNaN(midnight)) return null;
  const end = seoulDay(new Date(midnight - DAY_MS));
  return { start: `${end.slice(0, 8)}01`, end };
}

// Dates go in as typed: a date field yields YYYY-MM-DD or nothing, which need no escaping.
export const financePath = ({ start, end }: Period, basis: FinanceBasis) =>
  `/finance?start=${start}&end=${end}&basis=${basis}`;
export const comparisonPath = ({ start, end }: Period) => `/finance?start=${start}&end=${end}`;
export const closePath = ({ start, end }: Period) => `/finance/close?start=${start}&end=${end}`;
export const exportPath = ({ start, end }: Period) => `/finance/export?start=${start}&end=${end}`;

// Number("") is 0: a blank amount or rate would pass for a real ₩0.
const decimal = (text: unknown) => (String(text).trim() === '' ? Number.NaN : Number(text));

/**
 * A cost line in won: its amount times its rate, unrounded (formatWon rounds to whole won). Not a
 * number when either is missing or no number, which formatWon shows as "확정 불가".
 */
export function costInWon(cost: Pick<CostLine, 'amount' | 'fx_rate'>): number {
  return decimal(cost.amount) * decimal(cost.fx_rate);
}

/** Nodes that stand for the whole revenue: selecting one shows every cost line. */
const WHOLE_FLOW = new Set(['매출', '순매출']);

/**
 * The cost lines behind the selected node: all of them for no node or the revenue nodes, else
 * those of the category the node names (none for a node that is no category, such as "영업손익").
 */
export function costsFor(costs: readonly CostLine[], selectedNode: string): CostLine[] {
  if (selectedNode === '' || WHOLE_FLOW.has(selectedNode)) return [...costs];
  return costs.filter((cost) => cost.category === selectedNode);
}
