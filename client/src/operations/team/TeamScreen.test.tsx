import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { RoleName } from '@tarnwick/contract/auth';
import type { TeamMember } from '@tarnwick/contract/team';
import { MemoryRouter } from 'react-router';
import { describe, expect, it } from 'vitest';
import { queryClient, sessionStore } from '../../core/api/client';
import { heldAnswer, json, type FakeRequest } from '../../core/testing/fakeServer';
import { withModuleServer } from '../../core/testing/moduleServer';
import { testUser } from '../../core/testing/users';
import { dismissReport, frameReports } from '../../core/ui/reports';
import { TeamScreen } from './TeamScreen';

const { server, answer } = withModuleServer();

const REFUSED = '이 작업을 할 권한이 없습니다.';

const SEED: TeamMember[] = [
  {
    id: '1',
    name: '한서진',
    email: 'seojin.han@tarnwick.kr',
    team: '경영진',
    projects: ['Quenda', '브랜드 리뉴얼'],
    roles: ['CEO'],
    status: 'active',
    sensitive: { contact: '010-2841-5530', salary: '연 1억', review: '' },
  },
  {
    id: '2',
    name: '윤가은',
    email: 'gaeun.yoon@tarnwick.kr',
    team: '피플팀',
    projects: ['Quenda'],
    roles: ['FINANCE', 'HR'],
    status: 'active',
    sensitive: { contact: '010-7714-2209', salary: '연 6,800만 원', review: '우수', level: 'P4' },
  },
  {
    id: '4',
    name: '이준호',
    email: 'junho.lee@tarnwick.kr',
    team: '플랫폼팀',
    projects: [],
    roles: ['ENGINEER'],
    status: 'suspended',
  },
  {
    id: 'bot-7',
    name: 'Quenda 배포 봇',
    team: '플랫폼팀',
    projects: [],
    roles: [],
    status: 'active',
  },
  {
    id: '6',
    name: '정하늘',
    email: '',
    team: '브랜드팀',
    projects: ['Quenda'],
    roles: ['EMPLOYEE'],
    status: 'departed',
  },
];

/**
 * A workspace of the contract's shape: the member list in memory, writes applied to it, and the
 * next `refuse` writes answered 403 (or a failed list read).
 */
function workspace(options: { refuse?: number; failRead?: boolean } = {}) {
  const members = SEED.map((member) => structuredClone(member));
  let refusals = options.refuse ?? 0;
  answer((call: FakeRequest) => {
    if (call.method === 'GET' && call.path === '/team')
      return options.failRead
        ? json(503, { detail: '팀 정보를 불러오지 못했습니다.' })
        : json(200, { items: members });
    if (refusals > 0) {
      refusals -= 1;
      return json(403, { detail: REFUSED });
    }
    if (call.method === 'POST' && call.path === '/invitations') {
      const body = JSON.parse(call.body) as {
        email: string;
        roles: RoleName[];
        projects: string[];
      };
      members.push({
        id: '8',
        name: body.email.split('@')[0] ?? '',
        email: body.email,
        team: '',
        projects: body.projects,
        roles: body.roles,
        status: 'invited',
      });
      return json(201, { invitation_token: 'tok_5fGq-one-time' });
    }
    const [, , id, tail] = call.path.split('/');
    const stored = members.find((member) => member.id === id);
    if (call.method === 'PATCH' && stored) {
      const body = JSON.parse(call.body) as Partial<TeamMember>;
      if (tail === 'access') Object.assign(stored, { roles: body.roles, projects: body.projects });
      else Object.assign(stored, body);
      return json(200, stored);
    }
    return json(404, { detail: '구성원을 찾을 수 없습니다.' });
  });
}

function renderTeam(user = testUser({ roles: ['CEO'], permissions: ['*'] })) {
  sessionStore.set(user, 'tok');
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter>
        <TeamScreen />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return userEvent.setup();
}

// Hidden included: an open dialog hides the screen behind it from assistive technology.
const memberRow = (name: string) =>
  screen.getByRole('cell', { name: new RegExp(name), hidden: true }).closest('tr') as HTMLElement;
