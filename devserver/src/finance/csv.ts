// The period's export: the same record the screen shows, as one CSV table (RFC 4180: CRLF lines,
// fields quoted when they hold a comma, a quote or a line break, quotes doubled).
import type { FinanceRecord } from '@tarnwick/contract/finance';
import { costInWon, type Period } from './store.ts';

const HEADER = ['구분', '내역', '분류', '기준일', '통화', '금액', '환율', '원화 금액', '비고'];

// Spreadsheet programs run a cell that starts like a formula; text typed by people (descriptions,
// evidence) must arrive as text, so such a cell is led by an apostrophe. Amounts are never touched.
const FORMULA_START = /^[=+\-@\t\r]/;
const asText = (value: string) => (FORMULA_START.test(value) ? `'${value}` : value);

function field(value: string | number): string {
  const text = String(value);
  return /[",\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

const line = (values: (string | number)[]) => values.map(field).join(',');

const amount = (value: FinanceRecord['net']) => (value === null ? '' : String(value));

export function financeCsv(record: FinanceRecord, period: Period): string {
  const span = `${period.start}~${period.end}`;
  const summary = (title: string, value: FinanceRecord['net'], note: string) =>
    line(['요약', title, '', span, 'KRW', amount(value), '1', amount(value), asText(note)]);
  const rows = [
    line(HEADER),
    summary('순매출', record.net, record.ledger.source),
    summary('등록된 비용', record.expense, record.vat),
    summary(
      '영업손익',
      record.profit,
      record.costs_complete ? '비용 입력 완료 확인' : '누락 비용 확인 필요',
    ),
    summary('MRR', record.mrr, '최근 30일 반복 결제 기준'),
    ...record.costs.map((cost) =>
      line([
        '비용',
        asText(cost.description),
        asText(cost.category),
        cost.incurred_at,
        cost.currency,
        cost.amount,
        cost.fx_rate,
        costInWon(cost),
        asText([cost.evidence || '증빙 미등록', cost.fx_source].join(' · ')),
      ]),
    ),
    ...record.ledger.transactions.map((payment) =>
      line([
        '결제',
        asText(payment.order_id),
        asText(payment.state),
        payment.paid_at,
        'KRW',
        payment.amount_krw,
        '1',
        payment.amount_krw,
        '',
      ]),
    ),
  ];
  // The byte order mark lets spreadsheet programs read the Korean text as UTF-8.
  return `\uFEFF${rows.join('\r\n')}\r\n`;
}
