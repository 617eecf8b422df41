import { describe, expect, it } from 'vitest';
import { classificationChoices, policyFormDefaults, splitList, toPolicyBody } from './policyForm';

describe('policy lists', () => {
  it.each([
    ['HR, , FINANCE,', ['HR', 'FINANCE']],
    ['  HR  ,FINANCE  ', ['HR', 'FINANCE']],
    ['ENGINEER,SUPPORT,ENGINEER', ['ENGINEER', 'SUPPORT', 'ENGINEER']],
    ['', []],
    ['   ', []],
    [',', []],
    [' , ,,  ,', []],
    ['\t2,\n6 ', ['2', '6']],
    ['재무팀 리드', ['재무팀 리드']],
  ])('%j is sent as %j', (text, expected) => {
    expect(splitList(text)).toEqual(expected);
  });

  it('builds the whole body from the form, never [""] for a blank list', () => {
    expect(
      toPolicyBody({ classification: '기밀', roles: ' , ', users: ',,', download: false }),
    ).toEqual({ classification: '기밀', roles: [], users: [], download: false });
    expect(
      toPolicyBody({
        classification: 'CEO 전용',
        roles: 'HR, ,FINANCE,',
        users: '6',
        download: true,
      }),
    ).toEqual({
      classification: 'CEO 전용',
      roles: ['HR', 'FINANCE'],
      users: ['6'],
      download: true,
    });
  });

  it('presets the form from the policy, joined with ", "', () => {
    expect(
      policyFormDefaults({
        classification: '일반 내부',
        roles: ['HR', 'FINANCE'],
        users: ['2', '6'],
        download: true,
      }),
    ).toEqual({ classification: '일반 내부', roles: 'HR, FINANCE', users: '2, 6', download: true });
    expect(
      policyFormDefaults({ classification: '기밀', roles: [], users: [], download: false }),
    ).toEqual({ classification: '기밀', roles: '', users: '', download: false });
  });

  it.each([
    ['기밀', ['CEO 전용', '기밀', '일반 내부']],
    ['대외비', ['대외비', 'CEO 전용', '기밀', '일반 내부']],
  ])('offers the grades for a policy of %s', (current, offered) => {
    expect(classificationChoices(current)).toEqual(offered);
  });
});
