import type { ConversationKind } from '@tarnwick/contract/chat';

export interface SeedConversation {
  id: string;
  name: string;
  kind: ConversationKind;
  private: boolean;
  /** Member ids; every demo member when null. */
  members: number[] | null;
  /** Oldest first: author id, minutes before the workspace's start, body, and the thread it answers. */
  messages: { author: number; minutesAgo: number; body: string; replyTo?: number; pinned?: true }[];
}

/** A week of a small team's talk, as a new demo workspace shows it. */
export const SEED_CONVERSATIONS: readonly SeedConversation[] = [
  {
    id: 'general',
    name: '전체-공지',
    kind: 'channel',
    private: false,
    members: null,
    messages: [
      {
        author: 1,
        minutesAgo: 2880,
        body: '이번 주 금요일 오후 4시에 전사 회고가 있습니다. 각 팀은 한 장짜리 요약을 준비해 주세요.',
        pinned: true,
      },
      {
        author: 2,
        minutesAgo: 2850,
        body: '회고 장소는 3층 큰 회의실입니다. 원격 참여 링크는 캘린더에 넣어 두었어요.',
      },
      { author: 6, minutesAgo: 2840, body: '브랜드팀 요약은 목요일까지 공유드릴게요!', replyTo: 0 },
      {
        author: 3,
        minutesAgo: 1440,
        body: '12월 법인카드 사용 내역은 22일까지 정리 부탁드립니다.\n영수증 누락 건은 재무팀에 바로 알려 주세요.',
      },
      {
        author: 5,
        minutesAgo: 95,
        body: '고객지원 주간 리포트 올렸습니다. 문의량이 지난주보다 12% 줄었어요 🎉',
      },
    ],
  },
  {
    id: 'platform-ops',
    name: '플랫폼-운영',
    kind: 'channel',
    private: false,
    members: [1, 4, 5],
    messages: [
      {
        author: 4,
        minutesAgo: 300,
        body: 'Quenda 자막 파이프라인 지연이 다시 보입니다. p95가 4.2초까지 올라갔어요.',
      },
      {
        author: 5,
        minutesAgo: 290,
        body: '고객 문의도 세 건 들어왔습니다. 임시 안내 문구 나가도 될까요?',
        replyTo: 0,
      },
      {
        author: 4,
        minutesAgo: 280,
        body: '네, 안내 부탁드려요. 워커 수를 늘려서 30분 안에 정상화해 보겠습니다.',
        replyTo: 0,
      },
      {
        author: 1,
        minutesAgo: 120,
        body: '정상화 확인했습니다. 원인 분석은 업무 보드에 올려 주세요.',
      },
    ],
  },
  {
    id: 'dm-junho-minji',
    name: '이준호, 최민지',
    kind: 'dm',
    private: true,
    members: [4, 5],
    messages: [
      { author: 5, minutesAgo: 60, body: '준호님, 오늘 장애 공지 초안 한 번 봐 주실 수 있을까요?' },
      { author: 4, minutesAgo: 55, body: '좋아요. 원인 문단만 조금 더 짧게 하면 될 것 같아요.' },
    ],
  },
  {
    id: 'leadership',
    name: '경영-회의',
    kind: 'group',
    private: true,
    members: [1, 2, 3],
    messages: [
      {
        author: 3,
        minutesAgo: 600,
        body: '4분기 클라우드 비용이 예산 대비 8% 초과입니다. 다음 주 회의 안건으로 올릴게요.',
        pinned: true,
      },
      { author: 1, minutesAgo: 590, body: '좋습니다. 절감안 두 가지 정도 같이 준비해 주세요.' },
      {
        author: 2,
        minutesAgo: 400,
        body: '내년 채용 계획 초안도 같은 회의에서 다루면 좋겠습니다.',
      },
    ],
  },
];
