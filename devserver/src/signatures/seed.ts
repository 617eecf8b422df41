// Demo signature data: the organisation's templates on the six layouts, the two brands' policies
// and each member's work profile.
import type { BrandPolicy, EmployeeProfile } from '@tarnwick/contract/signatures';

export interface StoredTemplate {
  id: string;
  brand_id: string;
  layout_key: string;
  name: string;
  description: string;
  version: number;
  published: boolean;
  retired: boolean;
}

export const SEED_TEMPLATES: readonly StoredTemplate[] = [
  {
    id: 'tpl-tarnwick-classic',
    brand_id: 'tarnwick',
    layout_key: 'tarnwick-classic',
    name: 'Tarnwick 기본',
    description: '로고와 연락처를 나란히 두는 기본 서명',
    version: 3,
    published: true,
    retired: false,
  },
  {
    id: 'tpl-tarnwick-compact',
    brand_id: 'tarnwick',
    layout_key: 'tarnwick-compact',
    name: 'Tarnwick 한 줄',
    description: '답장과 내부 메일에 쓰는 한 줄 서명',
    version: 1,
    published: true,
    retired: false,
  },
  {
    id: 'tpl-tarnwick-banner',
    brand_id: 'tarnwick',
    layout_key: 'tarnwick-banner',
    name: 'Tarnwick 발표 배너',
    description: '행사 안내용 상단 로고 서명 (검토 중)',
    version: 2,
    published: false,
    retired: false,
  },
  {
    id: 'tpl-quenda-classic',
    brand_id: 'quenda',
    layout_key: 'quenda-classic',
    name: 'Quenda 기본',
    description: 'Quenda 고객 응대용 기본 서명',
    version: 2,
    published: true,
    retired: false,
  },
  {
    id: 'tpl-quenda-minimal',
    brand_id: 'quenda',
    layout_key: 'quenda-minimal',
    name: 'Quenda 미니멀',
    description: '로고 없이 강조선만 두는 서명',
    version: 1,
    published: true,
    retired: false,
  },
  {
    id: 'tpl-quenda-card',
    brand_id: 'quenda',
    layout_key: 'quenda-card',
    name: 'Quenda 카드 (구판)',
    description: '2025년 캠페인용 카드형 서명',
    version: 4,
    published: false,
    retired: true,
  },
];

export const SEED_POLICIES: readonly BrandPolicy[] = [
  {
    brand_id: 'tarnwick',
    required: true,
    forced_template_id: null,
    allowed_template_ids: [],
    required_fields: ['display_name', 'job_title', 'company_name', 'work_email'],
    editable_fields: ['display_name_en', 'job_title_en', 'phone', 'custom_tagline'],
    company_name: '타른윅 주식회사',
    company_name_en: 'Tarnwick Inc.',
    notice: '외부 발송 메일에는 회사 서명이 자동으로 붙습니다. 변경은 감사로그에 기록됩니다.',
    social_links: [{ label: 'GitHub', url: 'https://github.com/tarnwick' }],
  },
  {
    brand_id: 'quenda',
    required: false,
    forced_template_id: null,
    allowed_template_ids: [],
    required_fields: ['display_name', 'company_name', 'work_email'],
    editable_fields: ['display_name_en', 'job_title', 'job_title_en', 'phone', 'custom_tagline'],
    company_name: 'Quenda',
    company_name_en: 'Quenda',
    notice: '',
    social_links: [{ label: 'LinkedIn', url: 'https://www.linkedin.com/company/quenda' }],
  },
];

export const BRAND_WEBSITES: Record<string, string> = {
  tarnwick: 'https://tarnwick.kr',
  quenda: 'https://quenda.kr',
};

/** Social links may point only at these hosts (and their subdomains). */
export const APPROVED_SOCIAL_HOSTS: readonly string[] = [
  'github.com',
  'linkedin.com',
  'x.com',
  'youtube.com',
  'instagram.com',
  'tarnwick.kr',
  'quenda.kr',
];

export const SEED_PROFILES: Record<number, EmployeeProfile> = {
  1: {
    display_name_en: 'Seojin Han',
    job_title: '대표이사',
    job_title_en: 'Chief Executive Officer',
    department: '경영진',
    phone: '02-6951-2040',
    custom_tagline: '함께 만드는 Tarnwick',
  },
  2: {
    display_name_en: 'Gaeun Yoon',
    job_title: '피플 매니저',
    job_title_en: 'People Manager',
    department: '피플팀',
    phone: '02-6951-2051',
    custom_tagline: '',
  },
  3: {
    display_name_en: 'Doyun Park',
    job_title: '재무 리드',
    job_title_en: 'Finance Lead',
    department: '재무팀',
    phone: '02-6951-2062',
    custom_tagline: '',
  },
  4: {
    display_name_en: 'Junho Lee',
    job_title: '플랫폼 엔지니어',
    job_title_en: 'Platform Engineer',
    department: '플랫폼팀',
    phone: '02-6951-2073',
    custom_tagline: 'Quenda 가용성 99.95%를 지킵니다',
  },
  5: {
    display_name_en: 'Minji Choi',
    job_title: '고객지원 매니저',
    job_title_en: 'Customer Support Manager',
    department: '고객지원팀',
    phone: '1588-2040',
    custom_tagline: '평일 09:00–18:00 응대',
  },
  6: {
    display_name_en: 'Haneul Jung',
    job_title: '브랜드 디자이너',
    job_title_en: 'Brand Designer',
    department: '브랜드팀',
    phone: '02-6951-2095',
    custom_tagline: '',
  },
};

/** The sample person on template cards. */
export const SAMPLE_PERSON = {
  display_name: '김하린',
  display_name_en: 'Harin Kim',
  job_title: '프로덕트 매니저',
  job_title_en: 'Product Manager',
  department: '제품팀',
  phone: '02-6951-2000',
  custom_tagline: '더 나은 업무 공간을 만듭니다',
};
