import type { TaskBody } from '@tarnwick/contract/tasks';

/** The board as a new demo workspace shows it: a few weeks of a small team's work, in board order. */
export const SEED_TASKS: readonly TaskBody[] = [
  {
    title: 'Quenda 자막 파이프라인 지연 원인 분석',
    status: 'doing',
    priority: 'high',
    due: '2026-12-18',
    assignee_id: '4',
    incident_id: 'INC-2041',
  },
  {
    title: '12월 급여 대장 검토 및 승인 요청',
    status: 'todo',
    priority: 'high',
    due: '2026-12-22',
    assignee_id: '2',
    incident_id: '',
  },
  {
    title: '4분기 클라우드 비용 정산',
    status: 'todo',
    priority: 'normal',
    due: '2026-12-30',
    assignee_id: '3',
    incident_id: '',
  },
  {
    title: '고객 문의 응답 템플릿 정리',
    status: 'doing',
    priority: 'normal',
    due: '',
    assignee_id: '5',
    incident_id: '',
  },
  {
    title: '브랜드 가이드 2.0 초안 공유',
    status: 'todo',
    priority: 'low',
    due: '2027-01-09',
    assignee_id: '6',
    incident_id: '',
  },
  {
    title: '신규 입사자 온보딩 체크리스트 갱신',
    status: 'done',
    priority: 'normal',
    due: '2026-12-05',
    assignee_id: '2',
    incident_id: '',
  },
  {
    title: 'GPU 노드 드라이버 업데이트',
    status: 'done',
    priority: 'high',
    due: '2026-12-02',
    assignee_id: '4',
    incident_id: 'INC-2033',
  },
];
