import { describe, expect, it } from 'vitest';
import type { RoleName } from '@tarnwick/contract/auth';
import type { CostBody, FinanceRecord } from '@tarnwick/contract/finance';
import { FORBIDDEN } from '../src/http/errors.ts';
import { demoMember, withTestServer } from './helpers.ts';

// The test clock stands at 2026-03-02 10:00 in Seoul.
const context = withTestServer();
const { call } = context;

async function tokenOf(role: RoleName): Promise<string> {
  const member = demoMember(role);
  const answer = await context.login(member.email, context.code(member.totpSecret));
  return (answer.json as { access_token: string }).access_token;
}

const read = async (token: string, query: string) => {
  const answer = await call('GET', `/api/v1/finance?${query}`, { token });
  expect(answer.status).toBe(200);
  return answer.json as FinanceRecord;
};

const seoulDay = (time: string) =>
  new Date(Date.parse(time) + 9 * 3_600_000).toISOString().slice(0, 10);

const cost = (overrides: Partial<CostBody> = {}): CostBody => ({
  description: 'Runpod GPU 추가 사용분',
  category: 'GPU·AI 추론비',
  amount: '125000.5',
  incurred_at: '2026-02-20T00:00:00+09:00',
  evidence: 'INV-RP-0220',
  fx_rate: '1',
  vat_included: true,
  ...overrides,
});

/** RFC 4180 read independently of the server's writer: quoted fields, doubled quotes, CRLF rows. */
function parseCsv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let field = '';
  let quoted = false;
  for (let index = 0; index < text.length; index += 1) {
    const char = text[index];
    if (quoted) {
      if (char === '"' && text[index + 1] === '"') {
        field += '"';
        index += 1;
      } else if (char === '"') quoted = false;
      else field += char;
    } else if (char === '"') quoted = true;
    else if (char === ',') {
      row.push(field);
      field = '';
    } else if (char === '\r' && text[index + 1] === '\n') {
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
      index += 1;
    } else field += char;
  }
  return rows;
}

describe('the finance record', () => {
  it('adds up the period from its own lines, and the flow carries the same figures', async () => {
    const token = await tokenOf('FINANCE');
    const record = await read(token, 'start=2026-02-01&end=2026-02-28&basis=pnl');
    const payments = record.ledger.transactions;
    expect(payments.length).toBeGreaterThan(20);
    expect(record.costs.length).toBe(6);
    const net = payments.reduce((sum, line) => sum + line.amount_krw, 0);
    const expense = record.costs.reduce(
      (sum, line) => sum + Math.round(Number(line.amount) * Number(line.fx_rate)),
      0,
    );
    expect(record).toMatchObject({ net, expense, profit: net - expense, costs_complete: false });
    expect(record.ledger.state).toBe('live');
    expect(record.links).toContainEqual({ source: '매출', target: '순매출', value: net });
    const named = new Set(record.nodes.map((node) => node.name));
    for (const link of record.links)
      expect(named.has(link.source) && named.has(link.target)).toBe(true);
    for (const line of record.costs) expect(named.has(line.category)).toBe(true);
    expect(record.costs.some((line) => line.currency === 'USD' && line.fx_rate !== '1')).toBe(true);
  });

  it('holds only the lines of the period asked for, and nothing after the clock', async () => {
    const token = await tokenOf('CEO');
    for (const [start, end] of [
      ['2026-01-01', '2026-01-31'],
      ['2026-02-10', '2026-02-12'],
      ['2026-03-01', '2026-03-31'],
    ] as const) {
      const record = await read(token, `start=${start}&end=${end}`);
      for (const line of record.ledger.transactions) {
        expect(seoulDay(line.paid_at) >= start && seoulDay(line.paid_at) <= end).toBe(true);
        expect(Date.parse(line.paid_at)).toBeLessThanOrEqual(context.clock.now);
      }
      for (const line of record.costs)
        expect(seoulDay(line.incurred_at) >= start && seoulDay(line.incurred_at) <= end).toBe(true);
    }
    const january = await read(token, 'start=2026-01-01&end=2026-01-31');
    const february = await read(token, 'start=2026-02-01&end=2026-02-28');
    expect(january.net).not.toBe(february.net);

    const future = await read(token, 'start=2026-04-01&end=2026-04-30');
    expect(future).toMatchObject({ net: 0, expense: 0, links: [], nodes: [], costs: [] });
    expect(future.ledger.transactions).toEqual([]);
  });

  it('counts payments on the cash basis when they are settled, two days later', async () => {
    const token = await tokenOf('CEO');
    const pnl = await read(token, 'start=2026-02-01&end=2026-02-28&basis=pnl');
    const cash = await read(token, 'start=2026-02-01&end=2026-02-28&basis=cash');
    const days = (record: FinanceRecord) =>
      new Set(record.ledger.transactions.map((line) => seoulDay(line.paid_at)));
    expect(days(cash).has('2026-01-30')).toBe(true);
    expect(days(cash).has('2026-02-27')).toBe(false);
    expect(days(pnl).has('2026-02-27')).toBe(true);
    expect(cash.ledger.source).not.toBe(pnl.ledger.source);
    expect(cash.costs).toEqual(pnl.costs);
  });

  it.each([
    ['start=2026-02-10&end=2026-02-01', '조회 시작일이 종료일보다 늦습니다.'],
    ['start=2026-02-30&end=2026-03-01', '조회 시작일이 올바른 날짜가 아닙니다 (YYYY-MM-DD).'],
    ['start=2026-02-01&end=soon', '조회 종료일이 올바른 날짜가 아닙니다 (YYYY-MM-DD).'],
    ['start=2026-2-1&end=2026-02-03', '조회 시작일이 올바른 날짜가 아닙니다 (YYYY-MM-DD).'],
    ['start=&end=2026-03-02', '조회 시작일을 입력하세요.'],
    ['start=2026-03-01', '조회 종료일을 입력하세요.'],
    [
      'start=2026-03-01&end=2026-03-02&basis=accrual',
      '조회 기준은 pnl 또는 cash 중 하나여야 합니다.',
    ],
  ])('refuses ?%s with 422 and a Korean detail', async (query, detail) => {
    const token = await tokenOf('FINANCE');
    for (const [method, path] of [
      ['GET', `/api/v1/finance?${query}`],
      ['GET', `/api/v1/finance/export?${query}`],
      ['POST', `/api/v1/finance/close?${query}`],
    ] as const) {
      if (query.includes('basis') && path !== `/api/v1/finance?${query}`) continue;
      const answer = await call(method, path, { token, body: method === 'POST' ? {} : undefined });
      expect([path, answer.status, answer.json]).toEqual([path, 422, { detail }]);
    }
  });
});

