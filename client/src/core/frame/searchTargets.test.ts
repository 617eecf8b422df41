import { describe, expect, it } from 'vitest';
import type { Permission } from '@tarnwick/contract/auth';
import { testUser } from '../testing/users';
import {
  labelMatches,
  matchingMenuItems,
  resultPath,
  searchesServer,
  searchPath,
} from './searchTargets';

const labels = (permissions: Permission[], text: string) =>
  matchingMenuItems(testUser({ permissions }), text).map((entry) => entry.label);

describe('menu entries in the palette', () => {
  it.each([
    ['"재무" with finance:read', ['finance:read'], '재무', ['재무']],
    ['"재무" without it', ['tasks'], '재무', []],
    ['no text: every entry the user may open', ['tasks'], '', ['통합 홈', '업무', '설정']],
    ['a part of a label', ['*'], '채팅', ['사내 채팅']],
    ['one character', ['*'], '업', ['업무']],
    ['nothing matching', ['*'], '없음', []],
  ] as const)('%s', (_, permissions, text, expected) => {
    expect(labels([...permissions], text)).toEqual(expected);
  });

  // The labels are Korean today; a Latin one must match in whatever case it is typed.
  it.each([
    ['Quenda Monitor', 'quenda', true],
    ['Quenda Monitor', 'MONITOR', true],
    ['GitHub', 'gith', true],
    ['GitHub', 'hub!', false],
  ])('the label %j holds %j: %s', (label, text, expected) => {
    expect(labelMatches(label, text)).toBe(expected);
  });
});

describe('server results in the palette', () => {
  it.each([
    ['업무', '/tasks'],
    ['메일', '/mail'],
    ['대화', '/chat'],
    ['채널', '/chat'],
    ['', '/chat'],
  ])('the type %j opens %s', (type, path) => {
    expect(resultPath(type)).toBe(path);
  });

  it.each([
    ['', false],
    ['급', false],
    ['급여', true],
    // One character outside the basic plane is two UTF-16 code units.
    ['😀', true],
  ])('the text %j searches the server: %s', (text, expected) => {
    expect(searchesServer(text)).toBe(expected);
  });

  it('sends the text as one URL-encoded query component', () => {
    expect(searchPath('급여 & 비용#1')).toBe(`/search?q=${encodeURIComponent('급여 & 비용#1')}`);
    expect(searchPath('a+b')).toBe('/search?q=a%2Bb');
  });
});
