import { describe, expect, it } from 'vitest';
import { signatureTemplate } from '../../core/testing/signatures';
import { createTemplateBody, layoutKeys, policyBody, profileInputs } from './adminForms';

function form(entries: [string, string][]): FormData {
  const data = new FormData();
  for (const [key, value] of entries) data.append(key, value);
  return data;
}

const POLICY_TEXTS: [string, string][] = [
  ['company_name', '타른윅 주식회사'],
  ['company_name_en', 'Tarnwick Inc.'],
  ['notice', ''],
];

describe('the policy body', () => {
  it('always requires the three fixed fields, in default order among the ticked ones', () => {
    const body = policyBody(
      form([
        ...POLICY_TEXTS,
        ['required_fields', 'social_links'],
        ['required_fields', 'job_title'],
        ['editable', 'phone'],
        ['social', '[{"label":"GitHub","url":"https://github.com/tarnwick"}]'],
      ]),
    );
    expect(body.required_fields).toEqual([
      'display_name',
      'job_title',
      'company_name',
      'work_email',
      'social_links',
    ]);
    expect(body.editable_fields).toEqual(['phone']);
    expect(body.social_links).toEqual([{ label: 'GitHub', url: 'https://github.com/tarnwick' }]);
  });

  it('"직원이 선택" is null, no ticked template an empty list, an empty text no links', () => {
    const body = policyBody(form([...POLICY_TEXTS, ['forced', ''], ['social', '  ']]));
    expect(body).toMatchObject({
      required: false,
      forced_template_id: null,
      allowed_template_ids: [],
      social_links: [],
    });
    expect(
      policyBody(form([...POLICY_TEXTS, ['forced', 't-2'], ['required', 'on']])),
    ).toMatchObject({ required: true, forced_template_id: 't-2' });
  });

  it("throws the parser's own error for invalid JSON", () => {
    expect(() => policyBody(form([...POLICY_TEXTS, ['social', '[{"label":']]))).toThrow(
      SyntaxError,
    );
  });
});

describe('template creation', () => {
  it.each([
    ['quenda-card', 'quenda'],
    ['tarnwick-banner-2026', 'tarnwick'],
    ['plain', 'plain'],
  ])('layout %s is brand %s', (layout, brand) => {
    expect(
      createTemplateBody(
        form([
          ['layout', layout],
          ['name', '새 서명'],
          ['description', ''],
        ]),
      ),
    ).toEqual({
      brand_id: brand,
      layout_key: layout,
      name: '새 서명',
      description: '',
      published: false,
    });
  });

  it('lists each layout key once in first-seen order, retired ones included', () => {
    expect(layoutKeys([])).toEqual([]);
    expect(
      layoutKeys([
        signatureTemplate('a', { layout_key: 'quenda-card', retired: true }),
        signatureTemplate('b', { layout_key: 'tarnwick-classic' }),
        signatureTemplate('c', { layout_key: 'quenda-card' }),
      ]),
    ).toEqual(['quenda-card', 'tarnwick-classic']);
  });
});

it('a loaded profile fills all six inputs, absent values empty', () => {
  expect(profileInputs({ phone: '010', job_title: 3 })).toEqual({
    display_name_en: '',
    job_title: '',
    job_title_en: '',
    department: '',
    phone: '010',
    custom_tagline: '',
  });
});