describe('finance writes', () => {
  it('registers a cost: the period read again lists it and counts it, with an audit event', async () => {
    const token = await tokenOf('FINANCE');
    const before = await read(token, 'start=2026-02-01&end=2026-02-28');
    const created = await call('POST', '/api/v1/finance/costs', { token, body: cost() });
    expect(created.status).toBe(201);
    const after = await read(token, 'start=2026-02-01&end=2026-02-28');
    const line = after.costs.find((entry) => entry.description === 'Runpod GPU 추가 사용분');
    expect(line).toMatchObject({ amount: '125000.5', currency: 'KRW', fx_rate: '1' });
    expect(after.expense).toBe(Number(before.expense) + 125001);
    expect(after.profit).toBe(Number(before.profit) - 125001);
    expect(context.server.workspace.audit.page(0, 1)[0]).toMatchObject({
      action: 'finance.cost.create',
      actor_id: String(demoMember('FINANCE').id),
      target_id: String(line?.id),
      outcome: 'success',
    });
  });

  it.each([
    [{ description: '   ' }, '내역을 300자 이내로 입력하세요.'],
    [{ description: 'x'.repeat(301) }, '내역을 300자 이내로 입력하세요.'],
    [
      { category: '접대비' },
      '분류는 GPU·AI 추론비, PG 수수료, 인프라, 마케팅, 인건비, 기타 중 하나여야 합니다.',
    ],
    [{ amount: '-1' }, '금액은 0 이상, 소수점 넷째 자리까지의 숫자로 입력하세요.'],
    [{ amount: '1.23456' }, '금액은 0 이상, 소수점 넷째 자리까지의 숫자로 입력하세요.'],
    [{ amount: 'NaN' }, '금액은 0 이상, 소수점 넷째 자리까지의 숫자로 입력하세요.'],
    [{ incurred_at: '2026-02-30T00:00:00+09:00' }, '귀속일이 올바른 날짜가 아닙니다.'],
    [{ incurred_at: 'yesterday' }, '귀속일이 올바른 날짜가 아닙니다.'],
    [{ fx_rate: '0' }, '환율은 0보다 큰 숫자여야 합니다.'],
  ])('refuses the cost %o with 422 and a Korean detail', async (change, detail) => {
    const token = await tokenOf('FINANCE');
    const answer = await call('POST', '/api/v1/finance/costs', { token, body: cost(change) });
    expect([answer.status, answer.json]).toEqual([422, { detail }]);
  });

  it('confirms a period complete, and a cost registered inside it asks for it again', async () => {
    const token = await tokenOf('FINANCE');
    const period = 'start=2026-02-01&end=2026-02-28';
    const closed = await call('POST', `/api/v1/finance/close?${period}`, { token, body: {} });
    expect(closed.status).toBe(200);
    expect((await read(token, period)).costs_complete).toBe(true);
    expect((await read(token, 'start=2026-02-03&end=2026-02-09')).costs_complete).toBe(true);
    expect((await read(token, 'start=2026-01-25&end=2026-02-09')).costs_complete).toBe(false);
    expect(context.server.workspace.audit.page(0, 1)[0]).toMatchObject({
      action: 'finance.close',
      target_id: '2026-02-01~2026-02-28',
    });
    await call('POST', '/api/v1/finance/costs', { token, body: cost() });
    expect((await read(token, period)).costs_complete).toBe(false);
  });

  it.each([
    ['GET', '/api/v1/finance?start=2026-03-01&end=2026-03-02', null],
    ['GET', '/api/v1/finance/export?start=2026-03-01&end=2026-03-02', null],
    ['POST', '/api/v1/finance/costs', 'finance.cost.create'],
    ['POST', '/api/v1/finance/close?start=2026-03-01&end=2026-03-02', 'finance.close'],
  ] as const)('%s %s is refused without "finance:read"', async (method, path, action) => {
    const token = await tokenOf('HR');
    const answer = await call(method, path, {
      token,
      body: method === 'POST' ? cost() : undefined,
    });
    expect([answer.status, answer.json]).toEqual([403, { detail: FORBIDDEN }]);
    const [last] = context.server.workspace.audit.page(0, 1);
    if (action) expect(last).toMatchObject({ action, outcome: 'denied' });
    else expect(last?.action).not.toMatch(/^finance/);
    expect(
      (await call(method, path, { body: method === 'POST' ? cost() : undefined })).status,
    ).toBe(401);
  });
});

