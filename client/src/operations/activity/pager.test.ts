import { describe, expect, it } from 'vitest';
import { nextOffset, pagerState, previousOffset, shortActor, shortTarget } from './pager';

describe('the activity pager', () => {
  it.each([
    ['a full page of 100', 0, 100, { previous: false, next: true, label: '1번째부터' }],
    ['a short last page of 99', 0, 99, { previous: false, next: false, label: '1번째부터' }],
    [
      'the empty page after a full one',
      100,
      0,
      { previous: true, next: false, label: '101번째부터' },
    ],
    ['a page still loading', 200, undefined, { previous: true, next: false, label: '201번째부터' }],
  ])('%s', (_, offset, count, expected) => {
    expect(pagerState(offset, count)).toEqual(expected);
  });

  it('moves by 100 and never below the first event', () => {
    expect([nextOffset(0), nextOffset(100)]).toEqual([100, 200]);
    expect([previousOffset(200), previousOffset(100), previousOffset(0)]).toEqual([100, 0, 0]);
  });
});

describe('shortened ids', () => {
  it.each([
    ['', '—'],
    ['7', '7'],
    ['abcdefghijklmnop', 'abcdefghijklmnop'],
    ['abcdefghijklmnopq', 'abcdefghijklmnop'],
    [undefined, '—'],
    [42, '42'],
  ])('the target %j is shown as %j', (target, shown) => {
    expect(shortTarget(target)).toBe(shown);
  });

  it.each([
    ['1', '1'],
    ['12345678', '12345678'],
    ['123456789', '12345678'],
    [null, ''],
  ])('the actor %j is shown as %j', (actor, shown) => {
    expect(shortActor(actor)).toBe(shown);
  });
});
