// E-mail signatures: the field vocabulary, the two brands and the records under "/email/signatures".

export type SignatureFieldKey =
  | 'display_name'
  | 'job_title'
  | 'department'
  | 'company_name'
  | 'work_email'
  | 'phone'
  | 'website_url'
  | 'custom_tagline'
  | 'social_links'
  | 'display_name_en'
  | 'job_title_en';

/** The nine keys a user may order and hide; the two English keys are never offered for either. */
export const DEFAULT_FIELD_ORDER = [
  'display_name',
  'job_title',
  'department',
  'company_name',
  'work_email',
  'phone',
  'website_url',
  'custom_tagline',
  'social_links',
] as const satisfies readonly SignatureFieldKey[];

/** Part of every brand policy's required fields, whatever the administrator ticks. */
export const ALWAYS_REQUIRED_FIELDS = [
  'display_name',
  'company_name',
  'work_email',
] as const satisfies readonly SignatureFieldKey[];

/** The keys a policy may let employees override and that HR records per employee, in this order. */
export const PERSONAL_PROFILE_FIELDS = [
  'display_name_en',
  'job_title',
  'job_title_en',
  'department',
  'phone',
  'custom_tagline',
] as const satisfies readonly SignatureFieldKey[];

export type PersonalProfileField = (typeof PERSONAL_PROFILE_FIELDS)[number];

/** Longest value of a text input that edits the field (overrides, employee profiles). */
export function fieldMaxLength(key: string): number {
  if (key === 'custom_tagline') return 200;
  if (key === 'phone') return 60;
  return 100;
}

export type BrandId = 'tarnwick' | 'quenda';
export const BRAND_IDS: readonly BrandId[] = ['tarnwick', 'quenda'];

export interface SenderIdentity {
  /** The id of the mailbox it sends from. */
  id: string;
  address: string;
  brand_id: string;
}

export interface SocialLink {
  label: string;
  url: string;
}

export interface BrandPolicy {
  brand_id: string;
  required: boolean;
  forced_template_id: string | null;
  /** Empty: every published template of the brand. */
  allowed_template_ids: string[];
  required_fields: string[];
  editable_fields: string[];
  company_name: string;
  company_name_en: string;
  notice: string;
  social_links: SocialLink[];
}

export interface SignatureVariant {
  id: string;
  identity_id: string;
  name: string;
}

export interface SignaturePreference {
  identity_id: string;
  /** "default", "none", a template id, or (mail compose only) "variant:" and a variant id. */
  selection: string;
  locale?: 'ko' | 'en';
  link_style?: 'url' | 'label';
  field_order?: string[];
  field_visibility?: Record<string, boolean>;
  overrides?: Record<string, string>;
}

export interface SignatureContext {
  identities: SenderIdentity[];
  policies: BrandPolicy[];
  variants: SignatureVariant[];
  /** For each identity the first record with its `identity_id` counts. */
  preferences: SignaturePreference[];
  profile: Record<string, string>;
  display_name: string;
  capture_enabled: boolean;
  can_admin: boolean;
}

export interface SignatureTemplate {
  id: string;
  brand_id: string;
  /** Begins with the brand id followed by "-". */
  layout_key: string;
  name: string;
  description: string;
  version: number;
  published: boolean;
  retired: boolean;
  sample: { preview_html: string };
}

export interface RenderedSignature {
  /** Self-contained: images as data addresses, for display, rich copying and the HTML file. */
  preview_html: string;
  /** As it goes into mail: the logo referenced by Content-ID. */
  html: string;
  plain: string;
  template?: { id: string; name: string };
}

/** What the picker sends for its preview; the my-signature page sends a whole preference. */
export interface PreviewSelection {
  identity_id: string;
  selection: string;
}

export type VariantRequest = SignaturePreference & { name: string };
export type TestSendRequest = SignaturePreference & { recipient: string; confirmed: boolean };

export interface TemplateCreateRequest {
  brand_id: string;
  layout_key: string;
  name: string;
  description: string;
  published: boolean;
}

export type TemplateUpdateRequest =
  { name: string; description: string; published: boolean } | { published: boolean };

export type PolicyUpdateRequest = Omit<BrandPolicy, 'brand_id'>;

export type EmployeeProfile = Record<PersonalProfileField, string>;
