import {
  ALWAYS_REQUIRED_FIELDS,
  DEFAULT_FIELD_ORDER,
  type BrandPolicy,
  type SignatureContext,
  type SignaturePreference,
  type SignatureTemplate,
} from '@tarnwick/contract/signatures';
import { fieldLabel } from '../../core/signatures/fields';

/** The identity's saved preference (the first record for it counts), or its default. */
export function savedPreference(
  context: SignatureContext,
  identityId: string,
): SignaturePreference {
  const saved = context.preferences.find((preference) => preference.identity_id === identityId);
  return saved ? structuredClone(saved) : { identity_id: identityId, selection: 'default' };
}

/** The preference's order, then the default keys it lacks; each key once, first occurrence kept. */
export function listedFields(preference: SignaturePreference): string[] {
  const order = preference.field_order ?? [];
  if (order.length === 0) return [...DEFAULT_FIELD_ORDER];
  return [...new Set([...order, ...DEFAULT_FIELD_ORDER])];
}

/** The whole list as displayed, with the key at `index` swapped with the one above it. */
export function movedUp(preference: SignaturePreference, index: number): string[] {
  const keys = listedFields(preference);
  const above = keys[index - 1];
  const key = keys[index];
  if (index < 1 || above === undefined || key === undefined) return keys;
  keys[index - 1] = key;
  keys[index] = above;
  return keys;
}

export interface FieldRow {
  key: string;
  label: string;
  checked: boolean;
  required: boolean;
}

export function fieldRows(
  preference: SignaturePreference,
  policy: BrandPolicy | undefined,
): FieldRow[] {
  const required = new Set<string>([...ALWAYS_REQUIRED_FIELDS, ...(policy?.required_fields ?? [])]);
  return listedFields(preference).map((key) => {
    const isRequired = required.has(key);
    return {
      key,
      label: isRequired ? `${fieldLabel(key)} · 필수` : fieldLabel(key),
      checked: isRequired || preference.field_visibility?.[key] !== false,
      required: isRequired,
    };
  });
}

/** An override is shown whenever it is set, an empty one included; then the profile's value. */
export function overrideValue(
  preference: SignaturePreference,
  profile: Record<string, string>,
  key: string,
): string {
  return preference.overrides?.[key] ?? profile[key] ?? '';
}

export const BRAND_WITHOUT_IDENTITY = '이 브랜드의 발신 계정 권한이 필요합니다.';

/**
 * The preference after choosing a template card: the edited one when the card is of the same brand,
 * otherwise the saved one of the brand's first identity (which switches the identity).
 */
export function choosingCard(
  context: SignatureContext,
  editing: SignaturePreference,
  template: SignatureTemplate,
): SignaturePreference | { error: string } {
  const target = context.identities.find((identity) => identity.brand_id === template.brand_id);
  if (!target) return { error: BRAND_WITHOUT_IDENTITY };
  const current = context.identities.find((identity) => identity.id === editing.identity_id);
  const start =
    current?.brand_id === template.brand_id ? editing : savedPreference(context, target.id);
  return { ...start, selection: template.id };
}
