import {
  ALWAYS_REQUIRED_FIELDS,
  DEFAULT_FIELD_ORDER,
  PERSONAL_PROFILE_FIELDS,
  type EmployeeProfile,
  type PolicyUpdateRequest,
  type SignatureTemplate,
  type TemplateCreateRequest,
} from '@tarnwick/contract/signatures';
import type { FormEvent } from 'react';

/** The submitted form's values; the page itself stays where it is. */
export const formOf = (event: FormEvent<HTMLFormElement>) => {
  event.preventDefault();
  return new FormData(event.currentTarget);
};

/** Each layout key once, in the order it first occurs; retired templates keep theirs listed. */
export function layoutKeys(templates: readonly SignatureTemplate[]): string[] {
  return [...new Set(templates.map((template) => template.layout_key))];
}

/** The brand is never chosen separately: it is the layout key up to its first "-". */
export function createTemplateBody(form: FormData): TemplateCreateRequest {
  const layout = String(form.get('layout') ?? '');
  const dash = layout.indexOf('-');
  return {
    brand_id: dash < 0 ? layout : layout.slice(0, dash),
    layout_key: layout,
    name: String(form.get('name') ?? ''),
    description: String(form.get('description') ?? ''),
    published: form.get('published') !== null,
  };
}

export function editTemplateBody(form: FormData) {
  return {
    name: String(form.get('name') ?? ''),
    description: String(form.get('description') ?? ''),
    published: form.get('published') !== null,
  };
}

/** Keys that may be ticked as extra required fields: the ordered ones that are not always required. */
export const OPTIONAL_REQUIRED_FIELDS: readonly string[] = DEFAULT_FIELD_ORDER.filter(
  (key) => !(ALWAYS_REQUIRED_FIELDS as readonly string[]).includes(key),
);

/**
 * The policy as the server takes it. The social-link text is parsed here, so invalid JSON throws the
 * parser's own error before anything is sent; an empty text is no links.
 */
export function policyBody(form: FormData): PolicyUpdateRequest {
  const ticked = new Set(form.getAll('required_fields').map(String));
  const social = String(form.get('social') ?? '').trim();
  const forced = String(form.get('forced') ?? '');
  return {
    required: form.get('required') !== null,
    forced_template_id: forced === '' ? null : forced,
    allowed_template_ids: form.getAll('allowed').map(String),
    editable_fields: form.getAll('editable').map(String),
    required_fields: DEFAULT_FIELD_ORDER.filter(
      (key) => (ALWAYS_REQUIRED_FIELDS as readonly string[]).includes(key) || ticked.has(key),
    ),
    company_name: String(form.get('company_name') ?? ''),
    company_name_en: String(form.get('company_name_en') ?? ''),
    notice: String(form.get('notice') ?? ''),
    social_links: social === '' ? [] : (JSON.parse(social) as PolicyUpdateRequest['social_links']),
  };
}

export function emptyProfile(): EmployeeProfile {
  return Object.fromEntries(PERSONAL_PROFILE_FIELDS.map((key) => [key, ''])) as EmployeeProfile;
}

/** Every one of the six keys, an absent value as an empty input. */
export function profileInputs(answer: Partial<Record<string, unknown>>): EmployeeProfile {
  return Object.fromEntries(
    PERSONAL_PROFILE_FIELDS.map((key) => {
      const value = answer[key];
      return [key, typeof value === 'string' ? value : ''];
    }),
  ) as EmployeeProfile;
}