describe('the CSV export', () => {
  it('is a UTF-8 RFC 4180 file of the same figures and lines as the record', async () => {
    const token = await tokenOf('FINANCE');
    await call('POST', '/api/v1/finance/costs', {
      token,
      body: cost({
        description: '번역 검수, "긴급" 건\n2차 검수 포함',
        evidence: '=HYPERLINK("http://example.invalid")',
      }),
    });
    const period = 'start=2026-02-01&end=2026-02-28';
    const record = await read(token, period);
    const answer = await call('GET', `/api/v1/finance/export?${period}`, { token });
    expect(answer.status).toBe(200);
    expect(answer.headers.get('content-type')).toMatch(/^text\/csv; charset=utf-8/);
    expect(answer.headers.get('content-disposition')).toBe(
      'attachment; filename="Tarnwick-HQ-finance.csv"',
    );
    // The text decoder drops the byte order mark; the bytes keep it.
    const bytes = Buffer.from(
      await (
        await fetch(`${context.server.httpUrl}/api/v1/finance/export?${period}`, {
          headers: { Authorization: `Bearer ${token}` },
        })
      ).arrayBuffer(),
    );
    expect([...bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(bytes.subarray(3).toString('utf8')).toBe(answer.text);
    expect(answer.text.startsWith('구분,내역,')).toBe(true);
    expect(answer.text.endsWith('\r\n')).toBe(true);
    expect(answer.text).toContain('"번역 검수, ""긴급"" 건\n2차 검수 포함"');

    const rows = parseCsv(answer.text);
    expect(rows.every((row) => row.length === 9)).toBe(true);
    const summary = Object.fromEntries(
      rows.filter((row) => row[0] === '요약').map((row) => [row[1], Number(row[7])]),
    );
    expect(summary).toEqual({
      순매출: record.net,
      '등록된 비용': record.expense,
      영업손익: record.profit,
      MRR: record.mrr,
    });
    const costs = rows.filter((row) => row[0] === '비용');
    expect(costs.map((row) => row[1])).toEqual(
      record.costs.map((line) => line.description.replace(/^=/, "'=")),
    );
    const added = costs.find((row) => row[1]?.startsWith('번역 검수'));
    expect(added?.[7]).toBe('125001');
    expect(added?.[8]).toMatch(/^'=HYPERLINK\("http:\/\/example\.invalid"\) · /);
    const payments = rows.filter((row) => row[0] === '결제');
    expect(payments.map((row) => [row[1], Number(row[7])])).toEqual(
      record.ledger.transactions.map((line) => [line.order_id, line.amount_krw]),
    );
  });
});
