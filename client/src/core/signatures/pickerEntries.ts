import type {
  BrandPolicy,
  SignatureContext,
  SignatureTemplate,
} from '@tarnwick/contract/signatures';

export interface PickerEntry {
  value: string;
  label: string;
}

/** The brand policy of an identity of the context; none for an identity the context lacks. */
export function policyForIdentity(
  context: SignatureContext | undefined,
  identityId: string,
): BrandPolicy | undefined {
  const identity = context?.identities.find((own) => own.id === identityId);
  return identity && context?.policies.find((policy) => policy.brand_id === identity.brand_id);
}

/**
 * The signature choices for one identity, in the order shown: the default, the templates the brand
 * policy offers, the user's personal copies unless a template is forced, and "none" unless a
 * signature is required. The server checks the choice again when the mail is sent.
 */
export function pickerEntries(
  context: SignatureContext | undefined,
  templates: readonly SignatureTemplate[],
  identityId: string,
): PickerEntry[] {
  const identity = context?.identities.find((own) => own.id === identityId);
  const policy = policyForIdentity(context, identityId);
  const required = policy?.required === true;
  const forced = policy?.forced_template_id ?? null;
  const allowed = policy?.allowed_template_ids ?? [];
  const entries: PickerEntry[] = [
    { value: 'default', label: required ? '기본 서명 · 조직 필수' : '기본 서명' },
  ];
  if (identity) {
    for (const template of templates) {
      if (template.brand_id !== identity.brand_id || !template.published || template.retired)
        continue;
      if (allowed.length > 0 && !allowed.includes(template.id)) continue;
      if (forced !== null && template.id !== forced) continue;
      entries.push({ value: template.id, label: template.name });
    }
  }
  if (forced === null) {
    for (const variant of context?.variants ?? []) {
      if (variant.identity_id !== identityId) continue;
      entries.push({ value: `variant:${variant.id}`, label: `${variant.name} · 개인 복제` });
    }
  }
  if (!required) entries.push({ value: 'none', label: '없음' });
  return entries;
}
