import { describe, expect, it } from 'vitest';
import { isSetupFragment, readSetupToken } from './setupToken';

describe('the owner link', () => {
  it.each([
    ['#/setup?token=abc', true, 'abc'],
    ['#/setup?token=a%2Bb&x=1', true, 'a+b'],
    ['#/setup?token=abc?token=other', true, 'abc'],
    ['#/setup', true, ''],
    ['#/setup?other=1', true, ''],
    ['#/settings?token=abc', false, 'abc'],
    ['', false, ''],
  ])('%s', (hash, setup, token) => {
    expect(isSetupFragment(hash)).toBe(setup);
    expect(readSetupToken(hash)).toBe(token);
  });
});
