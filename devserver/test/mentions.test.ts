import { describe, expect, it } from 'vitest';
import { mentionedIn } from '../src/notifications/events.ts';

const people = [
  { id: 1, name: '이준' },
  { id: 2, name: '이준호' },
  { id: 3, name: '최민지' },
  { id: 4, name: 'Ann Lee' },
  { id: 5, name: '' },
];

describe('mentions in a chat message', () => {
  it.each([
    ['@이준호 확인 부탁드려요', [2]],
    ['@이준 확인 부탁드려요', [1]],
    ['@이준호님, @최민지님 보셨나요?', [2, 3]],
    ['@최민지 @최민지', [3]],
    ['@Ann Lee, please look', [4]],
    ['이준호 님 (골뱅이 없이)', []],
    ['메일은 minji@tarnwick.kr 로', []],
    ['@ 이준호', []],
    ['@@최민지', [3]],
    ['끝에 @', []],
  ])('%j mentions %j', (body, ids) => {
    expect([...mentionedIn(body, people)]).toEqual(ids);
  });
});
