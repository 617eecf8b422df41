import type { SenderIdentity } from '@tarnwick/contract/signatures';

/** The Korean label of each signature field, as every signature screen shows it. */
export const SIGNATURE_FIELD_LABELS: Readonly<Record<string, string>> = {
  display_name: '이름',
  job_title: '직책',
  department: '부서',
  company_name: '회사',
  work_email: '발신 이메일',
  phone: '업무 전화',
  website_url: '웹사이트',
  custom_tagline: '소개 문구',
  social_links: '승인된 소셜 링크',
  display_name_en: '영문 이름',
  job_title_en: '영문 직책',
};

/** A key without a label (sent by a newer server) is shown as the key itself. */
export function fieldLabel(key: string): string {
  return SIGNATURE_FIELD_LABELS[key] ?? key;
}

export const BRANDS = [
  { id: 'tarnwick', label: 'Tarnwick' },
  { id: 'quenda', label: 'Quenda' },
] as const;

/** Template cards: "Quenda" for that brand, "Tarnwick" for any other id. */
export function brandLabel(brandId: string): string {
  return brandId === 'quenda' ? 'Quenda' : 'Tarnwick';
}

export function identityLabel(identity: SenderIdentity): string {
  return `${identity.address} · ${identity.brand_id}`;
}
