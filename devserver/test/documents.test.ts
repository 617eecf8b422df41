import { readFileSync } from 'node:fs';
import { beforeEach, describe, expect, it } from 'vitest';
import type { RoleName } from '@tarnwick/contract/auth';
import type { DocumentList, DocumentPolicy, DocumentPreview } from '@tarnwick/contract/documents';
import { demoMember, withTestServer } from './helpers.ts';

const context = withTestServer();
const { call } = context;

// An authenticator code signs in once: each member signs in once per test, then reuses the token.
let tokens = new Map<RoleName, string>();
beforeEach(() => {
  tokens = new Map();
});
const tokenOf = async (role: RoleName) => {
  const kept = tokens.get(role);
  if (kept) return kept;
  const member = demoMember(role);
  const answer = await context.login(member.email, context.code(member.totpSecret));
  const token = (answer.json as { access_token: string }).access_token;
  tokens.set(role, token);
  return token;
};

const list = async (token: string, query = '') =>
  (await call('GET', `/api/v1/documents?q=${query}`, { token })).json as DocumentList;
const names = async (token: string, query = '') =>
  (await list(token, query)).items.map((entry) => entry.name);
const trail = (count: number) =>
  context.server.workspace.audit
    .page(0, count)
    .map((event) => [event.action, event.actor_id, event.target_id, event.outcome]);

const NOT_READABLE = '이 문서를 열람할 권한이 없습니다.';

