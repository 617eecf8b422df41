import { describe, expect, it } from 'vitest';
import type { SignaturePreference } from '@tarnwick/contract/signatures';
import { brandPolicy, signatureContext, signatureTemplate } from '../../core/testing/signatures';
import {
  BRAND_WITHOUT_IDENTITY,
  choosingCard,
  fieldRows,
  listedFields,
  movedUp,
  overrideValue,
  savedPreference,
} from './preference';

const base: SignaturePreference = { identity_id: 'mbx-t', selection: 'default' };

describe('the field list', () => {
  it.each([
    [
      'no order',
      undefined,
      'display_name job_title department company_name work_email phone website_url custom_tagline social_links',
    ],
    [
      'an empty order',
      [],
      'display_name job_title department company_name work_email phone website_url custom_tagline social_links',
    ],
    [
      'a partial order',
      ['phone', 'display_name'],
      'phone display_name job_title department company_name work_email website_url custom_tagline social_links',
    ],
    [
      'a repeated key',
      ['phone', 'phone', 'department'],
      'phone department display_name job_title company_name work_email website_url custom_tagline social_links',
    ],
  ])('%s', (_, order, expected) => {
    expect(listedFields({ ...base, field_order: order }).join(' ')).toBe(expected);
  });

  it('moving the third field up gives all nine keys even without a stored order', () => {
    expect(movedUp(base, 2)).toEqual([
      'display_name',
      'department',
      'job_title',
      'company_name',
      'work_email',
      'phone',
      'website_url',
      'custom_tagline',
      'social_links',
    ]);
    expect(movedUp(base, 0)).toEqual(listedFields(base));
  });

  it('ticks required and unlisted keys, and locks the required ones', () => {
    const rows = fieldRows(
      { ...base, field_visibility: { phone: false, job_title: false, department: true } },
      brandPolicy({ required_fields: ['display_name', 'job_title', 'company_name', 'work_email'] }),
    );
    const row = (key: string) => rows.find((candidate) => candidate.key === key);
    expect(row('job_title')).toEqual({
      key: 'job_title',
      label: '직책 · 필수',
      checked: true,
      required: true,
    });
    expect(row('phone')).toMatchObject({ label: '업무 전화', checked: false, required: false });
    expect(row('website_url')).toMatchObject({ checked: true, required: false });
    // Always required even if a policy were to leave them out.
    expect(fieldRows(base, brandPolicy({ required_fields: [] }))[0]).toMatchObject({
      key: 'display_name',
      required: true,
    });
  });
});

describe('overrides', () => {
  it.each([
    ['an empty override stays empty', { phone: '' }, ''],
    ['an override wins', { phone: '010-1' }, '010-1'],
    ['no override shows the profile', {}, '02-6951-2000'],
  ])('%s', (_, overrides, expected) => {
    expect(overrideValue({ ...base, overrides }, { phone: '02-6951-2000' }, 'phone')).toBe(
      expected,
    );
  });
});

describe('choosing a card', () => {
  const context = signatureContext({
    preferences: [
      { identity_id: 'mbx-q', selection: 'none', locale: 'en' },
      { identity_id: 'mbx-q', selection: 'ignored' },
    ],
  });

  it('keeps the edits for a card of the same brand', () => {
    const editing = { ...base, locale: 'en' as const };
    expect(choosingCard(context, editing, signatureTemplate('t-2'))).toEqual({
      ...editing,
      selection: 't-2',
    });
  });

  it("switches to the other brand's first identity with its saved preference", () => {
    expect(choosingCard(context, base, signatureTemplate('q-1', { brand_id: 'quenda' }))).toEqual({
      identity_id: 'mbx-q',
      selection: 'q-1',
      locale: 'en',
    });
  });

  it('refuses a brand without an identity', () => {
    const single = signatureContext({ identities: context.identities.slice(0, 1) });
    expect(choosingCard(single, base, signatureTemplate('q-1', { brand_id: 'quenda' }))).toEqual({
      error: BRAND_WITHOUT_IDENTITY,
    });
  });

  it('the first saved record of an identity counts, else the default', () => {
    expect(savedPreference(context, 'mbx-q').selection).toBe('none');
    expect(savedPreference(context, 'mbx-t')).toEqual({
      identity_id: 'mbx-t',
      selection: 'default',
    });
  });
});
