import { describe, expect, it } from 'vitest';
import type { RoleName } from '@tarnwick/contract/auth';
import type {
  RenderedSignature,
  SignatureContext,
  SignatureTemplate,
} from '@tarnwick/contract/signatures';
import { LAYOUTS, renderSignature, type SignatureData } from '../src/signatures/render.ts';
import {
  CONSENT_REQUIRED,
  FORCED_TEMPLATE_LOCKED,
  NOT_ALLOWED_TEMPLATE,
  NOT_YOUR_IDENTITY,
  OWN_ADDRESS_ONLY,
  REQUIRED_FIELD_HIDDEN,
  SIGNATURE_REQUIRED,
  UNAPPROVED_SOCIAL,
  UNKNOWN_LAYOUT,
} from '../src/signatures/routes.ts';
import { demoMember, withTestServer } from './helpers.ts';

const context = withTestServer();
const { call } = context;

async function tokenOf(role: RoleName) {
  const member = demoMember(role);
  const answer = await context.login(member.email, context.code(member.totpSecret));
  return (answer.json as { access_token: string }).access_token;
}

const CEO_TARNWICK = 'member-1';
const CEO_QUENDA = 'member-1-quenda';
const POLICY = {
  required: true,
  forced_template_id: null,
  allowed_template_ids: [],
  required_fields: ['job_title'],
  editable_fields: ['phone', 'custom_tagline'],
  company_name: '타른윅 주식회사',
  company_name_en: 'Tarnwick Inc.',
  notice: '',
  social_links: [{ label: 'GitHub', url: 'https://github.com/tarnwick' }],
};

const preview = (token: string, body: object) =>
  call('POST', '/api/v1/email/signatures/preview', { token, body });

describe('the renderer', () => {
  const data: SignatureData = {
    values: {
      display_name: '<script>alert(1)</script>',
      company_name: 'A & B',
      work_email: 'x@tarnwick.kr" onmouseover="alert(1)',
      website_url: 'javascript:alert(1)',
      custom_tagline: '<img src=x onerror=alert(1)>',
    },
    social: [{ label: '"><b>', url: 'javascript:alert(1)' }],
    order: [
      'display_name',
      'company_name',
      'work_email',
      'website_url',
      'custom_tagline',
      'social_links',
    ],
    linkStyle: 'url',
    locale: 'ko',
  };

  it.each(LAYOUTS.map((layout) => [layout.key, layout] as const))(
    '%s escapes every value and links nothing but web addresses',
    (_, layout) => {
      const rendered = renderSignature(layout, data);
      for (const html of [rendered.preview_html, rendered.html]) {
        // Escaped text may say anything; only real tags could act.
        const tags = html.match(/<[^>]*>/g) ?? [];
        expect(
          tags.filter((tag) => /script|onerror|onmouseover|javascript:|^<b>$|src=x/i.test(tag)),
        ).toEqual([]);
        expect(html).toContain('&lt;script&gt;alert(1)&lt;/script&gt;');
        expect(html).toContain('A &amp; B');
      }
      if (layout.logo !== 'none') {
        expect(rendered.preview_html).toMatch(/<img src="data:image\/svg\+xml;base64,[^"]+"/);
        expect(rendered.html).toMatch(/<img src="cid:logo-[a-z]+@[a-z.]+"/);
      }
      expect(rendered.plain.split('\n')).toContain('<script>alert(1)</script>');
    },
  );
});

describe('the signature context and templates', () => {
  it('gives each member their identities, the policies and whether they administer', async () => {
    const ceo = (
      await call('GET', '/api/v1/email/signatures/context', { token: await tokenOf('CEO') })
    ).json as SignatureContext;
    expect(ceo.identities).toEqual([
      { id: CEO_TARNWICK, address: 'seojin.han@tarnwick.kr', brand_id: 'tarnwick' },
      { id: CEO_QUENDA, address: 'seojin.han@quenda.kr', brand_id: 'quenda' },
      { id: 'mbx-shared-support', address: 'support@quenda.kr', brand_id: 'quenda' },
      { id: 'mbx-shared-people', address: 'people@tarnwick.kr', brand_id: 'tarnwick' },
    ]);
    expect(ceo.policies.map((policy) => policy.brand_id)).toEqual(['tarnwick', 'quenda']);
    expect(ceo).toMatchObject({ can_admin: true, display_name: '한서진', capture_enabled: false });

    const finance = (
      await call('GET', '/api/v1/email/signatures/context', { token: await tokenOf('FINANCE') })
    ).json as SignatureContext;
    expect(finance.can_admin).toBe(false);
    expect(finance.identities).toHaveLength(1);
  });

  it('lists drafts and retired templates to administrators only, each with a rendered sample', async () => {
    const list = async (role: RoleName) =>
      (
        (await call('GET', '/api/v1/email/signatures/templates', { token: await tokenOf(role) }))
          .json as { items: SignatureTemplate[] }
      ).items;
    const all = await list('HR');
    expect(all).toHaveLength(6);
    expect(all.every((template) => template.layout_key.startsWith(`${template.brand_id}-`))).toBe(
      true,
    );
    const employee = await list('EMPLOYEE');
    expect(employee.map((template) => template.id)).toEqual([
      'tpl-tarnwick-classic',
      'tpl-tarnwick-compact',
      'tpl-quenda-classic',
      'tpl-quenda-minimal',
    ]);
    expect(employee[0]?.sample.preview_html).toContain('김하린');
  });
});

