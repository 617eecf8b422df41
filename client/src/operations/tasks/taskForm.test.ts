import { describe, expect, it } from 'vitest';
import type { TeamMember } from '@tarnwick/contract/team';
import { testUser } from '../../core/testing/users';
import {
  assigneeChoices,
  eligibleMembers,
  priorityChoices,
  taskFormDefaults,
  taskFormSchema,
  toTaskBody,
} from './taskForm';

const member = (id: string, name: string, status: string): TeamMember => ({
  id,
  name,
  team: '플랫폼팀',
  projects: [],
  roles: ['ENGINEER'],
  status,
});

const TEAM = [
  member('4', '이준호', 'active'),
  member('7', '오세린', 'suspended'),
  member('8', '강민', 'departed'),
  member('5', '최민지', 'active'),
];

describe('the task body', () => {
  it.each([
    [
      'a full task',
      {
        title: '배포 점검',
        status: 'doing',
        priority: 'high',
        due: '2026-12-24',
        assignee_id: '4',
        incident_id: 'INC-2041',
      },
    ],
    [
      'empty inputs and "미지정"',
      {
        title: '메모',
        status: 'todo',
        priority: 'normal',
        due: '',
        assignee_id: '',
        incident_id: '',
      },
    ],
    [
      'values outside the choices kept from the stored task',
      {
        title: '옛 업무',
        status: 'done',
        priority: 'urgent',
        due: '',
        assignee_id: '7',
        incident_id: '',
      },
    ],
  ] as const)('of %s holds exactly the six fields as text', (_, values) => {
    const body = toTaskBody(taskFormSchema.parse({ ...values, extra: 'never sent' }));
    expect(body).toEqual(values);
    expect(Object.keys(body).sort()).toEqual(
      ['assignee_id', 'due', 'incident_id', 'priority', 'status', 'title'].sort(),
    );
    expect(Object.values(body).every((value) => typeof value === 'string')).toBe(true);
  });

  it.each([
    ['an empty title', { title: '' }],
    ['a title of spaces only', { title: '   ' }],
    ['a status outside the board', { status: 'blocked' }],
  ])('is not built from %s', (_, change) => {
    const values = { ...taskFormDefaults(null), title: '업무', ...change };
    expect(taskFormSchema.safeParse(values).success).toBe(false);
  });
});

describe('the dialog defaults', () => {
  it.each([
    ['create mode', null, { status: 'todo', priority: 'normal', assignee_id: '', due: '' }],
    [
      'a task with empty status and priority',
      { status: '', priority: '', assignee_id: '5', due: '2026-12-01' },
      { status: 'todo', priority: 'normal', assignee_id: '5', due: '2026-12-01' },
    ],
    [
      'a task with an unknown priority',
      { status: 'doing', priority: 'urgent' },
      { status: 'doing', priority: 'urgent' },
    ],
  ])('for %s', (_, task, expected) => {
    expect(taskFormDefaults(task)).toMatchObject(expected);
  });
});

describe('the choices', () => {
  it('offers the active team members in list order', () => {
    expect(eligibleMembers(TEAM, testUser())).toEqual([
      { value: '4', label: '이준호 · 플랫폼팀' },
      { value: '5', label: '최민지 · 플랫폼팀' },
    ]);
  });

  it.each([
    ['an active user', 'active', [{ value: '1', label: '김하린 · 경영지원' }]],
    ['a suspended user', 'suspended', []],
  ] as const)('without a team list offers only %s', (_, status, expected) => {
    expect(eligibleMembers(undefined, testUser({ status }))).toEqual(expected);
  });

  it.each([
    ['nobody', '', ['미지정', '이준호 · 플랫폼팀', '최민지 · 플랫폼팀']],
    ['an offered member', '5', ['미지정', '이준호 · 플랫폼팀', '최민지 · 플랫폼팀']],
    [
      'a suspended member',
      '7',
      ['미지정', '이준호 · 플랫폼팀', '최민지 · 플랫폼팀', '오세린 · 플랫폼팀 (suspended)'],
    ],
    [
      'a member this user cannot list',
      '12',
      ['미지정', '이준호 · 플랫폼팀', '최민지 · 플랫폼팀', '저장된 담당자 (12)'],
    ],
  ])('for a task assigned to %s', (_, stored, labels) => {
    const choices = assigneeChoices(eligibleMembers(TEAM, testUser()), stored, TEAM);
    expect(choices.map((choice) => choice.label)).toEqual(labels);
    expect(choices.some((choice) => choice.value === stored)).toBe(true);
  });

  it.each([
    ['normal', ['낮음', '보통', '높음']],
    ['urgent', ['낮음', '보통', '높음', 'urgent (저장된 값)']],
  ])('of priority for a stored %s', (stored, labels) => {
    expect(priorityChoices(stored).map((choice) => choice.label)).toEqual(labels);
  });
});
