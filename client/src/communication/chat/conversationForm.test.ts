import { describe, expect, it } from 'vitest';
import { afterSent } from './conversationForm';

describe('afterSent', () => {
  it.each([
    ['nothing typed since', '안녕', '안녕', ''],
    ['typed on after it', '안녕 또 만나요', '안녕', '또 만나요'],
    ['replaced while it was on its way', '전혀 다른 글', '안녕', '전혀 다른 글'],
    ['emptied while it was on its way', '', '안녕', ''],
  ])('%s', (_, now, sent, left) => {
    expect(afterSent(now, sent)).toBe(left);
  });
});
