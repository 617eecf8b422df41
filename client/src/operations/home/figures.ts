// What the home screen's figures are made of: plain functions of the reads, tested as tables.
import type { FinanceSummary } from '@tarnwick/contract/finance';
import type { Task } from '@tarnwick/contract/tasks';
import { formatWon } from '../../core/ui/format';

/** From the first of the month to today; on the first day of a month both are that day. */
export function monthToDate(today: string): { start: string; end: string } {
  return { start: `${today.slice(0, 8)}01`, end: today };
}

const longSeoulDate = new Intl.DateTimeFormat('ko-KR', {
  timeZone: 'Asia/Seoul',
  year: 'numeric',
  month: 'long',
  day: 'numeric',
  weekday: 'short',
});

/**
 * "2025년 3월 7일 (금)": the date in Seoul, whatever zone the machine is set to. Put together from
 * the parts because ICU versions differ on the brackets around the weekday.
 */
export function seoulLongDate(at: Date): string {
  const part = (type: Intl.DateTimeFormatPartTypes) =>
    longSeoulDate.formatToParts(at).find((candidate) => candidate.type === type)?.value ?? '';
  return `${part('year')}년 ${part('month')} ${part('day')}일 (${part('weekday')})`;
}

/** Every status but "done" counts as open, unknown ones included; "—" while there is no list. */
export function openTaskCount(tasks: readonly Pick<Task, 'status'>[] | undefined): string {
  if (!tasks) return '—';
  return String(tasks.filter((task) => task.status !== 'done').length);
}

/** The month's net revenue card: only with "finance:read", and "확정 불가" until it is known. */
export function netRevenue(
  mayRead: boolean,
  finance: Partial<FinanceSummary> | undefined,
): { value: string; note: string } {
  const ledger = finance?.ledger;
  return {
    value: mayRead ? formatWon(finance?.net) : '권한 제한',
    note: ledger?.state === 'live' ? (ledger.source ?? '') : '실데이터 연동 대기',
  };
}
