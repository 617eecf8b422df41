import { z } from 'zod';
import type { ItemList } from '@tarnwick/contract/lists';
import {
  ALWAYS_REQUIRED_FIELDS,
  DEFAULT_FIELD_ORDER,
  PERSONAL_PROFILE_FIELDS,
  fieldMaxLength,
  type BrandPolicy,
  type EmployeeProfile,
  type RenderedSignature,
  type SignatureContext,
  type SignaturePreference,
  type SignatureTemplate,
} from '@tarnwick/contract/signatures';
import { permitted } from '../auth/guard.ts';
import { FORBIDDEN, HttpError } from '../http/errors.ts';
import type { ApiRouter } from '../routes/types.ts';
import { BRAND_DOMAINS, identitiesOf, personalIdentitiesOf } from '../mailboxes/identities.ts';
import type { Member, Workspace } from '../workspace.ts';
import { layoutOf, renderSignature, type SignatureData } from './render.ts';
import {
  APPROVED_SOCIAL_HOSTS,
  BRAND_WEBSITES,
  SAMPLE_PERSON,
  type StoredTemplate,
} from './seed.ts';

export const NOT_YOUR_IDENTITY = '이 발신 계정으로 보낼 권한이 없습니다.';
export const SIGNATURE_REQUIRED = '조직 정책상 서명을 끌 수 없습니다.';
export const NOT_ALLOWED_TEMPLATE = '조직 정책에서 허용하지 않은 서명 템플릿입니다.';
export const NO_TEMPLATE = '사용할 수 있는 서명 템플릿이 없습니다.';
export const REQUIRED_FIELD_HIDDEN = '필수 항목은 숨길 수 없습니다.';
export const VARIANT_NOT_FOUND = '개인 서명을 찾을 수 없습니다.';
export const TEMPLATE_NOT_FOUND = '서명 템플릿을 찾을 수 없습니다.';
export const UNKNOWN_LAYOUT = '검증된 레이아웃이 아닙니다.';
export const FORCED_TEMPLATE_LOCKED =
  '조직 정책의 공통 템플릿입니다. 정책에서 먼저 해제한 뒤 게시를 중지하세요.';
export const OWN_ADDRESS_ONLY = '본인 계정 주소만 허용됩니다.';
export const CONSENT_REQUIRED = '로컬 테스트 큐 전송에 동의해야 합니다.';
export const UNAPPROVED_SOCIAL = '승인된 HTTPS 도메인의 소셜 링크만 허용됩니다.';
export const BRAND_NOT_FOUND = '알 수 없는 브랜드입니다.';
export const MEMBER_NOT_FOUND = '구성원을 찾을 수 없습니다.';
export const OVERRIDE_TOO_LONG = '입력이 허용 길이를 넘었습니다.';

const FieldKey = z.enum(DEFAULT_FIELD_ORDER);
const ProfileKey = z.enum(PERSONAL_PROFILE_FIELDS);

const PreferenceBody = z.object({
  identity_id: z.string().max(200),
  selection: z.string().max(200),
  locale: z.enum(['ko', 'en']).optional(),
  link_style: z.enum(['url', 'label']).optional(),
  field_order: z
    .array(FieldKey)
    .max(DEFAULT_FIELD_ORDER.length)
    .refine((keys) => new Set(keys).size === keys.length, 'each key once')
    .optional(),
  field_visibility: z.partialRecord(FieldKey, z.boolean()).optional(),
  overrides: z.partialRecord(ProfileKey, z.string()).optional(),
});

const VariantBody = PreferenceBody.extend({ name: z.string().trim().min(1).max(100) });
const TestSendBody = PreferenceBody.extend({
  recipient: z.string().trim().max(320),
  confirmed: z.boolean(),
});

const TemplateCreateBody = z.strictObject({
  brand_id: z.string().max(40),
  layout_key: z.string().max(80),
  name: z.string().trim().min(1).max(100),
  description: z.string().max(300),
  published: z.boolean(),
});

const TemplateUpdateBody = z.union([
  z.strictObject({
    name: z.string().trim().min(1).max(100),
    description: z.string().max(300),
    published: z.boolean(),
  }),
  z.strictObject({ published: z.boolean() }),
]);