describe('previews enforce the brand policy', () => {
  it('renders the three forms with the template used', async () => {
    const answer = await preview(await tokenOf('CEO'), {
      identity_id: CEO_TARNWICK,
      selection: 'default',
    });
    expect(answer.status).toBe(200);
    const rendered = answer.json as RenderedSignature;
    expect(rendered.template).toEqual({ id: 'tpl-tarnwick-classic', name: 'Tarnwick 기본' });
    expect(rendered.preview_html).toContain('data:image/svg+xml;base64,');
    expect(rendered.html).toContain('cid:logo-tarnwick@tarnwick.kr');
    expect(rendered.plain).toContain('한서진');
  });

  it.each([
    [
      'hiding a required field',
      { field_visibility: { work_email: false } },
      422,
      REQUIRED_FIELD_HIDDEN,
    ],
    [
      'hiding a field the policy requires',
      { field_visibility: { job_title: false } },
      422,
      REQUIRED_FIELD_HIDDEN,
    ],
    ['no signature where one is required', { selection: 'none' }, 422, SIGNATURE_REQUIRED],
    [
      'a template of the other brand',
      { selection: 'tpl-quenda-classic' },
      422,
      NOT_ALLOWED_TEMPLATE,
    ],
    ['an unpublished template', { selection: 'tpl-tarnwick-banner' }, 422, NOT_ALLOWED_TEMPLATE],
    ["someone else's identity", { identity_id: 'member-4' }, 403, NOT_YOUR_IDENTITY],
  ])('refuses %s', async (_, change, status, detail) => {
    const answer = await preview(await tokenOf('CEO'), {
      identity_id: CEO_TARNWICK,
      selection: 'default',
      ...change,
    });
    expect(answer.status).toBe(status);
    expect(answer.json).toEqual({ detail });
  });

  it('escapes overrides and ignores those of fields the policy does not open', async () => {
    const answer = await preview(await tokenOf('CEO'), {
      identity_id: CEO_TARNWICK,
      selection: 'default',
      overrides: { custom_tagline: '<script>x</script>', department: '몰래 바꾼 부서' },
    });
    const rendered = answer.json as RenderedSignature;
    expect(rendered.preview_html).toContain('&lt;script&gt;x&lt;/script&gt;');
    expect(rendered.preview_html).not.toContain('몰래 바꾼 부서');
    expect(rendered.preview_html).toContain('경영진');
  });

  it('allows "none" for Quenda, and an empty override blanks the field', async () => {
    const token = await tokenOf('CEO');
    expect((await preview(token, { identity_id: CEO_QUENDA, selection: 'none' })).json).toEqual({
      preview_html: '',
      html: '',
      plain: '',
    });
    const blank = (
      await preview(token, {
        identity_id: CEO_QUENDA,
        selection: 'default',
        overrides: { phone: '' },
      })
    ).json as RenderedSignature;
    expect(blank.plain).not.toContain('02-6951-2040');
  });
});

