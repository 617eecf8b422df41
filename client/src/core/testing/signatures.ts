// Signature records of the contract's shape for the tests of the picker and the signature screens.
import type {
  BrandPolicy,
  SignatureContext,
  SignatureTemplate,
} from '@tarnwick/contract/signatures';

export function brandPolicy(overrides: Partial<BrandPolicy> = {}): BrandPolicy {
  return {
    brand_id: 'tarnwick',
    required: false,
    forced_template_id: null,
    allowed_template_ids: [],
    required_fields: ['display_name', 'company_name', 'work_email'],
    editable_fields: ['phone', 'custom_tagline'],
    company_name: '타른윅 주식회사',
    company_name_en: 'Tarnwick Inc.',
    notice: '',
    social_links: [],
    ...overrides,
  };
}

export function signatureTemplate(
  id: string,
  overrides: Partial<SignatureTemplate> = {},
): SignatureTemplate {
  return {
    id,
    brand_id: 'tarnwick',
    layout_key: 'tarnwick-classic',
    name: id,
    description: '',
    version: 1,
    published: true,
    retired: false,
    sample: { preview_html: `<p>${id} 샘플</p>` },
    ...overrides,
  };
}

export function signatureContext(overrides: Partial<SignatureContext> = {}): SignatureContext {
  return {
    identities: [
      { id: 'mbx-t', address: 'harin.kim@tarnwick.kr', brand_id: 'tarnwick' },
      { id: 'mbx-q', address: 'harin.kim@quenda.kr', brand_id: 'quenda' },
    ],
    policies: [brandPolicy(), brandPolicy({ brand_id: 'quenda', company_name: 'Quenda' })],
    variants: [],
    preferences: [],
    profile: { display_name: '김하린', phone: '02-6951-2000', custom_tagline: '' },
    display_name: '김하린',
    capture_enabled: false,
    can_admin: false,
    ...overrides,
  };
}
