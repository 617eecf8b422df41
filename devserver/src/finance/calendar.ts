// Seoul calendar days as the finance ledger counts them. Seoul keeps UTC+9 all year, so a day is a
// fixed 24-hour span and date arithmetic can stay in UTC.

const DAY_MS = 86_400_000;
const SEOUL_OFFSET_MS = 9 * 3_600_000;
const DATE = /^\d{4}-\d{2}-\d{2}$/;

/** A YYYY-MM-DD text that names a real day (no 2026-02-30). */
export function isCalendarDate(text: string): boolean {
  if (!DATE.test(text)) return false;
  const time = Date.parse(`${text}T00:00:00Z`);
  return !Number.isNaN(time) && new Date(time).toISOString().startsWith(text);
}

/** The Seoul calendar day of an instant. */
export function seoulDate(time: number): string {
  return new Date(time + SEOUL_OFFSET_MS).toISOString().slice(0, 10);
}

/** The instant a Seoul day begins. */
export function seoulMidnight(date: string): number {
  return Date.parse(`${date}T00:00:00+09:00`);
}

export function addDays(date: string, days: number): string {
  return new Date(Date.parse(`${date}T00:00:00Z`) + days * DAY_MS).toISOString().slice(0, 10);
}

/** An instant written the way the ledger hands times out: Seoul wall clock with its offset. */
export function seoulTimeText(time: number): string {
  return `${new Date(time + SEOUL_OFFSET_MS).toISOString().slice(0, 19)}+09:00`;
}

/** Every day from `first` to `last`, both included. */
export function* days(first: string, last: string): Generator<string> {
  for (let day = first; day <= last; day = addDays(day, 1)) yield day;
}