describe('shared mailboxes as sender identities', () => {
  it.each([
    ['HR', 'mbx-shared-people', 'people@tarnwick.kr', 'none', 422],
    ['SUPPORT', 'mbx-shared-support', 'support@quenda.kr', 'none', 200],
  ] as const)(
    '%s signs from %s with its brand’s policy, in previews and in sends',
    async (role, mailboxId, address, selection, noneStatus) => {
      const token = await tokenOf(role);
      const context = (await call('GET', '/api/v1/email/signatures/context', { token }))
        .json as SignatureContext;
      expect(context.identities).toContainEqual(
        expect.objectContaining({ id: mailboxId, address }),
      );

      const rendered = await preview(token, { identity_id: mailboxId, selection: 'default' });
      expect(rendered.status).toBe(200);
      expect((rendered.json as RenderedSignature).plain).toContain(address);
      expect((await preview(token, { identity_id: mailboxId, selection })).status).toBe(noneStatus);

      const sent = await call('POST', '/api/v1/mail', {
        token,
        body: {
          mailbox_id: mailboxId,
          to: ['seojin.han@tarnwick.kr'],
          subject: '공용 메일함에서',
          body: '안녕하세요.',
          draft: false,
          in_reply_to: '',
          signature_id: 'default',
          request_id: `shared-${role}`,
          message_kind: 'new',
          quoted_body: '',
          draft_id: null,
          send_at: null,
        },
      });
      expect(sent.status).toBe(201);
      expect((sent.json as { html: string }).html).toContain(address);
      expect((sent.json as { html: string }).html.match(/tw-signature/g)).toHaveLength(1);
    },
  );

  it('is not an identity of a member without its permission, nor an address for test mails', async () => {
    const engineer = await tokenOf('ENGINEER');
    const refused = await preview(engineer, {
      identity_id: 'mbx-shared-people',
      selection: 'default',
    });
    expect(refused).toMatchObject({ status: 403, json: { detail: NOT_YOUR_IDENTITY } });

    const test = await call('POST', '/api/v1/email/signatures/test-send', {
      token: await tokenOf('HR'),
      body: {
        identity_id: 'mbx-shared-people',
        selection: 'default',
        recipient: 'people@tarnwick.kr',
        confirmed: true,
      },
    });
    expect(test).toMatchObject({ status: 422, json: { detail: OWN_ADDRESS_ONLY } });
  });
});

describe('preferences, copies and test sends', () => {
  it('saves a preference into the context and previews a personal copy by its id', async () => {
    const token = await tokenOf('CEO');
    const preference = {
      identity_id: CEO_TARNWICK,
      selection: 'tpl-tarnwick-compact',
      locale: 'en',
    };
    const saved = await call('PUT', '/api/v1/email/signatures/preferences', {
      token,
      body: preference,
    });
    expect(saved.json).toEqual(preference);
    const copy = await call('POST', '/api/v1/email/signatures/variants', {
      token,
      body: { ...preference, name: '영문 한 줄' },
    });
    expect(copy.status).toBe(201);
    const ctx = (await call('GET', '/api/v1/email/signatures/context', { token }))
      .json as SignatureContext;
    expect(ctx.preferences).toEqual([preference]);
    const [variant] = ctx.variants;
    expect(variant).toMatchObject({ identity_id: CEO_TARNWICK, name: '영문 한 줄' });
    const rendered = (
      await preview(token, { identity_id: CEO_TARNWICK, selection: `variant:${variant?.id}` })
    ).json as RenderedSignature;
    expect(rendered.template?.id).toBe('tpl-tarnwick-compact');
    expect(rendered.plain).toContain('Seojin Han');
  });

  it('refuses to save what could not be sent', async () => {
    const answer = await call('PUT', '/api/v1/email/signatures/preferences', {
      token: await tokenOf('CEO'),
      body: {
        identity_id: CEO_TARNWICK,
        selection: 'default',
        field_visibility: { display_name: false },
      },
    });
    expect(answer.status).toBe(422);
    expect(context.server.workspace.signatures.preferencesOf(1)).toEqual([]);
  });

  it('keeps a test mail to the own address in the sandbox outbox, and nothing else', async () => {
    const token = await tokenOf('CEO');
    const body = { identity_id: CEO_TARNWICK, selection: 'default' };
    const send = (extra: object) =>
      call('POST', '/api/v1/email/signatures/test-send', { token, body: { ...body, ...extra } });
    expect((await send({ recipient: 'someone@example.com', confirmed: true })).json).toEqual({
      detail: OWN_ADDRESS_ONLY,
    });
    expect((await send({ recipient: 'seojin.han@tarnwick.kr', confirmed: false })).json).toEqual({
      detail: CONSENT_REQUIRED,
    });
    expect((await send({ recipient: 'SEOJIN.HAN@tarnwick.kr', confirmed: true })).status).toBe(202);
    const outbox = (await call('GET', '/__test__/outbox')).json as {
      items: { from: string; to: string; html: string }[];
    };
    expect(outbox.items).toHaveLength(1);
    expect(outbox.items[0]).toMatchObject({
      from: 'seojin.han@tarnwick.kr',
      to: 'SEOJIN.HAN@tarnwick.kr',
    });
    expect(outbox.items[0]?.html).toContain('cid:logo-tarnwick@tarnwick.kr');
  });
});

