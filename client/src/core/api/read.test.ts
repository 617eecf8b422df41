import { describe, expect, it } from 'vitest';
import { soundRead } from './read';

const refetch = () => Promise.resolve();

describe('soundRead', () => {
  it.each([
    ['first read running', 'pending', undefined, null, undefined],
    ['good answer', 'success', { n: 2 }, null, { n: 2 }],
    // The cache still holds { n: 1 } after the re-read failed: it must not be drawn.
    ['failed re-read', 'error', { n: 1 }, new Error('요청 실패 (503)'), undefined],
  ] as const)('%s', (_, status, data, error, shown) => {
    const read = soundRead({ status, data, error, isFetching: false, dataUpdatedAt: 0, refetch });
    expect(read.data).toEqual(shown);
    expect(read.isError).toBe(status === 'error');
    expect(read.error).toBe(error);
  });
});
