import { QUENDA_PROJECT, type SensitiveRecord } from '@tarnwick/contract/team';

export interface TeamProfile {
  projects: string[];
  sensitive: SensitiveRecord;
}

/** Projects and HR records of the six demo accounts, by member id. */
export const SEED_PROFILES: Readonly<Record<number, TeamProfile>> = {
  1: {
    projects: [QUENDA_PROJECT, '브랜드 리뉴얼'],
    sensitive: {
      contact: '010-2841-5530',
      salary: '연 1억 2,000만 원',
      review: '2026 상반기: 투자 유치와 Quenda 출시를 이끎.',
    },
  },
  2: {
    projects: [QUENDA_PROJECT],
    sensitive: {
      contact: '010-7714-2209',
      salary: '연 6,800만 원',
      review: '채용 절차 정비, 온보딩 기간 3주 단축.',
      level: 'P4',
    },
  },
  3: {
    projects: [],
    sensitive: {
      contact: '010-5302-8841',
      salary: '연 7,200만 원',
      review: '월 결산 마감을 5영업일로 단축.',
    },
  },
  4: {
    projects: [QUENDA_PROJECT],
    sensitive: {
      contact: '010-9047-3318',
      salary: '연 8,400만 원',
      review: '자막 파이프라인 장애 대응 시간 40% 단축.',
    },
  },
  5: {
    projects: [QUENDA_PROJECT],
    sensitive: {
      contact: '010-3396-1275',
      salary: '연 5,600만 원',
      review: '고객 문의 첫 응답 평균 2시간 이내 유지.',
    },
  },
  6: {
    projects: ['브랜드 리뉴얼'],
    sensitive: {
      contact: '010-6620-4487',
      salary: '연 5,200만 원',
      review: '',
    },
  },
};
