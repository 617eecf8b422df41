import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '@tarnwick/contract/chat';
import { ARRIVALS_WINDOW_MS, createArrivals } from './arrivals';

const message = (id: string, author = '이준호', userId = '4'): ChatMessage => ({
  id,
  author,
  user_id: userId,
  created_at: '2026-12-15T01:00:00Z',
  edited: false,
  pinned: false,
  body: `본문 ${id}`,
  parent_id: '',
  reactions: {},
});

const OWN = '1';

describe('arrivals', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function heard(reads: [string, ChatMessage[]][]) {
    const said: string[] = [];
    const arrivals = createArrivals((text) => said.push(text));
    for (const [view, items] of reads) arrivals.read(view, items, OWN);
    vi.advanceTimersByTime(ARRIVALS_WINDOW_MS);
    return said;
  }

  const first = [message('a'), message('b')];

  it.each<[string, [string, ChatMessage[]][], string[]]>([
    ['nothing for the first read of a conversation', [['general', first]], []],
    [
      'nothing for the same messages again',
      [
        ['general', first],
        ['general', first],
      ],
      [],
    ],
    [
      'one message by its author and text',
      [
        ['general', first],
        ['general', [...first, message('c', '오세린', '7')]],
      ],
      ['오세린: 본문 c'],
    ],
    [
      'nothing of the member’s own messages',
      [
        ['general', first],
        ['general', [...first, message('mine', '김하린', OWN)]],
      ],
      [],
    ],
    [
      'a burst over several reads as one count',
      [
        ['general', first],
        ['general', [...first, message('c')]],
        ['general', [...first, message('c'), message('d', '오세린', '7'), message('e')]],
      ],
      ['새 메시지 3개 · 이준호, 오세린'],
    ],
    [
      'nothing gathered for a conversation left before it was said',
      [
        ['general', first],
        ['general', [...first, message('c')]],
        ['dm-1', [message('x')]],
      ],
      [],
    ],
  ])('says %s', (_, reads, expected) => {
    expect(heard(reads)).toEqual(expected);
  });

  it('says a later burst again, ten messages a second in one sentence per window', () => {
    const said: string[] = [];
    const arrivals = createArrivals((text) => said.push(text));
    const items: ChatMessage[] = [message('a')];
    arrivals.read('general', items, OWN);
    for (let index = 0; index < 30; index += 1) {
      items.push(message(`n${index}`));
      arrivals.read('general', [...items], OWN);
      vi.advanceTimersByTime(100);
    }
    vi.advanceTimersByTime(ARRIVALS_WINDOW_MS);
    expect(said.length).toBeLessThanOrEqual(3);
    expect(said.every((text) => text.startsWith('새 메시지'))).toBe(true);
  });
});
