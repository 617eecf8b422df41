import { z } from 'zod';
import {
  COST_CATEGORIES,
  FINANCE_BASES,
  type CostBody as CostBodyType,
  type FinanceBasis,
  type FinanceRecord,
} from '@tarnwick/contract/finance';
import { permitted } from '../auth/guard.ts';
import { HttpError } from '../http/errors.ts';
import type { ApiRouter } from '../routes/types.ts';
import { isCalendarDate } from './calendar.ts';
import { financeCsv } from './csv.ts';
import type { Period } from './store.ts';

export const PERIOD_REVERSED = '조회 시작일이 종료일보다 늦습니다.';
export const BASIS_UNKNOWN = '조회 기준은 pnl 또는 cash 중 하나여야 합니다.';
export const COST_INVALID = {
  description: '내역을 300자 이내로 입력하세요.',
  category: `분류는 ${COST_CATEGORIES.join(', ')} 중 하나여야 합니다.`,
  amount: '금액은 0 이상, 소수점 넷째 자리까지의 숫자로 입력하세요.',
  incurred_at: '귀속일이 올바른 날짜가 아닙니다.',
  evidence: '증빙 참조는 300자 이내로 입력하세요.',
  fx_rate: '환율은 0보다 큰 숫자여야 합니다.',
  vat_included: 'VAT 포함 여부가 필요합니다.',
} as const;
const AMOUNT_LIMIT = 1e13;

const DECIMAL = /^\d{1,14}(\.\d{1,4})?$/;
const SEOUL_DAY_TIME = /^(\d{4}-\d{2}-\d{2})T00:00:00\+09:00$/;

function dateParam(query: URLSearchParams, name: 'start' | 'end'): string {
  const label = name === 'start' ? '조회 시작일' : '조회 종료일';
  const value = query.get(name) ?? '';
  if (value === '') throw new HttpError(422, `${label}을 입력하세요.`);
  if (!isCalendarDate(value))
    throw new HttpError(422, `${label}이 올바른 날짜가 아닙니다 (YYYY-MM-DD).`);
  return value;
}

/** Both ends as Seoul calendar days, the start no later than the end. */
export function periodOf(query: URLSearchParams): Period {
  const start = dateParam(query, 'start');
  const end = dateParam(query, 'end');
  if (start > end) throw new HttpError(422, PERIOD_REVERSED);
  return { start, end };
}

function basisOf(query: URLSearchParams): FinanceBasis {
  const basis = query.get('basis') ?? 'pnl';
  if (!(FINANCE_BASES as readonly string[]).includes(basis))
    throw new HttpError(422, BASIS_UNKNOWN);
  return basis as FinanceBasis;
}

// Field by field, so the dialog can show which entry to correct in words rather than a field list.
const CostBody = z.unknown().transform((value, context): CostBodyType => {
  const body = (typeof value === 'object' && value !== null ? value : {}) as Record<
    string,
    unknown
  >;
  const text = (key: keyof CostBodyType) => (typeof body[key] === 'string' ? body[key] : null);
  const refuse = (key: keyof typeof COST_INVALID) => {
    context.addIssue({ code: 'custom', message: COST_INVALID[key] });
    return z.NEVER;
  };
  const description = text('description');
  if (description === null || description.trim() === '' || description.length > 300)
    return refuse('description');
  const category = text('category');
  if (category === null || !(COST_CATEGORIES as readonly string[]).includes(category))
    return refuse('category');
  const amount = text('amount')?.trim() ?? '';
  if (!DECIMAL.test(amount) || Number(amount) >= AMOUNT_LIMIT) return refuse('amount');
  const incurredAt = text('incurred_at') ?? '';
  const day = SEOUL_DAY_TIME.exec(incurredAt)?.[1];
  if (!day || !isCalendarDate(day)) return refuse('incurred_at');
  const evidence = text('evidence');
  if (evidence === null || evidence.length > 300) return refuse('evidence');
  const fxRate = text('fx_rate')?.trim() ?? '';
  if (!DECIMAL.test(fxRate) || !(Number(fxRate) > 0)) return refuse('fx_rate');
  if (typeof body.vat_included !== 'boolean') return refuse('vat_included');
  return {
    description,
    category,
    amount,
    incurred_at: incurredAt,
    evidence,
    fx_rate: fxRate,
    vat_included: body.vat_included,
  };
});

export function registerFinance(router: ApiRouter): void {
  router.get('/finance', ({ request, query, services: workspace }): { body: FinanceRecord } => {
    permitted(workspace, request, 'finance:read');
    return { body: workspace.finance.record(periodOf(query), basisOf(query)) };
  });

  router.post('/finance/costs', async ({ request, json, services: workspace }) => {
    const { member } = permitted(workspace, request, 'finance:read', {
      action: 'finance.cost.create',
    });
    const body = await json(CostBody);
    const cost = workspace.finance.addCost(body);
    workspace.audit.record({
      action: 'finance.cost.create',
      actorId: member.id,
      targetId: cost.id,
    });
    return { status: 201, body: cost };
  });

  router.post('/finance/close', ({ request, query, services: workspace }) => {
    const target = `${query.get('start') ?? ''}~${query.get('end') ?? ''}`;
    const { member } = permitted(workspace, request, 'finance:read', {
      action: 'finance.close',
      targetId: target,
    });
    const period = periodOf(query);
    workspace.finance.close(period);
    workspace.audit.record({ action: 'finance.close', actorId: member.id, targetId: target });
    return { body: { costs_complete: true, start: period.start, end: period.end } };
  });

  router.get('/finance/export', ({ request, query, services: workspace }) => {
    permitted(workspace, request, 'finance:read');
    const period = periodOf(query);
    const csv = financeCsv(workspace.finance.record(period, 'pnl'), period);
    return {
      raw: { data: csv, contentType: 'text/csv; charset=utf-8; header=present' },
      headers: { 'Content-Disposition': 'attachment; filename="Tarnwick-HQ-finance.csv"' },
    };
  });
}
