import type { CostBody, FinanceBasis, FinanceRecord } from '@tarnwick/contract/finance';
import { downloadFile, pathQuery } from '../../core/api/client';
import { useWrite } from '../../core/api/write';
import { closePath, comparisonPath, exportPath, financePath, type Period } from './figures';
import { useRead } from '../../core/api/read';

/** Every read of the screen (and the home dashboard's month) starts with this path. */
export const FINANCE_PATH = '/finance';
export const EXPORT_FILE_NAME = 'Tarnwick-HQ-finance.csv';

/** The period's record; each period and basis is a cache entry of its own. */
export function useFinance(period: Period, basis: FinanceBasis) {
  return useRead(pathQuery<FinanceRecord>(financePath(period, basis)));
}

/** Last month's net revenue, read only while the comparison is on and its period is known. */
export function useComparison(period: Period | null, on: boolean) {
  const path = period ? comparisonPath(period) : `${FINANCE_PATH}?comparison=none`;
  return useRead(pathQuery<Pick<FinanceRecord, 'net'>>(path, on && period !== null));
}

/** `key` is the opening's request key: a retry after a lost answer is the same cost. */
export function useRegisterCost() {
  return useWrite<{ body: CostBody; key: string }>({
    method: 'POST',
    path: () => `${FINANCE_PATH}/costs`,
    body: ({ body }) => body,
    invalidates: [FINANCE_PATH],
    requestKey: ({ key }) => key,
  });
}

export function useCloseMonth() {
  return useWrite<Period>({
    method: 'POST',
    path: closePath,
    body: () => ({}),
    invalidates: [FINANCE_PATH],
  });
}

export function exportFinanceCsv(start: string, end: string): Promise<void> {
  return downloadFile(exportPath({ start, end }), EXPORT_FILE_NAME);
}
