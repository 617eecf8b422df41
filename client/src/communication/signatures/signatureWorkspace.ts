// A signature server of the contract's shape for the page's tests: context and templates in memory
// (policy and template edits stored, their texts trimmed like the reference server's), previews
// echoing what they were asked, and every call recorded by the module server.
import type {
  BrandPolicy,
  SignatureContext,
  SignatureTemplate,
} from '@tarnwick/contract/signatures';
import { json, type FakeHandler, type FakeRequest } from '../../core/testing/fakeServer';
import { brandPolicy, signatureContext, signatureTemplate } from '../../core/testing/signatures';

export interface WorkspaceOptions {
  context?: Partial<SignatureContext>;
  templates?: SignatureTemplate[];
  /** Answers every preview with this failure. */
  previewFailure?: string;
  failContext?: boolean;
  /** Answers for other calls, checked first. */
  extra?: (call: FakeRequest) => Response | undefined;
  /** Holds a call back until the promise it gives settles: a write whose answer lands late. */
  hold?: (call: FakeRequest) => Promise<void> | undefined;
}

export const TEMPLATES = [
  signatureTemplate('t-1', { name: 'Tarnwick 기본', version: 3 }),
  signatureTemplate('t-2', { name: 'Tarnwick 한 줄' }),
  signatureTemplate('q-1', {
    brand_id: 'quenda',
    layout_key: 'quenda-classic',
    name: 'Quenda 기본',
  }),
  signatureTemplate('t-old', { name: '구판', retired: true, layout_key: 'tarnwick-banner' }),
];

export function signatureWorkspace(options: WorkspaceOptions = {}): FakeHandler {
  const context = signatureContext({
    policies: [
      brandPolicy({ required: true, editable_fields: ['phone', 'custom_tagline'] }),
      brandPolicy({ brand_id: 'quenda', company_name: 'Quenda' }),
    ],
    ...options.context,
  });
  let templates = options.templates ?? TEMPLATES;
  const answer = (call: FakeRequest): Response => {
    const special = options.extra?.(call);
    if (special) return special;
    const policyBrand = /^\/email\/signatures\/policies\/(.+)$/.exec(call.path)?.[1];
    if (call.method === 'PUT' && policyBrand) {
      const body = JSON.parse(call.body) as BrandPolicy;
      const stored: BrandPolicy = {
        ...body,
        brand_id: policyBrand,
        company_name: body.company_name.trim(),
        company_name_en: body.company_name_en.trim(),
      };
      context.policies = context.policies.map((own) =>
        own.brand_id === policyBrand ? stored : own,
      );
      return json(200, stored);
    }
    const templateId = /^\/email\/signatures\/templates\/(.+)$/.exec(call.path)?.[1];
    if (call.method === 'PATCH' && templateId) {
      const change = JSON.parse(call.body) as Partial<SignatureTemplate>;
      templates = templates.map((own) =>
        own.id === templateId
          ? { ...own, ...change, name: change.name?.trim() ?? own.name, version: own.version + 1 }
          : own,
      );
      return json(
        200,
        templates.find((own) => own.id === templateId),
      );
    }
    if (call.path === '/email/signatures/context')
      return options.failContext
        ? json(503, { detail: '서명 정보를 불러오지 못했습니다.' })
        : json(200, context);
    if (call.path === '/email/signatures/templates') return json(200, { items: templates });
    if (call.path === '/email/signatures/preview') {
      if (options.previewFailure) return json(422, { detail: options.previewFailure });
      const body = JSON.parse(call.body) as { selection: string; identity_id: string };
      const template = body.selection === 'default' ? 't-1' : body.selection;
      const name = templates.find((t) => t.id === template)?.name ?? '';
      return json(200, {
        preview_html: `<p>${body.identity_id} ${body.selection}</p>`,
        html: '<img src="cid:logo">',
        plain: 'plain',
        template: { id: template, name },
      });
    }
    if (call.method === 'PUT' && call.path === '/email/signatures/preferences')
      return json(200, JSON.parse(call.body));
    if (call.method === 'POST' && call.path === '/email/signatures/variants')
      return json(201, { id: 'var-1' });
    if (call.method === 'POST' && call.path === '/email/signatures/test-send')
      return json(202, { queued: true });
    if (call.path === '/team')
      return json(200, {
        items: [
          {
            id: '6',
            name: '정하늘',
            email: '',
            team: '',
            projects: [],
            roles: [],
            status: 'active',
          },
          {
            id: '7',
            name: '이준호',
            email: '',
            team: '',
            projects: [],
            roles: [],
            status: 'active',
          },
        ],
      });
    if (call.path.startsWith('/email/signatures/profiles/'))
      return json(200, { job_title: '브랜드 디자이너', phone: '02-1' });
    if (call.path.startsWith('/email/signatures/')) return json(200, {});
    return json(404, { detail: '없음' });
  };
  return (call) => {
    const held = options.hold?.(call);
    return held ? held.then(() => answer(call)) : answer(call);
  };
}
