import type { RoleName } from '@tarnwick/contract/auth';
import type { Column } from '../../core/ui/DataTable';

type Grant = '허용' | '차단' | '전체' | '개별 ACL 승인 필요';

interface MatrixRow {
  role: RoleName;
  hr: Grant;
  finance: Grant;
  operations: Grant;
  documents: Grant;
}

/** Which role sees which kind of data: fixed, explained here rather than read from the server. */
export const ACCESS_MATRIX_ROWS: readonly MatrixRow[] = [
  { role: 'CEO', hr: '허용', finance: '허용', operations: '허용', documents: '전체' },
  { role: 'HR', hr: '허용', finance: '차단', operations: '차단', documents: '개별 ACL 승인 필요' },
  {
    role: 'FINANCE',
    hr: '차단',
    finance: '허용',
    operations: '차단',
    documents: '개별 ACL 승인 필요',
  },
  {
    role: 'ENGINEER',
    hr: '차단',
    finance: '차단',
    operations: '허용',
    documents: '개별 ACL 승인 필요',
  },
  {
    role: 'SUPPORT',
    hr: '차단',
    finance: '차단',
    operations: '차단',
    documents: '개별 ACL 승인 필요',
  },
  {
    role: 'EMPLOYEE',
    hr: '차단',
    finance: '차단',
    operations: '차단',
    documents: '개별 ACL 승인 필요',
  },
];

const GRANT_CLASSES: Partial<Record<Grant, string>> = {
  허용: 'grant-allowed',
  차단: 'grant-blocked',
};

const grant = (value: Grant) => <span className={GRANT_CLASSES[value]}>{value}</span>;

export const ACCESS_MATRIX_COLUMNS: readonly Column<MatrixRow>[] = [
  { header: '역할', cell: (row) => <strong>{row.role}</strong> },
  { header: '인사 민감정보', cell: (row) => grant(row.hr) },
  { header: '상세 재무', cell: (row) => grant(row.finance) },
  { header: '운영', cell: (row) => grant(row.operations) },
  { header: '문서', cell: (row) => grant(row.documents) },
];
