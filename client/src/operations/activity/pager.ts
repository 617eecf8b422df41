import { PAGE_SIZE } from './api';

export interface PagerState {
  previous: boolean;
  next: boolean;
  label: string;
}

/**
 * Only a full page can have a successor: the server answers fewer than a page only at the end, and
 * a page still loading (no count yet) has none to offer.
 */
export function pagerState(offset: number, count: number | undefined): PagerState {
  return {
    previous: offset > 0,
    next: count === PAGE_SIZE,
    label: `${offset + 1}번째부터`,
  };
}

export const previousOffset = (offset: number) => Math.max(0, offset - PAGE_SIZE);
export const nextOffset = (offset: number) => offset + PAGE_SIZE;

/** The trail's ids are text; anything else is shown as text rather than breaking the row. */
export function idText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value === null || value === undefined) return '';
  return String(value);
}

export const shortActor = (value: unknown) => idText(value).slice(0, 8);
export const shortTarget = (value: unknown) => idText(value).slice(0, 16) || '—';