const rowButtons = (name: string) =>
  within(memberRow(name))
    .queryAllByRole('button', { hidden: true })
    .map((button) => button.textContent);
const dialog = () => screen.getByRole('dialog');
const sent = (method: string, path: string) =>
  server.callsTo(method, path).map((call) => JSON.parse(call.body) as unknown);
const teamReads = () => server.callsTo('GET', '/team').length;
const screenAlerts = () =>
  screen.queryAllByRole('alert', { hidden: true }).filter((alert) => !dialog().contains(alert));

describe('the member table', () => {
  it('shows each member in server order, the count, and the fixed access matrix', async () => {
    workspace();
    renderTeam();
    await screen.findByText('한서진');
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('함께 만드는 Tarnwick');
    expect(screen.getByText('조직과 역할을 관리하고, 입퇴사 권한을 점검합니다.')).toBeVisible();
    expect(screen.getByText('5명')).toHaveClass('badge', 'neutral');

    const table = screen.getByRole('table', { name: '팀원' });
    expect(
      within(table)
        .getAllByRole('columnheader')
        .map((header) => header.textContent),
    ).toEqual(['이름', '조직 / 프로젝트', '역할', '상태', '관리']);
    const rows = within(table).getAllByRole('row').slice(1);
    expect(rows.map((row) => within(row).getAllByRole('cell')[0]?.textContent)).toEqual([
      '한한서진seojin.han@tarnwick.kr',
      '윤윤가은gaeun.yoon@tarnwick.kr',
      '이이준호junho.lee@tarnwick.kr',
      'QQuenda 배포 봇bot-7',
      '정정하늘6',
    ]);
    const cells = (index: number) =>
      within(rows[index] as HTMLElement)
        .getAllByRole('cell')
        .map((cell) => cell.textContent);
    expect(cells(0).slice(1, 3)).toEqual(['경영진Quenda, 브랜드 리뉴얼', 'CEO']);
    expect(cells(1)[2]).toBe('FINANCE · HR');
    expect(cells(3)[2]).toBe('시스템 계정');
    expect(within(rows[0] as HTMLElement).getByText('active')).toHaveClass('badge', 'green');
    expect(within(rows[2] as HTMLElement).getByText('suspended')).toHaveClass('badge', 'neutral');
    expect(rows[0]?.querySelector('.avatar')).toHaveTextContent('한');

    const matrix = screen.getByRole('table', { name: '접근권한 매트릭스' });
    expect(
      within(matrix)
        .getAllByRole('row')
        .map((row) => row.textContent),
    ).toEqual([
      '역할인사 민감정보상세 재무운영문서',
      'CEO허용허용허용전체',
      'HR허용차단차단개별 ACL 승인 필요',
      'FINANCE차단허용차단개별 ACL 승인 필요',
      'ENGINEER차단차단허용개별 ACL 승인 필요',
      'SUPPORT차단차단차단개별 ACL 승인 필요',
      'EMPLOYEE차단차단차단개별 ACL 승인 필요',
    ]);
    expect(within(matrix).getByText('ENGINEER').tagName).toBe('STRONG');
    expect(
      screen.getByText(
        '퇴사·일시중지 시 앱 세션과 실시간 연결을 회수합니다. 외부 메일·SSH 접근은 별도 점검이 필요합니다.',
      ),
    ).toHaveClass('panel-note');
  });

  it('offers the row actions by permission, never a change of a CEO member', async () => {
    workspace();
    renderTeam();
    await screen.findByText('한서진');
    expect(rowButtons('한서진')).toEqual(['인사 정보']);
    expect(rowButtons('윤가은')).toEqual(['인사 정보', '접근권한', '일시중지']);
    expect(rowButtons('이준호')).toEqual(['인사 정보', '접근권한']);
    expect(rowButtons('정하늘')).toEqual(['인사 정보', '접근권한']);
    // The same buttons in every row: each says whose it is.
    for (const button of within(memberRow('윤가은')).getAllByRole('button')) {
      expect(button).toHaveAccessibleDescription('윤가은');
    }
  });

  it('gives a reader without the management permissions no buttons at all', async () => {
    workspace();
    renderTeam(testUser({ permissions: ['team:read'] }));
    await screen.findByText('한서진');
    expect(screen.queryAllByRole('button')).toEqual([]);
  });

  it('shows a failed read at the top with an empty table and a count of 0', async () => {
    workspace({ failRead: true });
    renderTeam();
    const alert = await screen.findByRole('alert', {}, { timeout: 3000 });
    expect(alert).toHaveTextContent('팀 정보를 불러오지 못했습니다.');
    expect(within(alert).queryByRole('button')).toBeNull();
    expect(screen.getByText('0명')).toBeInTheDocument();
    expect(within(screen.getByRole('table', { name: '팀원' })).getAllByRole('row')).toHaveLength(1);
  });
});

