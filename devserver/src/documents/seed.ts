import type { Classification, DocumentPolicy } from '@tarnwick/contract/documents';

export interface SeedDocument {
  id: string;
  name: string;
  path: string;
  /** The file under ./files/ that holds the document's bytes. */
  file: string;
  contentType: string;
  policy: DocumentPolicy & { classification: Classification };
}

const STAFF = ['EMPLOYEE', 'HR', 'FINANCE', 'ENGINEER', 'SUPPORT'];

/**
 * The demo document store: a few files of each grade, some downloadable and some for reading only,
 * so every access rule has a document to show it.
 */
export const SEED_DOCUMENTS: readonly SeedDocument[] = [
  {
    id: 'doc-security-2026',
    name: '2026 운영 보안 정책.md',
    path: 'Quenda/docs/정책/2026 운영 보안 정책.md',
    file: 'security-policy-2026.md',
    contentType: 'text/markdown; charset=utf-8',
    policy: { classification: '일반 내부', roles: STAFF, users: [], download: true },
  },
  {
    id: 'doc-onboarding',
    name: '신규 입사자 안내서.md',
    path: 'Quenda/docs/피플/신규 입사자 안내서.md',
    file: 'onboarding-guide.md',
    contentType: 'text/markdown; charset=utf-8',
    policy: { classification: '일반 내부', roles: STAFF, users: [], download: true },
  },
  {
    id: 'doc-runbook',
    name: 'Quenda 장애 대응 런북.md',
    path: 'Quenda/docs/운영/Quenda 장애 대응 런북.md',
    file: 'quenda-runbook.md',
    contentType: 'text/markdown; charset=utf-8',
    policy: { classification: '기밀', roles: ['ENGINEER', 'SUPPORT'], users: [], download: true },
  },
  {
    id: 'doc-brand-draft',
    name: '브랜드 가이드 2.0 초안.md',
    path: 'Quenda/docs/브랜드/브랜드 가이드 2.0 초안.md',
    file: 'brand-guide-draft.md',
    contentType: 'text/markdown; charset=utf-8',
    policy: { classification: '기밀', roles: ['HR'], users: ['6'], download: false },
  },
  {
    id: 'doc-budget-2027',
    name: '2027 예산 계획.csv',
    path: 'Quenda/docs/재무/2027 예산 계획.csv',
    file: 'budget-2027.csv',
    contentType: 'text/csv; charset=utf-8',
    policy: { classification: '기밀', roles: ['FINANCE'], users: [], download: true },
  },
  {
    id: 'doc-review-2026',
    name: '2026 인사 평가 기준.md',
    path: 'Quenda/docs/피플/2026 인사 평가 기준.md',
    file: 'review-criteria-2026.md',
    contentType: 'text/markdown; charset=utf-8',
    policy: { classification: '기밀', roles: ['HR'], users: [], download: false },
  },
  {
    id: 'doc-investment',
    name: '시리즈 A 투자 계약 요약.txt',
    path: 'Quenda/docs/경영/시리즈 A 투자 계약 요약.txt',
    file: 'investment-summary.txt',
    contentType: 'text/plain; charset=utf-8',
    policy: { classification: 'CEO 전용', roles: [], users: [], download: false },
  },
];
