// Money is always Korean won and time always Seoul time, whatever zone the machine is set to.

// Made on first use: building a formatter loads the locale and time zone data, which the sign-in
// screen never needs.
function once<T>(make: () => T): () => T {
  let made: T | undefined;
  return () => (made ??= make());
}

const won = once(
  () =>
    new Intl.NumberFormat('ko-KR', {
      style: 'currency',
      currency: 'KRW',
      maximumFractionDigits: 0,
    }),
);

const seoulDateTime = once(
  () =>
    new Intl.DateTimeFormat('ko-KR', {
      timeZone: 'Asia/Seoul',
      year: 'numeric',
      month: 'numeric',
      day: 'numeric',
      hour: 'numeric',
      minute: '2-digit',
      second: '2-digit',
    }),
);

// The "sv-SE" short date is exactly YYYY-MM-DD.
const seoulDate = once(() => new Intl.DateTimeFormat('sv-SE', { timeZone: 'Asia/Seoul' }));

export const UNDETERMINED_AMOUNT = '확정 불가';
export const NEVER_CHECKED = '확인 이력 없음';

/**
 * Zero is an amount (₩0); only a missing value is "확정 불가". Text that is no number is not one
 * either, nor blank text, which Number() would read as 0.
 */
export function formatWon(value: number | string | null | undefined): string {
  if (value === null || value === undefined) return UNDETERMINED_AMOUNT;
  if (typeof value === 'string' && value.trim() === '') return UNDETERMINED_AMOUNT;
  const amount = Number(value);
  if (Number.isNaN(amount)) return UNDETERMINED_AMOUNT;
  return won().format(amount);
}

/** An unreadable time is shown as the server sent it rather than as "Invalid Date". */
export function formatSeoulDateTime(value: string | null | undefined): string {
  if (value === null || value === undefined || value === '') return NEVER_CHECKED;
  const text = String(value);
  const time = new Date(text);
  if (Number.isNaN(time.getTime())) return text;
  return seoulDateTime().format(time);
}

/** The Seoul calendar day of `time`, as YYYY-MM-DD. */
export function seoulDay(time: Date): string {
  return seoulDate().format(time);
}

export function todaySeoul(): string {
  return seoulDay(new Date());
}