describe('suspension', () => {
  it('is sent at once and the list read again', async () => {
    workspace();
    const user = renderTeam();
    await screen.findByText('윤가은');
    await user.click(within(memberRow('윤가은')).getByRole('button', { name: '일시중지' }));
    await waitFor(() => expect(rowButtons('윤가은')).toEqual(['인사 정보', '접근권한']));
    expect(sent('PATCH', '/team/2')).toEqual([{ status: 'suspended' }]);
    expect(teamReads()).toBe(2);
  });

  it('when refused, shows the detail under the matrix and leaves the table as it was', async () => {
    workspace({ refuse: 1 });
    const user = renderTeam();
    await screen.findByText('윤가은');
    await user.click(within(memberRow('윤가은')).getByRole('button', { name: '일시중지' }));
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent(REFUSED);
    const matrix = screen.getByRole('heading', { name: '접근권한 매트릭스' }).closest('section');
    expect(matrix?.nextElementSibling).toBe(alert);
    expect(rowButtons('윤가은')).toEqual(['인사 정보', '접근권한', '일시중지']);
    expect(teamReads()).toBe(1);
  });
});

describe('InviteDialog', () => {
  it('offers a non-CEO inviter only EMPLOYEE', async () => {
    workspace();
    const user = renderTeam(testUser({ roles: ['HR'], permissions: ['team:read', 'invite'] }));
    await user.click(await screen.findByRole('button', { name: '팀원 초대' }));
    const options = within(dialog()).getAllByRole('option');
    expect(options.map((option) => option.textContent)).toEqual(['EMPLOYEE']);
  });

  it('sends the exact body, shows the token once, and clears it when opened again', async () => {
    workspace();
    const user = renderTeam();
    await user.click(await screen.findByRole('button', { name: '팀원 초대' }));
    expect(dialog()).toHaveAccessibleName('팀원 초대');
    expect(
      within(dialog())
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['EMPLOYEE', 'HR', 'FINANCE', 'ENGINEER', 'SUPPORT']);
    await user.type(within(dialog()).getByLabelText('회사 이메일'), 'sora.kang@tarnwick.kr');
    await user.selectOptions(within(dialog()).getByLabelText('역할'), 'ENGINEER');
    await user.click(within(dialog()).getByRole('button', { name: '초대 토큰 생성' }));

    expect(await within(dialog()).findByText('tok_5fGq-one-time')).toHaveClass('token-output');
    expect(
      within(dialog()).getByText('48시간 유효한 일회성 토큰입니다. 승인된 보안 경로로 전달하세요.'),
    ).toBeInTheDocument();
    expect(within(dialog()).queryByRole('textbox')).toBeNull();
    expect(sent('POST', '/invitations')).toEqual([
      { email: 'sora.kang@tarnwick.kr', roles: ['ENGINEER'], projects: ['Quenda'] },
    ]);
    expect(await screen.findByText('6명')).toBeInTheDocument();

    await user.click(within(dialog()).getByRole('button', { name: '닫기' }));
    await user.click(screen.getByRole('button', { name: '팀원 초대' }));
    expect(within(dialog()).queryByText('tok_5fGq-one-time')).toBeNull();
    expect(within(dialog()).getByLabelText('회사 이메일')).toHaveValue('');
  });

  it('keeps the form and what was typed when refused, with the detail on the screen', async () => {
    workspace({ refuse: 1 });
    const user = renderTeam();
    await user.click(await screen.findByRole('button', { name: '팀원 초대' }));
    await user.type(within(dialog()).getByLabelText('회사 이메일'), 'sora.kang@tarnwick.kr');
    await user.click(within(dialog()).getByRole('button', { name: '초대 토큰 생성' }));
    expect(await within(dialog()).findByRole('alert')).toHaveTextContent(REFUSED);
    expect(within(dialog()).getByLabelText('회사 이메일')).toHaveValue('sora.kang@tarnwick.kr');
    expect(screenAlerts().map((alert) => alert.textContent)).toEqual([REFUSED]);
    expect(teamReads()).toBe(1);
  });

  it('checks the address before sending', async () => {
    workspace();
    const user = renderTeam();
    await user.click(await screen.findByRole('button', { name: '팀원 초대' }));
    const email = within(dialog()).getByLabelText('회사 이메일');
    await user.type(email, 'sora');
    await user.click(within(dialog()).getByRole('button', { name: '초대 토큰 생성' }));
    expect(email).toBeInvalid();
    expect(server.callsTo('POST', '/invitations')).toEqual([]);
  });
});