const SocialLinkBody = z.strictObject({
  label: z.string().trim().min(1).max(40),
  url: z.string().max(300),
});

const PolicyBody = z.strictObject({
  required: z.boolean(),
  forced_template_id: z.string().max(200).nullable(),
  allowed_template_ids: z.array(z.string().max(200)).max(50),
  required_fields: z.array(FieldKey).max(DEFAULT_FIELD_ORDER.length),
  editable_fields: z.array(ProfileKey).max(PERSONAL_PROFILE_FIELDS.length),
  company_name: z.string().trim().min(1).max(100),
  company_name_en: z.string().trim().min(1).max(100),
  notice: z.string().max(1500),
  social_links: z.array(SocialLinkBody).max(10),
});

const ProfileBody = z.strictObject(
  Object.fromEntries(
    PERSONAL_PROFILE_FIELDS.map((key) => [key, z.string().max(fieldMaxLength(key))]),
  ) as Record<(typeof PERSONAL_PROFILE_FIELDS)[number], z.ZodString>,
);

/** The organisation's own signature administrators; the server alone decides who they are. */
export function canAdminister(workspace: Workspace, member: Member): boolean {
  return (
    workspace.holds(member, '*') || member.roles.includes('CEO') || member.roles.includes('HR')
  );
}

function policyOf(workspace: Workspace, brandId: string): BrandPolicy {
  const policy = workspace.signatures.policies.get(brandId);
  if (!policy) throw new HttpError(404, BRAND_NOT_FOUND);
  return policy;
}

/** The templates an employee of the brand may choose, in list order, as the picker offers them. */
export function offeredTemplates(workspace: Workspace, policy: BrandPolicy): StoredTemplate[] {
  return workspace.signatures.templates.filter(
    (template) =>
      template.brand_id === policy.brand_id &&
      template.published &&
      !template.retired &&
      (policy.allowed_template_ids.length === 0 ||
        policy.allowed_template_ids.includes(template.id)) &&
      (policy.forced_template_id === null || template.id === policy.forced_template_id),
  );
}

function requiredFieldsOf(policy: BrandPolicy): Set<string> {
  return new Set([...ALWAYS_REQUIRED_FIELDS, ...policy.required_fields]);
}

/** The keys as listed: the preference's order, then the default keys it lacks, each once. */
export function orderedFields(order: readonly string[] | undefined): string[] {
  if (!order || order.length === 0) return [...DEFAULT_FIELD_ORDER];
  return [...new Set([...order, ...DEFAULT_FIELD_ORDER])];
}

const EMPTY_SIGNATURE: RenderedSignature = { preview_html: '', html: '', plain: '' };

/**
 * Renders what a member's preference gives for one identity, enforcing the brand policy on the way:
 * the identity must be the member's, a required signature cannot be switched off, only offered
 * templates are used and required fields cannot be hidden. Overrides apply only to fields the
 * policy lets employees edit, so an override kept from an earlier policy is simply not shown.
 */
