import { beforeAll, describe, expect, it } from 'vitest';
import type { CostLine } from '@tarnwick/contract/finance';
import { formatWon } from '../../core/ui/format';
import { toCostBody } from './costForm';
import { flowChartOptions, flowPalette } from './flowOptions';
import { comparisonPeriod, costInWon, costsFor, financePath, monthToDate } from './figures';

// Seoul must come from the computation, never from the machine: run in a zone far from it.
beforeAll(() => {
  process.env.TZ = 'America/Los_Angeles';
});

describe('the comparison period', () => {
  it.each([
    ['2025-03-01', { start: '2025-02-01', end: '2025-02-28' }],
    ['2025-01-01', { start: '2024-12-01', end: '2024-12-31' }],
    ['2024-03-01', { start: '2024-02-01', end: '2024-02-29' }],
    ['2025-03-15', { start: '2025-03-01', end: '2025-03-14' }],
    ['2025-03-02', { start: '2025-03-01', end: '2025-03-01' }],
    ['', null],
    ['not-a-date', null],
  ])('for a start of %o is %o', (start, period) => {
    expect(comparisonPeriod(start)).toEqual(period);
  });
});

describe('the period read', () => {
  it.each([
    ['2026-12-15', '/finance?start=2026-12-01&end=2026-12-15&basis=pnl'],
    ['2027-01-01', '/finance?start=2027-01-01&end=2027-01-01&basis=pnl'],
  ])('defaults on %s to the month so far: %s', (today, path) => {
    expect(financePath(monthToDate(today), 'pnl')).toBe(path);
  });
});

const line = (overrides: Partial<CostLine>): CostLine => ({
  id: 1,
  description: 'GPU',
  category: 'GPU·AI 추론비',
  incurred_at: '2026-12-03T00:00:00+09:00',
  amount: '1',
  fx_rate: '1',
  currency: 'KRW',
  fx_source: '원화 직접 입력',
  evidence: '',
  ...overrides,
});

describe('cost amounts in won', () => {
  it.each([
    ['0.5', '3', '₩2'],
    ['2140.35', '1391.20', '₩2,977,655'],
    ['99.5', '1', '₩100'],
    ['0', '1391.2', '₩0'],
    ['125000.5', '1', '₩125,001'],
    ['미정', '1', '확정 불가'],
    ['100', '', '확정 불가'],
    [' ', '1', '확정 불가'],
  ])('%s × %s shows %s', (amount, fxRate, shown) => {
    expect(formatWon(costInWon(line({ amount, fx_rate: fxRate })))).toBe(shown);
  });
});

describe('finance values as the cards show them', () => {
  it.each([
    [null, '확정 불가'],
    [undefined, '확정 불가'],
    ['36512000', '₩36,512,000'],
    ['-1250000.4', '-₩1,250,000'],
    [0, '₩0'],
    ['연동 대기', '확정 불가'],
    [Number.NaN, '확정 불가'],
    ['', '확정 불가'],
  ])('%o → %s', (value, shown) => {
    expect(formatWon(value)).toBe(shown);
  });
});

describe('the cost lines behind a node', () => {
  const costs = [
    line({ id: 1, category: 'GPU·AI 추론비' }),
    line({ id: 2, category: '마케팅' }),
    line({ id: 3, category: 'GPU·AI 추론비' }),
    line({ id: 4, category: '접대비' }),
  ];
  it.each([
    ['', [1, 2, 3, 4]],
    ['매출', [1, 2, 3, 4]],
    ['순매출', [1, 2, 3, 4]],
    ['GPU·AI 추론비', [1, 3]],
    ['접대비', [4]],
    ['영업손익', []],
    ['환불', []],
  ])('for %o are %o', (node, ids) => {
    expect(costsFor(costs, node).map((cost) => cost.id)).toEqual(ids);
  });
});

describe('the cost body', () => {
  it('sends the typed text, midnight in Seoul, the rate "1" and VAT included, and nothing more', () => {
    expect(
      toCostBody({
        description: ' 외주 검수 ',
        category: '인건비',
        amount: '1200000.5',
        incurred_at: '2026-12-15',
        evidence: '',
      }),
    ).toStrictEqual({
      description: ' 외주 검수 ',
      category: '인건비',
      amount: '1200000.5',
      incurred_at: '2026-12-15T00:00:00+09:00',
      evidence: '',
      fx_rate: '1',
      vat_included: true,
    });
  });
});

describe('the flow settings', () => {
  const record = {
    nodes: [{ name: '매출' }, { name: '순매출' }, { name: '인프라' }],
    links: [
      { source: '매출', target: '순매출', value: '1200' },
      { source: '순매출', target: '인프라', value: 300 },
    ],
  };

  it.each([
    [true, '#30231c', '#f6ead9', '#ead4b7'],
    [false, '#fcfaf7', '#70402c', '#bd7350'],
  ])('dark %s: tooltip %s, labels %s, third column %s', (dark, tooltip, label, depth2) => {
    const option = flowChartOptions(record, dark);
    const [series] = option.series as Record<string, unknown>[];
    expect(option.tooltip).toMatchObject({ trigger: 'item', backgroundColor: tooltip });
    expect(series).toMatchObject({
      type: 'sankey',
      label: { color: label, fontFamily: 'Pretendard', fontSize: 12 },
      levels: [
        { depth: 0, itemStyle: { color: '#92583f' } },
        { depth: 1, itemStyle: { color: '#d69673' } },
        { depth: 2, itemStyle: { color: depth2 } },
      ],
      data: record.nodes,
    });
    expect(flowPalette(dark).label).toBe(label);
  });

  it('hands the chart only names, ends and values, whatever else the server sends', () => {
    const crafted = {
      nodes: [
        {
          name: '매출',
          label: { formatter: '<img src=x onerror=alert(1)>', rich: {} },
          tooltip: { formatter: '<b>x</b>' },
        },
        { name: '순매출', itemStyle: { color: 'red' } },
      ],
      links: [
        {
          source: '매출',
          target: '순매출',
          value: '5',
          label: { show: true, formatter: '<img src=x>' },
        },
      ],
    } as unknown as typeof record;
    const [series] = flowChartOptions(crafted, false).series as { data: unknown; links: unknown }[];
    expect(series?.data).toEqual([{ name: '매출' }, { name: '순매출' }]);
    expect(series?.links).toEqual([{ source: '매출', target: '순매출', value: 5 }]);
  });

  it('hands the links over with numeric values', () => {
    const [series] = flowChartOptions(record, true).series as { links: unknown[] }[];
    expect(series?.links).toEqual([
      { source: '매출', target: '순매출', value: 1200 },
      { source: '순매출', target: '인프라', value: 300 },
    ]);
  });
});
