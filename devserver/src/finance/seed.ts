// The demo ledger: Quenda's payments day by day and a company's monthly costs. Each day's orders
// come from a hash of the date, so a day reads the same whenever the server starts and whatever
// period asks for it; only what lies after the clock does not exist yet.
import type { CostLine } from '@tarnwick/contract/finance';
import { addDays, days, seoulDate, seoulMidnight, seoulTimeText } from './calendar.ts';

/** How far back the demo ledger reaches from the day the workspace was (re)seeded. */
export const LEDGER_DAYS = 200;
/** Refunds are booked this many days after their order. */
const REFUND_AFTER_DAYS = 3;

interface Plan {
  name: string;
  amount: number;
  /** The order's contribution to monthly recurring revenue; 0 for one-off purchases. */
  monthly: number;
}

const PLANS: readonly Plan[] = [
  { name: '스탠더드 월 구독', amount: 99_000, monthly: 99_000 },
  { name: '프로 월 구독', amount: 290_000, monthly: 290_000 },
  { name: '팀 월 구독', amount: 590_000, monthly: 590_000 },
  { name: '프로 연 구독', amount: 2_900_000, monthly: Math.round(2_900_000 / 12) },
  { name: '단건 현지화 (영상 1편)', amount: 180_000, monthly: 0 },
];

/** One movement of money in the payment ledger: an order, or the refund of one (negative). */
export interface LedgerEvent {
  order_id: string;
  state: string;
  time: number;
  amount_krw: number;
  monthly: number;
}

/** FNV-1a: small, stable across runs and Node versions, and plenty for demo variety. */
function hash(text: string): number {
  let value = 0x811c9dc5;
  for (const char of text) {
    value ^= char.codePointAt(0) ?? 0;
    value = Math.imul(value, 0x01000193) >>> 0;
  }
  return value;
}

function ordersOf(day: string): LedgerEvent[] {
  const count = 2 + (hash(`${day}#count`) % 4);
  const start = seoulMidnight(day);
  return Array.from({ length: count }, (_, index) => {
    const seed = hash(`${day}#${index}`);
    const plan = PLANS[seed % PLANS.length] ?? PLANS[0];
    // Spread over 09:00–23:00 Seoul, in order through the day.
    const minute = 9 * 60 + Math.floor(((index + (seed % 97) / 97) / count) * 14 * 60);
    return {
      order_id: `QN-${day.replaceAll('-', '')}-${String(index + 1).padStart(2, '0')}`,
      state: `결제 완료 · ${plan?.name ?? ''}`,
      time: start + minute * 60_000,
      amount_krw: plan?.amount ?? 0,
      monthly: plan?.monthly ?? 0,
    };
  });
}

const refunded = (order: LedgerEvent) => hash(`${order.order_id}#refund`) % 9 === 0;

/** The orders paid on a Seoul day and the refunds booked on it. */
export function ledgerDay(day: string): LedgerEvent[] {
  const refunds = ordersOf(addDays(day, -REFUND_AFTER_DAYS))
    .filter(refunded)
    .map((order) => ({
      order_id: `${order.order_id}-R`,
      state: '환불',
      time: order.time + REFUND_AFTER_DAYS * 86_400_000 + 3_600_000,
      amount_krw: -order.amount_krw,
      monthly: -order.monthly,
    }));
  return [...ordersOf(day), ...refunds].sort((a, b) => a.time - b.time);
}

export type SeedCost = Omit<CostLine, 'id'>;

interface MonthlyCost {
  day: number;
  description: (month: string) => string;
  category: string;
  currency: string;
  /** The base amount in `currency`; each month varies it a little. */
  base: number;
  fx_source: string;
  evidence: (month: string) => string;
}

const USD_RATE_SOURCE = '서울외국환중개 매매기준율 (청구일)';
const KRW_SOURCE = '원화 직접 입력';

const MONTHLY_COSTS: readonly MonthlyCost[] = [
  {
    day: 3,
    description: (month) => `AWS GPU 추론 인스턴스 (${month} 사용분)`,
    category: 'GPU·AI 추론비',
    currency: 'USD',
    base: 9840.35,
    fx_source: USD_RATE_SOURCE,
    evidence: (month) => `INV-AWS-${month.replace('-', '')}`,
  },
  {
    day: 5,
    description: () => '토스페이먼츠 카드 결제 수수료',
    category: 'PG 수수료',
    currency: 'KRW',
    base: 1_312_350,
    fx_source: KRW_SOURCE,
    evidence: (month) => `PG 정산서 ${month}`,
  },
  {
    day: 8,
    description: () => 'Cloudflare, "Business" 요금제 및 CDN 사용료',
    category: '인프라',
    currency: 'USD',
    base: 1850,
    fx_source: USD_RATE_SOURCE,
    evidence: () => '재무 공유 드라이브 / 인프라 / 영수증',
  },
  {
    day: 12,
    description: () => '유튜브 현지화 캠페인 광고비',
    category: '마케팅',
    currency: 'KRW',
    base: 4_800_000,
    fx_source: KRW_SOURCE,
    evidence: (month) => `세금계산서 ${month}-12`,
  },
  {
    day: 17,
    description: () => '사무용품, 택배 및 회의비',
    category: '기타',
    currency: 'KRW',
    base: 386_400,
    fx_source: KRW_SOURCE,
    evidence: () => '',
  },
  {
    day: 25,
    description: (month) => `외주 번역·더빙 검수 (${month})`,
    category: '인건비',
    currency: 'KRW',
    base: 16_200_000,
    fx_source: KRW_SOURCE,
    evidence: (month) => `용역계약 TW-${month.replace('-', '')}`,
  },
];

/** Won per dollar on a day, moving a little from month to month. */
function usdRate(day: string): string {
  return (1340 + (hash(`${day}#usd`) % 9000) / 100).toFixed(2);
}

/** The monthly costs of every month from `first` to `last`, days after `last` left out. */
export function seedCosts(first: string, last: string): SeedCost[] {
  const costs: SeedCost[] = [];
  for (const day of days(first, last)) {
    const month = day.slice(0, 7);
    for (const cost of MONTHLY_COSTS) {
      if (Number(day.slice(8)) !== cost.day) continue;
      const factor = 0.85 + (hash(`${month}#${cost.category}`) % 30) / 100;
      const decimals = cost.currency === 'KRW' ? 0 : 2;
      costs.push({
        description: cost.description(month),
        category: cost.category,
        incurred_at: seoulTimeText(seoulMidnight(day)),
        amount: (cost.base * factor).toFixed(decimals),
        fx_rate: cost.currency === 'KRW' ? '1' : usdRate(day),
        currency: cost.currency,
        fx_source: cost.fx_source,
        evidence: cost.evidence(month),
      });
    }
  }
  return costs;
}

/** The first day the demo ledger holds, counted back from `now`. */
export function ledgerStart(now: number): string {
  return addDays(seoulDate(now), -LEDGER_DAYS);
}
