import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { formatSeoulDateTime, formatWon, todaySeoul } from './format';

// Seoul must come from the formatting, never from the machine: run in a zone far from it.
beforeAll(() => {
  process.env.TZ = 'America/Los_Angeles';
  expect(new Date('2026-01-01T00:00:00Z').getTimezoneOffset()).not.toBe(-540);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('formatWon', () => {
  it.each([
    [0, '₩0'],
    [null, '확정 불가'],
    [undefined, '확정 불가'],
    [99.5, '₩100'],
    [1234567, '₩1,234,567'],
    ['2500000', '₩2,500,000'],
    [-42000, '-₩42,000'],
    ['미정', '확정 불가'],
    ['', '확정 불가'],
  ])('%o → %s', (value, text) => {
    expect(formatWon(value)).toBe(text);
  });
});

describe('formatSeoulDateTime', () => {
  it.each([
    ['', '확인 이력 없음'],
    [null, '확인 이력 없음'],
    [undefined, '확인 이력 없음'],
    ['not a time', 'not a time'],
  ])('%o → %s', (value, text) => {
    expect(formatSeoulDateTime(value)).toBe(text);
  });

  // The day-period word depends on the engine's locale data ("오후" in browsers), the clock does not.
  it.each([
    ['2024-01-05T06:04:05Z', /^2024\. 1\. 5\. (오후|PM) 3:04:05$/],
    ['2024-12-31T15:30:00Z', /^2025\. 1\. 1\. (오전|AM) 12:30:00$/],
    ['2024-01-05T15:04:05+09:00', /^2024\. 1\. 5\. (오후|PM) 3:04:05$/],
  ])('shows %s on the Seoul wall clock', (value, pattern) => {
    expect(formatSeoulDateTime(value)).toMatch(pattern);
  });
});

describe('todaySeoul', () => {
  it.each([
    ['2026-03-31T23:30:00Z', '2026-04-01'],
    ['2026-12-31T14:59:59Z', '2026-12-31'],
    ['2026-12-31T15:00:00Z', '2027-01-01'],
  ])('at %s is %s', (now, day) => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(now));
    expect(todaySeoul()).toBe(day);
  });
});
