import { describe, expect, it } from 'vitest';
import { monthToDate, netRevenue, openTaskCount, seoulLongDate } from './figures';
import { financePath } from './api';

describe('the month-to-date period', () => {
  it.each([
    ['2026-12-15', '2026-12-01', '2026-12-15'],
    ['2026-03-01', '2026-03-01', '2026-03-01'],
    ['2024-02-29', '2024-02-01', '2024-02-29'],
  ])('on %s runs from %s to %s', (today, start, end) => {
    expect(monthToDate(today)).toEqual({ start, end });
  });

  it('goes into the finance path without a basis', () => {
    expect(financePath('2026-01-01')).toBe('/finance?start=2026-01-01&end=2026-01-01');
  });
});

describe('the Korean long date', () => {
  it.each([
    ['2025-03-07T03:00:00Z', '2025년 3월 7일 (금)'],
    // 23:30 UTC is already the next morning in Seoul.
    ['2026-12-14T23:30:00Z', '2026년 12월 15일 (화)'],
  ])('of %s is %s', (at, text) => {
    expect(seoulLongDate(new Date(at))).toBe(text);
  });
});

describe('open tasks', () => {
  it.each([
    ['no list yet', undefined, '—'],
    ['an empty list', [], '0'],
    ['all done', [{ status: 'done' }, { status: 'done' }], '0'],
    [
      'mixed, with an unknown status counted as open',
      [{ status: 'todo' }, { status: 'doing' }, { status: 'done' }, { status: 'blocked' }],
      '3',
    ],
  ])('%s gives %s', (_, tasks, count) => {
    expect(openTaskCount(tasks)).toBe(count);
  });
});

describe("the month's net revenue", () => {
  it.each([
    [
      'without the permission',
      false,
      { net: 1000, ledger: { state: 'live', source: 'PG' } },
      '권한 제한',
      'PG',
    ],
    ['without the permission or data', false, undefined, '권한 제한', '실데이터 연동 대기'],
    [
      'with a live ledger',
      true,
      { net: '1234567', ledger: { state: 'live', source: '토스페이먼츠' } },
      '₩1,234,567',
      '토스페이먼츠',
    ],
    [
      'with a live ledger of empty source',
      true,
      { net: 0, ledger: { state: 'live', source: '' } },
      '₩0',
      '',
    ],
    [
      'with a ledger not yet live',
      true,
      { net: null, ledger: { state: 'pending', source: 'PG' } },
      '확정 불가',
      '실데이터 연동 대기',
    ],
    ['before the read answers', true, undefined, '확정 불가', '실데이터 연동 대기'],
  ])('%s', (_, mayRead, finance, value, note) => {
    expect(netRevenue(mayRead, finance)).toEqual({ value, note });
  });
});