describe('organisation administration', () => {
  const create = (token: string, body: object) =>
    call('POST', '/api/v1/email/signatures/templates', { token, body });

  it('refuses and records an employee who tries to administer', async () => {
    const answer = await create(await tokenOf('EMPLOYEE'), {
      brand_id: 'tarnwick',
      layout_key: 'tarnwick-classic',
      name: '무단',
      description: '',
      published: true,
    });
    expect(answer.status).toBe(403);
    expect(context.server.workspace.audit.page(0, 1)[0]).toMatchObject({
      action: 'signature.template.create',
      outcome: 'denied',
    });
  });

  it('creates on a known layout of the same brand, versions edits and retires', async () => {
    const token = await tokenOf('HR');
    const body = {
      brand_id: 'quenda',
      layout_key: 'tarnwick-classic',
      name: '혼합',
      description: '',
      published: true,
    };
    expect((await create(token, body)).json).toEqual({ detail: UNKNOWN_LAYOUT });
    const made = await create(token, { ...body, layout_key: 'quenda-card' });
    const { id } = made.json as { id: string };
    const employee = await tokenOf('EMPLOYEE');
    const listed = async () =>
      (
        (await call('GET', '/api/v1/email/signatures/templates', { token: employee })).json as {
          items: SignatureTemplate[];
        }
      ).items.find((template) => template.id === id);
    expect(await listed()).toMatchObject({ name: '혼합', version: 1, published: true });

    const path = `/api/v1/email/signatures/templates/${id}`;
    await call('PATCH', path, {
      token,
      body: { name: '혼합 v2', description: '새 설명', published: true },
    });
    expect(await listed()).toMatchObject({ name: '혼합 v2', version: 2 });
    await call('PATCH', path, { token, body: { published: false } });
    expect(await listed()).toBeUndefined();
    expect((await call('DELETE', path, { token })).status).toBe(200);
    const all = (
      (await call('GET', '/api/v1/email/signatures/templates', { token })).json as {
        items: SignatureTemplate[];
      }
    ).items;
    expect(all.find((template) => template.id === id)).toMatchObject({
      retired: true,
      published: false,
      version: 2,
    });
  });

  it('stores a policy with the always-required fields and forces its template', async () => {
    const token = await tokenOf('CEO');
    const put = (body: object) =>
      call('PUT', '/api/v1/email/signatures/policies/tarnwick', {
        token,
        body: { ...POLICY, ...body },
      });
    expect(
      (await put({ social_links: [{ label: 'x', url: 'https://evil.example/x' }] })).json,
    ).toEqual({ detail: UNAPPROVED_SOCIAL });
    expect(
      (await put({ social_links: [{ label: 'x', url: 'javascript:alert(1)' }] })).json,
    ).toEqual({ detail: UNAPPROVED_SOCIAL });
    expect((await put({ forced_template_id: 'tpl-tarnwick-banner' })).json).toEqual({
      detail: NOT_ALLOWED_TEMPLATE,
    });
    const stored = await put({
      forced_template_id: 'tpl-tarnwick-compact',
      required_fields: ['social_links', 'job_title'],
    });
    expect(stored.json).toMatchObject({
      required_fields: ['display_name', 'job_title', 'company_name', 'work_email', 'social_links'],
      forced_template_id: 'tpl-tarnwick-compact',
    });
    expect(
      (
        (await preview(token, { identity_id: CEO_TARNWICK, selection: 'default' }))
          .json as RenderedSignature
      ).template?.id,
    ).toBe('tpl-tarnwick-compact');
    expect(
      (await preview(token, { identity_id: CEO_TARNWICK, selection: 'tpl-tarnwick-classic' }))
        .status,
    ).toBe(422);
    const unpublish = await call(
      'PATCH',
      '/api/v1/email/signatures/templates/tpl-tarnwick-compact',
      { token, body: { published: false } },
    );
    expect(unpublish.json).toEqual({ detail: FORCED_TEMPLATE_LOCKED });
  });

  it('lets "hr:write" read and replace an employee profile, and no one else', async () => {
    const hr = await tokenOf('HR');
    const path = '/api/v1/email/signatures/profiles/6';
    expect((await call('GET', path, { token: hr })).json).toMatchObject({
      job_title: '브랜드 디자이너',
    });
    const empty = {
      display_name_en: '',
      job_title: '',
      job_title_en: '',
      department: '',
      phone: '',
      custom_tagline: '',
    };
    expect((await call('PATCH', path, { token: hr, body: empty })).status).toBe(200);
    expect((await call('GET', path, { token: hr })).json).toEqual(empty);
    expect(
      (await call('PATCH', path, { token: hr, body: { ...empty, phone: '0'.repeat(61) } })).status,
    ).toBe(422);
    expect((await call('GET', path, { token: await tokenOf('ENGINEER') })).status).toBe(403);
  });
});
