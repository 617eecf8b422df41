import type { Notice } from '@tarnwick/contract/home';

const HOUR = 3600 * 1000;

const SEED: readonly (Omit<Notice, 'id' | 'created_at'> & { hoursAgo: number })[] = [
  {
    hoursAgo: 3,
    title: '연말 보안 점검 안내',
    body: '12월 넷째 주에 전 직원 계정의 인증 앱 등록 상태를 점검합니다. 미등록 계정은 로그인이 제한됩니다.',
  },
  {
    hoursAgo: 27,
    title: 'Quenda 3.2 배포 일정',
    body: '자막 동기화 개선이 포함된 3.2 버전이 금요일 오후 7시에 배포됩니다. 배포 중 15분간 작업 큐가 멈춥니다.',
  },
  {
    hoursAgo: 75,
    title: '사내 문서 보관 정책 변경',
    body: '계약서와 인사 문서는 문서 메뉴의 보안 폴더에만 올려 주세요. 개별 접근 승인이 필요합니다.',
  },
];

/** The team's notices, newest first, dated back from the moment the workspace was (re)seeded. */
export class NoticeBoard {
  #notices: Notice[] = [];
  readonly #now: () => number;

  constructor(now: () => number) {
    this.#now = now;
    this.reset();
  }

  reset(): void {
    const seededAt = this.#now();
    this.#notices = SEED.map(({ hoursAgo, ...notice }, index) => ({
      id: index + 1,
      created_at: new Date(seededAt - hoursAgo * HOUR).toISOString(),
      ...notice,
    }));
  }

  list(): Notice[] {
    return this.#notices.map((notice) => ({ ...notice }));
  }
}