export function signFor(
  workspace: Workspace,
  member: Member,
  preference: SignaturePreference,
  allowVariant = true,
): RenderedSignature {
  const identity = identitiesOf(workspace, member).find((own) => own.id === preference.identity_id);
  if (!identity) throw new HttpError(403, NOT_YOUR_IDENTITY);
  const policy = policyOf(workspace, identity.brand_id);
  const { selection } = preference;
  if (selection === 'none') {
    if (policy.required) throw new HttpError(422, SIGNATURE_REQUIRED);
    return EMPTY_SIGNATURE;
  }
  if (selection.startsWith('variant:')) {
    const variant = workspace.signatures.variants.find(
      (own) =>
        own.id === selection.slice('variant:'.length) &&
        own.memberId === member.id &&
        own.identity_id === identity.id,
    );
    if (!allowVariant || !variant) throw new HttpError(404, VARIANT_NOT_FOUND);
    if (policy.forced_template_id !== null) throw new HttpError(422, NOT_ALLOWED_TEMPLATE);
    return signFor(workspace, member, variant.preference, false);
  }
  const offered = offeredTemplates(workspace, policy);
  const template =
    selection === 'default' ? offered[0] : offered.find((own) => own.id === selection);
  if (!template)
    throw new HttpError(422, selection === 'default' ? NO_TEMPLATE : NOT_ALLOWED_TEMPLATE);
  const layout = layoutOf(template.layout_key);
  if (!layout) throw new HttpError(422, UNKNOWN_LAYOUT);

  const visibility = preference.field_visibility ?? {};
  const required = requiredFieldsOf(policy);
  if ([...required].some((key) => visibility[key as keyof typeof visibility] === false))
    throw new HttpError(422, REQUIRED_FIELD_HIDDEN);
  const overrides = preference.overrides ?? {};
  for (const [key, value] of Object.entries(overrides))
    if (value.length > fieldMaxLength(key)) throw new HttpError(422, OVERRIDE_TOO_LONG);

  const profile = workspace.signatures.profile(member.id);
  const value = (key: keyof EmployeeProfile) =>
    policy.editable_fields.includes(key) && overrides[key] !== undefined
      ? (overrides[key] ?? '')
      : profile[key];
  const english = preference.locale === 'en';
  const data: SignatureData = {
    values: {
      display_name: english ? value('display_name_en') || member.name : member.name,
      job_title: english ? value('job_title_en') || value('job_title') : value('job_title'),
      department: value('department'),
      company_name: english ? policy.company_name_en : policy.company_name,
      work_email: identity.address,
      phone: value('phone'),
      website_url: BRAND_WEBSITES[identity.brand_id] ?? '',
      custom_tagline: value('custom_tagline'),
    },
    social: policy.social_links,
    order: orderedFields(preference.field_order).filter(
      (key) => required.has(key) || visibility[key as keyof typeof visibility] !== false,
    ),
    linkStyle: preference.link_style ?? 'url',
    locale: english ? 'en' : 'ko',
  };
  return {
    ...renderSignature(layout, data),
    template: { id: template.id, name: template.name },
  };
}

function templateRecord(workspace: Workspace, template: StoredTemplate): SignatureTemplate {
  const layout = layoutOf(template.layout_key);
  const policy = workspace.signatures.policies.get(template.brand_id);
  const sample =
    layout && policy
      ? renderSignature(layout, {
          values: {
            ...SAMPLE_PERSON,
            company_name: policy.company_name,
            work_email: `harin.kim@${BRAND_DOMAINS[template.brand_id] ?? 'tarnwick.kr'}`,
            website_url: BRAND_WEBSITES[template.brand_id] ?? '',
          },
          social: policy.social_links,
          order: DEFAULT_FIELD_ORDER,
          linkStyle: 'url',
          locale: 'ko',
        }).preview_html
      : '';
  return { ...template, sample: { preview_html: sample } };
}

function approvedSocialLink(address: string): boolean {
  try {
    const { protocol, hostname } = new URL(address);
    return (
      protocol === 'https:' &&
      APPROVED_SOCIAL_HOSTS.some((host) => hostname === host || hostname.endsWith(`.${host}`))
    );
  } catch {
    return false;
  }
}