describe('AccessDialog', () => {
  it('opens on the first of several roles and sends only the chosen one', async () => {
    workspace();
    const user = renderTeam();
    await screen.findByText('윤가은');
    await user.click(within(memberRow('윤가은')).getByRole('button', { name: '접근권한' }));
    expect(dialog()).toHaveAccessibleName('직원 접근권한 변경');
    expect(
      within(dialog()).getByText(
        '변경 시 기존 세션을 회수합니다. 새 권한으로 다시 로그인해야 합니다.',
      ),
    ).toHaveClass('panel-note');
    const role = within(dialog()).getByLabelText('역할');
    expect(role).toHaveValue('FINANCE');
    expect(
      within(dialog())
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['EMPLOYEE', 'HR', 'FINANCE', 'ENGINEER', 'SUPPORT']);
    const quenda = within(dialog()).getByRole('checkbox', { name: 'Quenda 프로젝트 접근' });
    expect(quenda).toBeChecked();

    await user.click(within(dialog()).getByRole('button', { name: '권한 적용 및 세션 회수' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(sent('PATCH', '/team/2/access')).toEqual([
      { roles: ['FINANCE'], projects: ['Quenda'], permissions: [] },
    ]);
    await waitFor(() => expect(memberRow('윤가은')).toHaveTextContent('FINANCE'));
    expect(memberRow('윤가은')).not.toHaveTextContent('HR');
  });

  it('takes away Quenda when unticked, and stays open with the detail when refused', async () => {
    workspace({ refuse: 1 });
    const user = renderTeam();
    await screen.findByText('윤가은');
    await user.click(within(memberRow('윤가은')).getByRole('button', { name: '접근권한' }));
    await user.selectOptions(within(dialog()).getByLabelText('역할'), 'SUPPORT');
    await user.click(within(dialog()).getByRole('checkbox'));
    const apply = within(dialog()).getByRole('button', { name: '권한 적용 및 세션 회수' });
    await user.click(apply);
    expect(await within(dialog()).findByRole('alert')).toHaveTextContent(REFUSED);
    expect(within(dialog()).getByLabelText('역할')).toHaveValue('SUPPORT');
    expect(screenAlerts().map((alert) => alert.textContent)).toEqual([REFUSED]);

    await user.click(apply);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(sent('PATCH', '/team/2/access')).toEqual([
      { roles: ['SUPPORT'], projects: [], permissions: [] },
      { roles: ['SUPPORT'], projects: [], permissions: [] },
    ]);
    // The action error stays until the screen is left.
    expect(screen.getByRole('alert')).toHaveTextContent(REFUSED);
  });
});

describe('HrDialog', () => {
  it('saves the three texts with the other keys of the record, then closes', async () => {
    workspace();
    const user = renderTeam();
    await screen.findByText('윤가은');
    await user.click(within(memberRow('윤가은')).getByRole('button', { name: '인사 정보' }));
    expect(dialog()).toHaveAccessibleName('인사 정보 · 접근 기록됨');
    expect(within(dialog()).getByLabelText('개인 연락처')).toHaveValue('010-7714-2209');
    expect(within(dialog()).getByLabelText('급여')).toHaveValue('연 6,800만 원');
    const review = within(dialog()).getByLabelText('인사 평가');
    expect(review.tagName).toBe('TEXTAREA');
    await user.clear(review);
    await user.type(review, '리더십 우수');
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(sent('PATCH', '/team/2')).toEqual([
      {
        sensitive: {
          contact: '010-7714-2209',
          salary: '연 6,800만 원',
          review: '리더십 우수',
          level: 'P4',
        },
      },
    ]);
    expect(teamReads()).toBe(2);
  });

  it('opens for a CEO member with saving disabled and no departure', async () => {
    workspace();
    const user = renderTeam();
    await screen.findByText('한서진');
    await user.click(within(memberRow('한서진')).getByRole('button', { name: '인사 정보' }));
    expect(within(dialog()).getByLabelText('개인 연락처')).toHaveValue('010-2841-5530');
    expect(within(dialog()).getByRole('button', { name: '저장' })).toBeDisabled();
    expect(within(dialog()).queryByRole('button', { name: '퇴사 처리 및 세션 회수' })).toBeNull();
  });

  it('lets an "hr:read" holder try to save; the refusal shows and the dialog stays', async () => {
    workspace({ refuse: 1 });
    const user = renderTeam(testUser({ permissions: ['team:read', 'hr:read'] }));
    await screen.findByText('윤가은');
    expect(rowButtons('윤가은')).toEqual(['인사 정보']);
    await user.click(within(memberRow('윤가은')).getByRole('button', { name: '인사 정보' }));
    await user.type(within(dialog()).getByLabelText('급여'), ' (조정)');
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));
    expect(await within(dialog()).findByRole('alert')).toHaveTextContent(REFUSED);
    expect(within(dialog()).getByLabelText('급여')).toHaveValue('연 6,800만 원 (조정)');
    expect(screenAlerts().map((alert) => alert.textContent)).toEqual([REFUSED]);
  });

  it('records a departure at once and closes', async () => {
    workspace();
    const user = renderTeam();
    await screen.findByText('윤가은');
    await user.click(within(memberRow('윤가은')).getByRole('button', { name: '인사 정보' }));
    const depart = within(dialog()).getByRole('button', { name: '퇴사 처리 및 세션 회수' });
    expect(depart).toHaveClass('danger');
    await user.click(depart);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(sent('PATCH', '/team/2')).toEqual([{ status: 'departed' }]);
    await waitFor(() => expect(within(memberRow('윤가은')).getByText('departed')).toBeVisible());
  });

  it('reports nothing when a departure fails, and stays open', async () => {
    workspace({ refuse: 1 });
    const user = renderTeam();
    await screen.findByText('윤가은');
    await user.click(within(memberRow('윤가은')).getByRole('button', { name: '인사 정보' }));
    await user.click(within(dialog()).getByRole('button', { name: '퇴사 처리 및 세션 회수' }));
    await waitFor(() => expect(server.callsTo('PATCH', '/team/2')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(dialog()).toBeInTheDocument();
    expect(screen.queryAllByRole('alert', { hidden: true })).toEqual([]);
  });
});

describe('answers that land late, and records the server sends', () => {
  it('shows an invitation token that arrives after its dialog closed, and keeps it', async () => {
    const held = heldAnswer();
    answer(async (call) => {
      if (call.method === 'GET') return json(200, { items: SEED });
      await held.released;
      return json(201, { invitation_token: 'tok_late-one' });
    });
    const user = renderTeam();
    await user.click(await screen.findByRole('button', { name: '팀원 초대' }));
    await user.type(within(dialog()).getByLabelText('회사 이메일'), 'sora.kang@tarnwick.kr');
    await user.click(within(dialog()).getByRole('button', { name: '초대 토큰 생성' }));
    await user.keyboard('{Escape}');
    await user.click(screen.getByRole('button', { name: '팀원 초대' }));
    await user.type(within(dialog()).getByLabelText('회사 이메일'), 'next@tarnwick.kr');
    held.release();

    expect(await screen.findByText('tok_late-one')).toHaveClass('token-output');
    expect(dialog()).not.toContainElement(screen.getByText('tok_late-one'));
    expect(within(dialog()).getByLabelText('회사 이메일')).toHaveValue('next@tarnwick.kr');
    await user.keyboard('{Escape}');
    await user.click(screen.getByRole('button', { name: '팀원 초대' }));
    expect(screen.getByText('tok_late-one')).toBeInTheDocument();
    expect(screen.getByText('sora.kang@tarnwick.kr')).toBeInTheDocument();
  }, 15_000);

  it('shows the projects an access change keeps, and sends them with the choice', async () => {
    const member: TeamMember = {
      id: '6',
      name: '정하늘',
      team: '브랜드팀',
      projects: ['Quenda', '브랜드 리뉴얼'],
      roles: ['EMPLOYEE'],
      status: 'active',
    };
    answer((call) => (call.method === 'GET' ? json(200, { items: [member] }) : json(200, {})));
    const user = renderTeam();
    await user.click(await screen.findByRole('button', { name: '접근권한' }));
    expect(within(dialog()).getByText('유지되는 프로젝트: 브랜드 리뉴얼')).toBeInTheDocument();
    await user.selectOptions(within(dialog()).getByLabelText('역할'), 'SUPPORT');
    await user.click(within(dialog()).getByRole('checkbox', { name: 'Quenda 프로젝트 접근' }));
    await user.click(within(dialog()).getByRole('button', { name: '권한 적용 및 세션 회수' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(sent('PATCH', '/team/6/access')).toEqual([
      { roles: ['SUPPORT'], projects: ['브랜드 리뉴얼'], permissions: [] },
    ]);
  });

  it('draws the other members when one record lacks its lists', async () => {
    const broken = { id: '9', name: '임시 계정', team: '—', status: 'active' };
    answer(() => json(200, { items: [SEED[1], broken] }));
    renderTeam();
    expect(await screen.findByText('윤가은')).toBeInTheDocument();
    expect(screen.getByText('임시 계정')).toBeInTheDocument();
    expect(rowButtons('임시 계정')).toEqual(['인사 정보', '접근권한', '일시중지']);
  });

  it('empties the table when a re-read fails, and fills it again with the next good one', async () => {
    let fail = false;
    answer(() =>
      fail ? json(503, { detail: '팀 정보를 불러오지 못했습니다.' }) : json(200, { items: SEED }),
    );
    renderTeam();
    await screen.findByText('윤가은');
    fail = true;
    await queryClient.invalidateQueries({ queryKey: ['/team'] });
    await screen.findByText('팀 정보를 불러오지 못했습니다.', {}, { timeout: 3000 });
    expect(screen.queryByText('윤가은')).toBeNull();
    expect(screen.getByText('0명')).toBeInTheDocument();
    fail = false;
    await queryClient.invalidateQueries({ queryKey: ['/team'] });
    await screen.findByText('윤가은');
    expect(screen.getByText(`${SEED.length}명`)).toBeInTheDocument();
  });
});

describe('writes of one member', () => {
  /** The list of SEED; PATCHes of member 2 wait for `held`, then are refused or stored. */
  function slowMember(verdict: 'stored' | 'refused') {
    const held = heldAnswer();
    const members = SEED.map((member) => structuredClone(member));
    answer(async (call) => {
      if (call.method === 'GET') return json(200, { items: members });
      const stored = members.find((member) => call.path === `/team/${member.id}`);
      if (!stored) return json(404, { detail: '구성원을 찾을 수 없습니다.' });
      if (stored.id === '2') {
        await held.released;
        if (verdict === 'refused') return json(403, { detail: REFUSED });
      }
      Object.assign(stored, JSON.parse(call.body));
      return json(200, stored);
    });
    return held;
  }

  it('a departure closed before its answer: others stay free, the row says so, a failure is told', async () => {
    const held = slowMember('refused');
    const user = renderTeam();
    await screen.findByText('윤가은');
    await user.click(within(memberRow('윤가은')).getByRole('button', { name: '인사 정보' }));
    await user.click(within(dialog()).getByRole('button', { name: '퇴사 처리 및 세션 회수' }));
    await user.keyboard('{Escape}');
    expect(within(memberRow('윤가은')).getByText('퇴사 처리 중…')).toBeInTheDocument();

    await user.click(within(memberRow('정하늘')).getByRole('button', { name: '인사 정보' }));
    expect(within(dialog()).getByRole('button', { name: '퇴사 처리 및 세션 회수' })).toBeEnabled();
    await user.keyboard('{Escape}');
    await user.click(within(memberRow('윤가은')).getByRole('button', { name: '인사 정보' }));
    expect(within(dialog()).getByRole('button', { name: '퇴사 처리 및 세션 회수' })).toBeDisabled();
    await user.keyboard('{Escape}');

    held.release();
    expect(
      await within(memberRow('윤가은')).findByText(`퇴사 처리 실패: ${REFUSED}`),
    ).toBeInTheDocument();
    expect(within(memberRow('윤가은')).queryByText('퇴사 처리 중…')).toBeNull();
    expect(within(memberRow('정하늘')).queryByText(/퇴사 처리/)).toBeNull();
    expect(within(memberRow('윤가은')).getByText('active')).toBeInTheDocument();
  }, 15_000);

  it('a suspension on its way disables only its own row', async () => {
    const held = slowMember('stored');
    const user = renderTeam();
    await screen.findByText('윤가은');
    const own = within(memberRow('윤가은')).getByRole('button', { name: '일시중지' });
    await user.click(own);
    expect(own).toBeDisabled();
    expect(
      within(memberRow('Quenda 배포 봇')).getByRole('button', { name: '일시중지' }),
    ).toBeEnabled();
    held.release();
    await waitFor(() => expect(rowButtons('윤가은')).toEqual(['인사 정보', '접근권한']));
  });

  it('reopens the HR record from a save still on its way, and a second save does not undo it', async () => {
    const held = slowMember('stored');
    const user = renderTeam();
    await screen.findByText('윤가은');
    await user.click(within(memberRow('윤가은')).getByRole('button', { name: '인사 정보' }));
    await user.type(within(dialog()).getByLabelText('인사 평가'), '리더십');
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));
    await user.keyboard('{Escape}');

    await user.click(within(memberRow('윤가은')).getByRole('button', { name: '인사 정보' }));
    expect(within(dialog()).getByLabelText('인사 평가')).toHaveValue('우수리더십');
    expect(within(dialog()).getByRole('status')).toHaveTextContent(
      '이전 저장이 아직 진행 중입니다.',
    );
    await user.type(within(dialog()).getByLabelText('급여'), ' (조정)');
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));
    held.release();
    await waitFor(() => expect(server.callsTo('PATCH', '/team/2')).toHaveLength(2));
    const [, second] = sent('PATCH', '/team/2') as { sensitive: Record<string, string> }[];
    expect(second?.sensitive).toMatchObject({
      review: '우수리더십',
      salary: '연 6,800만 원 (조정)',
    });
  }, 15_000);
});

describe('an invitation that outlives its screen', () => {
  it('shows a token answered after the screen was left in the frame', async () => {
    const held = heldAnswer();
    answer(async (call) => {
      if (call.method === 'GET') return json(200, { items: SEED });
      await held.released;
      return json(201, { invitation_token: 'tok_after-leaving' });
    });
    const user = renderTeam();
    await user.click(await screen.findByRole('button', { name: '팀원 초대' }));
    await user.type(within(dialog()).getByLabelText('회사 이메일'), 'sora.kang@tarnwick.kr');
    await user.click(within(dialog()).getByRole('button', { name: '초대 토큰 생성' }));
    await user.keyboard('{Escape}');
    cleanup();
    held.release();
    await waitFor(() => expect(frameReports()).toHaveLength(1));
    expect(frameReports()[0]).toMatchObject({
      tone: 'done',
      title: '팀원 초대',
      secret: { label: '초대 토큰 · sora.kang@tarnwick.kr', value: 'tok_after-leaving' },
    });
    const [key] = server
      .callsTo('POST', '/invitations')
      .map((call) => call.headers['idempotency-key']);
    expect(key).toMatch(/^[0-9a-f]{32}$/);
    for (const report of frameReports()) dismissReport(report.id);
  }, 15_000);
});
