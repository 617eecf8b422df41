import { describe, expect, it } from 'vitest';
import { testUser } from '../testing/users';
import { resolveApiBase } from './base';
import { hasPermission } from './permissions';

describe('resolveApiBase', () => {
  it.each([
    ['a browser uses the page origin', undefined, ''],
    [
      'the shell uses its HTTPS origin',
      { apiOrigin: 'https://localhost:8443' },
      'https://localhost:8443/hq-api',
    ],
    [
      'a trailing slash is not doubled',
      { apiOrigin: 'https://hq.tarnwick.kr/' },
      'https://hq.tarnwick.kr/hq-api',
    ],
  ])('%s', (_, shell, base) => {
    expect(resolveApiBase(shell)).toBe(base);
  });

  it.each(['http://localhost:8080', 'tarnwick://localhost', ''])(
    'stops the desktop client on the non-HTTPS origin "%s"',
    (apiOrigin) => {
      expect(() => resolveApiBase({ apiOrigin })).toThrow('데스크톱 API는 HTTPS가 필요합니다');
    },
  );
});

describe('hasPermission', () => {
  const adminOnly = testUser({ permissions: ['docs:admin'] });
  const everything = testUser({ permissions: ['*'] });

  it.each([
    ['only docs:admin', adminOnly, 'docs:admin', true],
    ['only docs:admin', adminOnly, 'docs:read', false],
    ['finance:read', testUser({ permissions: ['finance:read'] }), 'finance:read', true],
    ['hr:read', testUser({ permissions: ['hr:read'] }), 'hr:write', false],
    ['*', everything, 'access:admin', true],
    ['no user', null, 'tasks', false],
  ] as const)('a user holding %s asking for %s', (_, user, permission, expected) => {
    expect(hasPermission(user, permission)).toBe(expected);
  });
});