describe('the access rule', () => {
  it.each([
    [
      'CEO',
      [
        '2026 운영 보안 정책.md',
        '신규 입사자 안내서.md',
        'Quenda 장애 대응 런북.md',
        '브랜드 가이드 2.0 초안.md',
        '2027 예산 계획.csv',
        '2026 인사 평가 기준.md',
        '시리즈 A 투자 계약 요약.txt',
      ],
    ],
    [
      'HR',
      [
        '2026 운영 보안 정책.md',
        '신규 입사자 안내서.md',
        '브랜드 가이드 2.0 초안.md',
        '2026 인사 평가 기준.md',
      ],
    ],
    ['FINANCE', ['2026 운영 보안 정책.md', '신규 입사자 안내서.md', '2027 예산 계획.csv']],
    // Named in the draft's users, though EMPLOYEE is not among its roles.
    ['EMPLOYEE', ['2026 운영 보안 정책.md', '신규 입사자 안내서.md', '브랜드 가이드 2.0 초안.md']],
  ] as const)('lists to %s only what they may read', async (role, expected) => {
    expect(await names(await tokenOf(role))).toEqual(expected);
  });

  it('neither previews, downloads nor shows the policy of a document the caller may not read', async () => {
    const hr = await tokenOf('HR');
    for (const path of ['preview', 'download', 'policy']) {
      const answer = await call('GET', `/api/v1/documents/doc-investment/${path}`, { token: hr });
      expect(answer.status, path).toBe(403);
      expect(answer.json).toEqual({ detail: NOT_READABLE });
    }
    const employee = await tokenOf('EMPLOYEE');
    const refused = await call('GET', '/api/v1/documents/doc-budget-2027/download', {
      token: employee,
    });
    expect(refused.status).toBe(403);
    expect(refused.text).not.toContain('클라우드 GPU');
    expect(trail(1)).toEqual([['document.download', '6', 'doc-budget-2027', 'denied']]);
    const unknown = await call('GET', '/api/v1/documents/doc-none/preview', { token: employee });
    expect(unknown.status).toBe(404);
  });

  it('previews under a watermark naming the reader, and records the reading', async () => {
    const answer = await call('GET', '/api/v1/documents/doc-brand-draft/preview', {
      token: await tokenOf('EMPLOYEE'),
    });
    const preview = answer.json as DocumentPreview;
    expect(preview.document).toEqual({ name: '브랜드 가이드 2.0 초안.md' });
    expect(preview.text).toMatch(/^# 브랜드 가이드 2\.0 초안\n/);
    expect(preview.watermark).toMatch(/^기밀 · 정하늘 \(haneul\.jung@tarnwick\.kr\) · .+ 열람$/);
    expect(trail(1)).toEqual([['document.view', '6', 'doc-brand-draft', 'success']]);
  });

  it('serves the real file where the policy allows downloads, and refuses it where not', async () => {
    const token = await tokenOf('EMPLOYEE');
    const entries = (await list(token)).items;
    expect(entries.map((entry) => entry.download)).toEqual([true, true, false]);

    const answer = await call('GET', '/api/v1/documents/doc-security-2026/download', { token });
    expect(answer.status).toBe(200);
    expect(answer.headers.get('content-type')).toBe('text/markdown; charset=utf-8');
    expect(answer.text).toBe(
      readFileSync(
        new URL('../src/documents/files/security-policy-2026.md', import.meta.url),
        'utf8',
      ),
    );
    expect(answer.headers.get('content-disposition')).toBe(
      `attachment; filename="2026 __ __ __.md"; filename*=UTF-8''${encodeURIComponent('2026 운영 보안 정책.md')}`,
    );

    const refused = await call('GET', '/api/v1/documents/doc-brand-draft/download', { token });
    expect(refused.status).toBe(403);
    expect(refused.json).toEqual({ detail: '이 문서는 다운로드가 허용되지 않습니다.' });
    expect(trail(2)).toEqual([
      ['document.download', '6', 'doc-brand-draft', 'denied'],
      ['document.download', '6', 'doc-security-2026', 'success'],
    ]);
  });
});

describe('search', () => {
  it.each([
    ['', 7, undefined],
    [encodeURIComponent('예산'), 1, undefined],
    [encodeURIComponent('quenda 장애'), 1, undefined],
    [encodeURIComponent('R&D 계획'), 0, "'R&D 계획'와(과) 일치하는 문서가 없습니다."],
  ])('q=%s finds %i, with a reason when none', async (query, count, reason) => {
    const found = await list(await tokenOf('CEO'), query);
    expect(found.items).toHaveLength(count);
    expect(found.reason).toBe(reason);
  });

  it('explains an empty list by the missing grants, not by the search', async () => {
    await call('POST', '/__test__/permissions', {
      body: { email: demoMember('SUPPORT').email, permissions: ['docs:read'] },
    });
    const token = await tokenOf('SUPPORT');
    const ceo = await tokenOf('CEO');
    for (const id of ['doc-security-2026', 'doc-onboarding', 'doc-runbook'])
      await call('PUT', `/api/v1/documents/${id}/policy`, {
        token: ceo,
        body: { classification: '기밀', roles: ['HR'], users: [], download: false },
      });
    expect(await list(token, encodeURIComponent('안내'))).toEqual({
      items: [],
      reason: '열람 권한이 있는 문서가 없습니다. 관리자에게 개별 접근 승인을 요청하세요.',
    });
  });
});

describe('policies', () => {
  const put = async (token: string, id: string, body: unknown) =>
    call('PUT', `/api/v1/documents/${id}/policy`, { token, body });

  it('replaces a policy for "docs:admin" holders, which changes who reads and downloads', async () => {
    const hr = await tokenOf('HR');
    const before = await call('GET', '/api/v1/documents/doc-review-2026/policy', { token: hr });
    expect(before.json).toEqual({
      classification: '기밀',
      roles: ['HR'],
      users: [],
      download: false,
    } satisfies DocumentPolicy);

    const saved = await put(hr, 'doc-review-2026', {
      classification: '일반 내부',
      roles: ['HR', 'FINANCE', 'HR'],
      users: ['6'],
      download: true,
    });
    expect(saved.status).toBe(200);
    expect(trail(1)).toEqual([['document.policy', '2', 'doc-review-2026', 'success']]);
    const employee = await tokenOf('EMPLOYEE');
    expect((await list(employee, encodeURIComponent('인사'))).items).toEqual([
      {
        id: 'doc-review-2026',
        name: '2026 인사 평가 기준.md',
        path: 'Quenda/docs/피플/2026 인사 평가 기준.md',
        classification: '일반 내부',
        download: true,
      },
    ]);
    expect(
      (await call('GET', '/api/v1/documents/doc-review-2026/policy', { token: hr })).json,
    ).toEqual({
      classification: '일반 내부',
      roles: ['HR', 'FINANCE'],
      users: ['6'],
      download: true,
    });
  });

  it('makes a document "CEO 전용" whatever its roles say', async () => {
    await put(await tokenOf('HR'), 'doc-brand-draft', {
      classification: 'CEO 전용',
      roles: ['HR', 'EMPLOYEE'],
      users: ['6'],
      download: true,
    });
    expect(await names(await tokenOf('EMPLOYEE'))).not.toContain('브랜드 가이드 2.0 초안.md');
    expect(await names(await tokenOf('HR'))).not.toContain('브랜드 가이드 2.0 초안.md');
    expect(await names(await tokenOf('CEO'))).toContain('브랜드 가이드 2.0 초안.md');
  });

  it.each([
    ['EMPLOYEE', 'doc-onboarding', {}, 403, '이 작업을 할 권한이 없습니다.'],
    ['HR', 'doc-investment', {}, 403, NOT_READABLE],
    ['HR', 'doc-onboarding', { roles: ['HR', 'INTERN'] }, 422, '알 수 없는 역할입니다: INTERN'],
    ['HR', 'doc-onboarding', { users: ['6', '42', ''] }, 422, '등록되지 않은 직원 ID입니다: 42, '],
    ['HR', 'doc-onboarding', { classification: '공개' }, 422, undefined],
    ['HR', 'doc-onboarding', { roles: [''] }, 422, '알 수 없는 역할입니다: '],
  ] as const)('refuses %s on %s (%o)', async (role, id, change, status, detail) => {
    const body = { classification: '기밀', roles: ['HR'], users: [], download: false, ...change };
    const answer = await put(await tokenOf(role), id, body);
    expect(answer.status).toBe(status);
    if (detail !== undefined) expect(answer.json).toEqual({ detail });
    if (status === 403) expect(trail(1)[0]?.[3]).toBe('denied');
    const ceo = await tokenOf('CEO');
    expect((await call('GET', `/api/v1/documents/${id}/policy`, { token: ceo })).json).not.toEqual(
      body,
    );
  });
});