export function registerSignatures(router: ApiRouter): void {
  /** The caller when they may administer signatures; a refusal is recorded. */
  const administrator = (
    workspace: Workspace,
    request: Parameters<typeof permitted>[1],
    action: string,
    targetId?: string,
  ) => {
    const { member } = permitted(workspace, request, 'mail', { action, targetId });
    if (!canAdminister(workspace, member)) {
      workspace.audit.record({ action, actorId: member.id, targetId, outcome: 'denied' });
      throw new HttpError(403, FORBIDDEN);
    }
    return member;
  };

  router.get('/email/signatures/context', ({ request, services: workspace }) => {
    const { member } = permitted(workspace, request, 'mail');
    const store = workspace.signatures;
    const identities = identitiesOf(workspace, member);
    const body: SignatureContext = {
      identities,
      policies: [...store.policies.values()].map((policy) => structuredClone(policy)),
      variants: store.variants
        .filter((variant) => variant.memberId === member.id)
        .map(({ id, identity_id, name }) => ({ id, identity_id, name })),
      preferences: store.preferencesOf(member.id),
      profile: { display_name: member.name, ...store.profile(member.id) },
      display_name: member.name,
      capture_enabled: false,
      can_admin: canAdminister(workspace, member),
    };
    return { body };
  });

  router.get('/email/signatures/templates', ({ request, services: workspace }) => {
    const { member } = permitted(workspace, request, 'mail');
    const everything = canAdminister(workspace, member);
    // Drafts and retired templates are the administrators' business.
    const items = workspace.signatures.templates
      .filter((template) => everything || (template.published && !template.retired))
      .map((template) => templateRecord(workspace, template));
    return { body: { items } satisfies ItemList<SignatureTemplate> };
  });

  router.post('/email/signatures/preview', async ({ request, json, services: workspace }) => {
    const { member } = permitted(workspace, request, 'mail');
    // The picker sends identity and selection only, the my-signature page a whole preference.
    return { body: signFor(workspace, member, await json(PreferenceBody)) };
  });

  router.put('/email/signatures/preferences', async ({ request, json, services: workspace }) => {
    const action = 'signature.preference.save';
    const { member } = permitted(workspace, request, 'mail', { action });
    const preference = await json(PreferenceBody);
    // Rendering checks the identity and the policy: nothing that could not be sent is saved.
    signFor(workspace, member, preference, false);
    workspace.signatures.savePreference(member.id, preference);
    workspace.audit.record({ action, actorId: member.id, targetId: preference.identity_id });
    return { body: workspace.signatures.preference(member.id, preference.identity_id) };
  });

  router.post('/email/signatures/variants', async ({ request, json, services: workspace }) => {
    const action = 'signature.variant.create';
    const { member } = permitted(workspace, request, 'mail', { action });
    const { name, ...preference } = await json(VariantBody);
    signFor(workspace, member, preference, false);
    const store = workspace.signatures;
    const id = `var-${store.nextId()}`;
    store.variants.push({
      id,
      memberId: member.id,
      identity_id: preference.identity_id,
      name,
      preference,
    });
    workspace.audit.record({ action, actorId: member.id, targetId: id });
    return { status: 201, body: { id } };
  });

  router.post('/email/signatures/test-send', async ({ request, json, services: workspace }) => {
    const action = 'signature.test_send';
    const { member } = permitted(workspace, request, 'mail', { action });
    const { recipient, confirmed, ...preference } = await json(TestSendBody);
    // A test mail goes only to the member's own addresses, never to a shared mailbox's.
    const own = personalIdentitiesOf(member).map((identity) => identity.address);
    if (!own.some((address) => address.toLowerCase() === recipient.toLowerCase()))
      throw new HttpError(422, OWN_ADDRESS_ONLY);
    if (!confirmed) throw new HttpError(422, CONSENT_REQUIRED);
    const signature = signFor(workspace, member, preference);
    const from = identitiesOf(workspace, member).find(
      (identity) => identity.id === preference.identity_id,
    );
    const store = workspace.signatures;
    store.outbox.push({
      id: store.nextId(),
      from: from?.address ?? member.email,
      to: recipient,
      subject: '[테스트] 이메일 서명 미리보기',
      html: `<p>이메일 서명 테스트 메일입니다.</p>${signature.html}`,
      plain: `이메일 서명 테스트 메일입니다.\n\n${signature.plain}`,
      at: new Date(workspace.now()).toISOString(),
    });
    workspace.audit.record({ action, actorId: member.id, targetId: preference.identity_id });
    return { status: 202, body: { queued: true } };
  });

  router.post('/email/signatures/templates', async ({ request, json, services: workspace }) => {
    const action = 'signature.template.create';
    const member = administrator(workspace, request, action);
    const body = await json(TemplateCreateBody);
    const layout = layoutOf(body.layout_key);
    if (!layout || layout.brand !== body.brand_id) throw new HttpError(422, UNKNOWN_LAYOUT);
    const store = workspace.signatures;
    const id = `tpl-${store.nextId()}`;
    store.templates.push({ id, ...body, version: 1, retired: false });
    workspace.audit.record({ action, actorId: member.id, targetId: id });
    return { status: 201, body: { id } };
  });

  const liveTemplate = (workspace: Workspace, id: string) => {
    const template = workspace.signatures.templates.find((own) => own.id === id);
    if (!template || template.retired) throw new HttpError(404, TEMPLATE_NOT_FOUND);
    return template;
  };

  // Employees of the brand could no longer send with a forced template that stops being offered.
  const refuseIfForced = (workspace: Workspace, template: StoredTemplate) => {
    if (workspace.signatures.policies.get(template.brand_id)?.forced_template_id === template.id)
      throw new HttpError(409, FORCED_TEMPLATE_LOCKED);
  };

  router.patch(
    '/email/signatures/templates/:id',
    async ({ request, params, json, services: workspace }) => {
      const action = 'signature.template.update';
      const member = administrator(workspace, request, action, params.id);
      const body = await json(TemplateUpdateBody);
      const template = liveTemplate(workspace, params.id ?? '');
      if (!body.published) refuseIfForced(workspace, template);
      if ('name' in body) {
        template.name = body.name;
        template.description = body.description;
        template.version += 1;
      }
      template.published = body.published;
      workspace.audit.record({ action, actorId: member.id, targetId: template.id });
      return { body: templateRecord(workspace, template) };
    },
  );

  router.delete('/email/signatures/templates/:id', ({ request, params, services: workspace }) => {
    const action = 'signature.template.retire';
    const member = administrator(workspace, request, action, params.id);
    const template = liveTemplate(workspace, params.id ?? '');
    refuseIfForced(workspace, template);
    template.retired = true;
    template.published = false;
    workspace.audit.record({ action, actorId: member.id, targetId: template.id });
    return { body: templateRecord(workspace, template) };
  });

  router.put(
    '/email/signatures/policies/:brand',
    async ({ request, params, json, services: workspace }) => {
      const action = 'signature.policy.update';
      const member = administrator(workspace, request, action, params.brand);
      const body = await json(PolicyBody);
      const policy = policyOf(workspace, params.brand ?? '');
      if (!body.social_links.every((link) => approvedSocialLink(link.url)))
        throw new HttpError(422, UNAPPROVED_SOCIAL);
      const candidates = offeredTemplates(workspace, {
        ...policy,
        allowed_template_ids: [],
        forced_template_id: null,
      }).map((template) => template.id);
      if (body.forced_template_id !== null && !candidates.includes(body.forced_template_id))
        throw new HttpError(422, NOT_ALLOWED_TEMPLATE);
      if (body.allowed_template_ids.some((id) => !candidates.includes(id)))
        throw new HttpError(422, NOT_ALLOWED_TEMPLATE);
      const ticked = new Set<string>([...ALWAYS_REQUIRED_FIELDS, ...body.required_fields]);
      Object.assign(policy, {
        ...body,
        required_fields: DEFAULT_FIELD_ORDER.filter((key) => ticked.has(key)),
        editable_fields: PERSONAL_PROFILE_FIELDS.filter((key) =>
          body.editable_fields.includes(key),
        ),
      });
      workspace.audit.record({ action, actorId: member.id, targetId: policy.brand_id });
      return { body: structuredClone(policy) };
    },
  );

  const employee = (workspace: Workspace, id: string) => {
    const found = /^\d+$/.test(id) ? workspace.members.get(Number(id)) : undefined;
    if (!found) throw new HttpError(404, MEMBER_NOT_FOUND);
    return found;
  };

  router.get('/email/signatures/profiles/:id', ({ request, params, services: workspace }) => {
    permitted(workspace, request, 'hr:write');
    return { body: workspace.signatures.profile(employee(workspace, params.id ?? '').id) };
  });

  router.patch(
    '/email/signatures/profiles/:id',
    async ({ request, params, json, services: workspace }) => {
      const action = 'signature.profile.update';
      const { member: actor } = permitted(workspace, request, 'hr:write', {
        action,
        targetId: params.id,
      });
      const body = await json(ProfileBody);
      const target = employee(workspace, params.id ?? '');
      workspace.signatures.setProfile(target.id, body);
      workspace.audit.record({ action, actorId: actor.id, targetId: target.id });
      return { body: workspace.signatures.profile(target.id) };
    },
  );
}
