import { QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { MemberStatus, Permission } from '@tarnwick/contract/auth';
import type { Task } from '@tarnwick/contract/tasks';
import type { TeamMember } from '@tarnwick/contract/team';
import { MemoryRouter } from 'react-router';
import { describe, expect, it } from 'vitest';
import { queryClient, sessionStore } from '../../core/api/client';
import { heldAnswer, json, type FakeRequest } from '../../core/testing/fakeServer';
import { dismissReport, frameReports } from '../../core/ui/reports';
import { withModuleServer } from '../../core/testing/moduleServer';
import { testUser } from '../../core/testing/users';
import { TasksScreen } from './TasksScreen';

const { server, answer } = withModuleServer();

const task = (id: number, fields: Partial<Task>): Task => ({
  id,
  title: `업무 ${id}`,
  status: 'todo',
  priority: 'normal',
  due: '',
  assignee_id: '',
  incident_id: '',
  ...fields,
});

const TEAM: TeamMember[] = [
  {
    id: '4',
    name: '이준호',
    team: '플랫폼팀',
    projects: [],
    roles: ['ENGINEER'],
    status: 'active',
  },
  {
    id: '7',
    name: '오세린',
    team: '고객지원팀',
    projects: [],
    roles: ['SUPPORT'],
    status: 'suspended',
  },
  { id: '1', name: '김하린', team: '경영지원', projects: [], roles: ['HR'], status: 'active' },
];

/** A workspace of the contract's shape: the board in memory, writes applied, refusals on demand. */
function workspace(
  seed: Task[],
  options: { team?: 'list' | 'forbidden'; refuseWrites?: number; failRead?: boolean } = {},
) {
  const tasks = seed.map((item) => ({ ...item }));
  let refusals = options.refuseWrites ?? 0;
  answer((call: FakeRequest) => {
    if (call.path === '/team')
      return options.team === 'list'
        ? json(200, { items: TEAM })
        : json(403, { detail: '이 작업을 할 권한이 없습니다.' });
    if (call.method !== 'GET' && refusals > 0) {
      refusals -= 1;
      return json(403, { detail: '이 작업을 할 권한이 없습니다.' });
    }
    if (call.method === 'GET' && call.path === '/tasks')
      return options.failRead
        ? json(503, { detail: '점검 중입니다.' })
        : json(200, { items: tasks });
    if (call.method === 'POST' && call.path === '/tasks') {
      const created = { id: tasks.length + 100, ...(JSON.parse(call.body) as Omit<Task, 'id'>) };
      tasks.push(created);
      return json(201, created);
    }
    const id = Number(call.path.split('/')[2]);
    const stored = tasks.find((item) => item.id === id);
    if (call.method === 'PATCH' && stored) {
      Object.assign(stored, JSON.parse(call.body));
      return json(200, stored);
    }
    return json(404, { detail: '업무를 찾을 수 없습니다.' });
  });
}

function renderBoard(permissions: Permission[] = ['tasks'], status: MemberStatus = 'active') {
  sessionStore.set(testUser({ permissions, status }), 'tok');
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter>
        <TasksScreen />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return userEvent.setup();
}

// Hidden included: the board stays behind an open dialog, which hides it from assistive technology.
const column = (label: string) => screen.getByRole('region', { name: label, hidden: true });
const cardTitles = (label: string) =>
  within(column(label))
    .queryAllByRole('heading', { level: 3, hidden: true })
    .map((heading) => heading.textContent);
const dialog = () => screen.getByRole('dialog');
const sent = (method: string, path: string) =>
  server.callsTo(method, path).map((call) => JSON.parse(call.body) as unknown);

describe('the board', () => {
  it('sorts tasks into the three columns in server order, with counts and cards', async () => {
    workspace([
      task(1, { title: '배포 점검', status: 'doing', priority: 'high', due: '2026-12-24' }),
      task(2, { title: '회의록', status: 'todo', priority: 'low' }),
      task(3, { title: '보류된 일', status: 'blocked' }),
      task(4, { title: '정산', status: 'todo' }),
    ]);
    renderBoard();
    await screen.findByText('배포 점검');
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent)).toEqual([
      '할 일',
      '진행 중',
      '완료',
    ]);
    expect(cardTitles('할 일')).toEqual(['회의록', '정산']);
    expect(cardTitles('진행 중')).toEqual(['배포 점검']);
    expect(cardTitles('완료')).toEqual([]);
    expect(within(column('완료')).getByText('등록된 업무 없음')).toBeInTheDocument();
    expect(within(column('할 일')).getByText('2')).toHaveClass('badge', 'neutral');
    expect(within(column('완료')).getByText('0')).toHaveClass('badge');
    expect(screen.queryByText('보류된 일')).toBeNull();

    const urgent = screen.getByRole('button', { name: /배포 점검/ });
    expect(within(urgent).getByText('high')).toHaveClass('badge', 'amber');
    expect(urgent).toHaveTextContent('2026-12-24');
    const calm = screen.getByRole('button', { name: /회의록/ });
    expect(within(calm).getByText('low')).toHaveClass('badge', 'neutral');
    expect(calm).toHaveTextContent('기한 없음');
  });

  it('shows a failed read with an empty board', async () => {
    workspace([task(1, {})], { failRead: true });
    renderBoard();
    expect(await screen.findByRole('alert', {}, { timeout: 3000 })).toHaveTextContent(
      '점검 중입니다.',
    );
    expect(screen.queryByRole('button', { name: '다시 시도' })).toBeNull();
    expect(screen.getAllByText('등록된 업무 없음')).toHaveLength(3);
  });
});

describe('TaskDialog', () => {
  it('creates a task with the exact body, closes, and shows the re-read board', async () => {
    workspace([task(1, { title: '회의록' })], { team: 'list' });
    const user = renderBoard(['tasks', 'team:read']);
    await screen.findByText('회의록');
    await user.click(screen.getByRole('button', { name: '새 업무' }));
    expect(dialog()).toHaveAccessibleName('새 업무');

    const assignee = within(dialog()).getByRole('combobox', { name: '담당자' });
    await screen.findByRole('option', { name: '이준호 · 플랫폼팀' });
    expect(
      within(assignee)
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['미지정', '이준호 · 플랫폼팀', '김하린 · 경영지원']);
    await user.type(within(dialog()).getByRole('textbox', { name: '제목' }), '예산안 검토');
    await user.selectOptions(within(dialog()).getByRole('combobox', { name: '우선순위' }), '높음');
    await user.selectOptions(assignee, '이준호 · 플랫폼팀');
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));

    await screen.findByText('예산안 검토');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(sent('POST', '/tasks')).toEqual([
      {
        title: '예산안 검토',
        status: 'todo',
        priority: 'high',
        due: '',
        assignee_id: '4',
        incident_id: '',
      },
    ]);
    expect(server.callsTo('GET', '/tasks')).toHaveLength(2);
  });

  it('sends all six fields when a task is saved unchanged, an empty due date as ""', async () => {
    workspace(
      [
        task(1, {
          title: '배포 점검',
          status: 'doing',
          priority: 'low',
          due: '',
          assignee_id: '4',
          incident_id: 'INC-1',
        }),
      ],
      { team: 'list' },
    );
    const user = renderBoard(['tasks', 'team:read']);
    await user.click(await screen.findByRole('button', { name: /배포 점검/ }));
    expect(dialog()).toHaveAccessibleName('업무 수정');
    await within(dialog()).findByRole('option', { name: '이준호 · 플랫폼팀', selected: true });
    expect(within(dialog()).getByRole('combobox', { name: '상태' })).toHaveValue('doing');
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));
    await screen.findByRole('button', { name: /배포 점검/ });
    expect(sent('PATCH', '/tasks/1')).toEqual([
      {
        title: '배포 점검',
        status: 'doing',
        priority: 'low',
        due: '',
        assignee_id: '4',
        incident_id: 'INC-1',
      },
    ]);
  });

  it('keeps a stored assignee and priority that no choice matches when saving unchanged', async () => {
    workspace([task(1, { title: '옛 업무', priority: 'urgent', assignee_id: '7' })], {
      team: 'list',
    });
    const user = renderBoard(['tasks', 'team:read']);
    await screen.findByText('옛 업무');
    await user.click(screen.getByRole('button', { name: /옛 업무/ }));
    const assignee = within(dialog()).getByRole('combobox', { name: '담당자' });
    await within(assignee).findByRole('option', { name: '오세린 · 고객지원팀 (suspended)' });
    expect(assignee).toHaveDisplayValue('오세린 · 고객지원팀 (suspended)');
    expect(within(dialog()).getByRole('combobox', { name: '우선순위' })).toHaveDisplayValue(
      'urgent (저장된 값)',
    );
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));
    await screen.findByRole('button', { name: /옛 업무/ });
    expect(sent('PATCH', '/tasks/1')).toEqual([
      expect.objectContaining({ priority: 'urgent', assignee_id: '7' }),
    ]);
  });

  it('offers only "미지정" and the active user when the team cannot be read', async () => {
    workspace([task(1, { title: '회의록', assignee_id: '4' })]);
    const user = renderBoard(['tasks', 'team:read']);
    await screen.findByText('회의록');
    await user.click(screen.getByRole('button', { name: '새 업무' }));
    const options = () =>
      within(within(dialog()).getByRole('combobox', { name: '담당자' }))
        .getAllByRole('option')
        .map((option) => option.textContent);
    expect(options()).toEqual(['미지정', '김하린 · 경영지원']);
    await user.click(within(dialog()).getByRole('button', { name: '닫기' }));

    await user.click(screen.getByRole('button', { name: /회의록/ }));
    expect(options()).toEqual(['미지정', '김하린 · 경영지원', '저장된 담당자 (4)']);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('never reads the team without "team:read", and offers nobody but "미지정" to a suspended user', async () => {
    workspace([]);
    const user = renderBoard(['tasks'], 'suspended');
    await screen.findAllByText('등록된 업무 없음');
    await user.click(screen.getByRole('button', { name: '새 업무' }));
    expect(
      within(within(dialog()).getByRole('combobox', { name: '담당자' }))
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['미지정']);
    expect(server.callsTo('GET', '/team')).toHaveLength(0);
  });

  it('keeps the dialog and the input after a refused save; the error stays after a later success', async () => {
    workspace([task(1, { title: '회의록' })], { refuseWrites: 1 });
    const user = renderBoard();
    await screen.findByText('회의록');
    await user.click(screen.getByRole('button', { name: /회의록/ }));
    const title = within(dialog()).getByRole('textbox', { name: '제목' });
    await user.clear(title);
    await user.type(title, '회의록 정리');
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));

    // At the top of the screen, and repeated inside the dialog that covers it.
    expect(await within(dialog()).findByRole('alert')).toHaveTextContent(
      '이 작업을 할 권한이 없습니다.',
    );
    expect(screen.getAllByRole('alert', { hidden: true })).toHaveLength(2);
    expect(within(dialog()).getByRole('textbox', { name: '제목' })).toHaveValue('회의록 정리');
    expect(cardTitles('할 일')).toEqual(['회의록']);
    expect(server.callsTo('PATCH', '/tasks/1')).toHaveLength(1);
    expect(server.callsTo('GET', '/tasks')).toHaveLength(1);

    await user.click(within(dialog()).getByRole('button', { name: '저장' }));
    await screen.findByText('회의록 정리');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('alert')).toHaveTextContent('이 작업을 할 권한이 없습니다.');
  });

  it('does not send a title of spaces only', async () => {
    workspace([]);
    const user = renderBoard();
    await screen.findAllByText('등록된 업무 없음');
    await user.click(screen.getByRole('button', { name: '새 업무' }));
    await user.type(within(dialog()).getByRole('textbox', { name: '제목' }), '   ');
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));
    expect(await within(dialog()).findByRole('alert')).toHaveTextContent('제목을 입력하세요.');
    expect(server.callsTo('POST', '/tasks')).toHaveLength(0);
  });
});

describe('answers that land late or fail', () => {
  /** Tasks 1 and 2; the first PATCH of task 1 waits for `held` and then gives `verdict`. */
  function slowWorkspace(verdict: 'stored' | 'refused') {
    const held = heldAnswer();
    const first = task(1, { title: '회의록' });
    const tasks = [first, task(2, { title: '정산' })];
    let failReads = false;
    answer(async (call) => {
      if (call.method === 'GET' && call.path === '/tasks')
        return failReads ? json(503, { detail: '점검 중입니다.' }) : json(200, { items: tasks });
      if (call.method === 'PATCH' && call.path === '/tasks/1') {
        await held.released;
        if (verdict === 'refused') return json(403, { detail: '이 작업을 할 권한이 없습니다.' });
        Object.assign(first, JSON.parse(call.body));
        return json(200, first);
      }
      return json(403, { detail: '이 작업을 할 권한이 없습니다.' });
    });
    return { held, failReads: (fail: boolean) => (failReads = fail) };
  }

  async function saveOneThenTypeInAnother(user: ReturnType<typeof userEvent.setup>) {
    await screen.findByText('회의록');
    await user.click(screen.getByRole('button', { name: /회의록/ }));
    const first = within(dialog()).getByRole('textbox', { name: '제목' });
    await user.clear(first);
    await user.type(first, '회의록 정리');
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    await user.click(screen.getByRole('button', { name: /정산/ }));
    await user.type(within(dialog()).getByRole('textbox', { name: '제목' }), ' 마감');
  }

  it('reports a save that lands after its dialog closed and leaves the next dialog alone', async () => {
    const { held } = slowWorkspace('stored');
    const user = renderBoard();
    await saveOneThenTypeInAnother(user);
    held.release();
    // The screen's own notice; the same words are also spoken through the page's live region.
    expect(
      await screen.findByText('업무를 저장했습니다.', { selector: '.done-notice' }),
    ).toHaveAttribute('role', 'status');
    await screen.findByText('회의록 정리');
    expect(within(dialog()).getByRole('textbox', { name: '제목' })).toHaveValue('정산 마감');
    expect(within(dialog()).queryByRole('alert')).toBeNull();
  }, 15_000);

  it('shows a late refusal on the screen, not in the next dialog, and keeps what was typed', async () => {
    const { held } = slowWorkspace('refused');
    const user = renderBoard();
    await saveOneThenTypeInAnother(user);
    held.release();
    expect(await screen.findByRole('alert', { hidden: true })).toHaveTextContent(
      '이 작업을 할 권한이 없습니다.',
    );
    expect(within(dialog()).queryByRole('alert')).toBeNull();
    expect(within(dialog()).getByRole('textbox', { name: '제목' })).toHaveValue('정산 마감');

    await user.keyboard('{Escape}');
    await user.click(screen.getByRole('button', { name: /회의록/ }));
    expect(within(dialog()).getByRole('textbox', { name: '제목' })).toHaveValue('회의록 정리');
    expect(within(dialog()).getByRole('alert')).toHaveTextContent('이 작업을 할 권한이 없습니다.');
  }, 15_000);

  it('draws the three columns with 0 while the first read runs', async () => {
    const held = heldAnswer();
    answer(async () => {
      await held.released;
      return json(200, { items: [] });
    });
    renderBoard();
    expect(screen.queryByText('불러오는 중…')).toBeNull();
    for (const label of ['할 일', '진행 중', '완료'])
      expect(within(column(label)).getByText('0')).toHaveClass('badge');
    held.release();
  });

  it('empties the board when a re-read fails, and fills it with the next good answer', async () => {
    const board = slowWorkspace('stored');
    renderBoard();
    await screen.findByText('회의록');
    board.failReads(true);
    await queryClient.invalidateQueries({ queryKey: ['/tasks'] });
    await screen.findByText('점검 중입니다.', {}, { timeout: 3000 });
    expect(screen.queryByText('회의록')).toBeNull();
    expect(screen.getAllByText('등록된 업무 없음')).toHaveLength(3);
    board.failReads(false);
    await queryClient.invalidateQueries({ queryKey: ['/tasks'] });
    await screen.findByText('회의록');
    expect(screen.queryByText('점검 중입니다.')).toBeNull();
  });
});

describe('the edit path', () => {
  it('escapes the task id the server gave', async () => {
    answer((call) =>
      call.method === 'GET'
        ? json(200, {
            items: [task(0, { id: '7/../../team' as unknown as number, title: '이상한 업무' })],
          })
        : json(200, {}),
    );
    const user = renderBoard();
    await user.click(await screen.findByRole('button', { name: /이상한 업무/ }));
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));
    await screen.findByText('이상한 업무');
    expect(server.calls.filter((call) => call.method === 'PATCH').map((call) => call.path)).toEqual(
      ['/tasks/7%2F..%2F..%2Fteam'],
    );
  });
});

describe('a task whose save is still on its way', () => {
  it('reopens from what that save sent, says so, and a second save does not undo it', async () => {
    const held = heldAnswer();
    const stored = task(1, { title: '회의록', priority: 'low' });
    let patches = 0;
    answer(async (call) => {
      if (call.method === 'GET') return json(200, { items: [stored] });
      patches += 1;
      if (patches === 1) await held.released;
      Object.assign(stored, JSON.parse(call.body));
      return json(200, stored);
    });
    const user = renderBoard();
    await user.click(await screen.findByRole('button', { name: /회의록/ }));
    const title = within(dialog()).getByRole('textbox', { name: '제목' });
    await user.clear(title);
    await user.type(title, '회의록 정리');
    expect(within(dialog()).queryByRole('status')).toBeNull();
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));
    await user.keyboard('{Escape}');

    await user.click(screen.getByRole('button', { name: /회의록/ }));
    expect(within(dialog()).getByRole('textbox', { name: '제목' })).toHaveValue('회의록 정리');
    expect(within(dialog()).getByRole('status')).toHaveTextContent(
      '이전 저장이 아직 진행 중입니다.',
    );
    await user.selectOptions(within(dialog()).getByLabelText('우선순위'), 'high');
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    held.release();
    await screen.findByText('업무를 저장했습니다.', { selector: '.done-notice' });
    expect(sent('PATCH', '/tasks/1').map((body) => (body as Task).title)).toEqual([
      '회의록 정리',
      '회의록 정리',
    ]);
    expect((sent('PATCH', '/tasks/1')[1] as Task).priority).toBe('high');
  }, 15_000);
});

describe('what a re-read does not take away', () => {
  it('keeps the assignee choices of an open dialog when the team re-read fails', async () => {
    let teamFails = false;
    answer((call) => {
      if (call.path === '/team')
        return teamFails ? json(503, { detail: '점검 중입니다.' }) : json(200, { items: TEAM });
      return json(200, { items: [task(1, { title: '회의록' })] });
    });
    const user = renderBoard(['tasks', 'team:read']);
    await user.click(await screen.findByRole('button', { name: /회의록/ }));
    const assignee = within(dialog()).getByLabelText('담당자');
    await within(assignee).findByRole('option', { name: '이준호 · 플랫폼팀' });
    await user.selectOptions(assignee, '4');
    teamFails = true;
    await queryClient.invalidateQueries({ queryKey: ['/team'] });
    await waitFor(() => expect(queryClient.getQueryState(['/team'])?.status).toBe('error'), {
      timeout: 3000,
    });
    expect(assignee).toHaveValue('4');
    expect(within(assignee).getByRole('option', { name: '이준호 · 플랫폼팀' })).toBeInTheDocument();
  });

  it('keeps the keyboard focus on a card that a status change moved to another column', async () => {
    workspace([task(1, { title: '회의록' })]);
    const user = renderBoard();
    await user.click(await screen.findByRole('button', { name: /회의록/ }));
    await user.selectOptions(within(dialog()).getByLabelText('상태'), 'done');
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));
    await waitFor(() => expect(cardTitles('완료')).toEqual(['회의록']));
    expect(document.activeElement).toBe(
      within(column('완료')).getByRole('button', { name: /회의록/ }),
    );
  });
});

describe('a save whose answer never reaches the board', () => {
  it('after a lost answer, shows the stored task before "저장" is offered again, and retries as the same request', async () => {
    const tasks: Task[] = [];
    answer((call) => {
      if (call.method === 'GET') return json(200, { items: tasks });
      if (tasks.length === 0) {
        tasks.push({ id: 100, ...(JSON.parse(call.body) as Omit<Task, 'id'>) });
        throw new TypeError('Failed to fetch');
      }
      return json(201, tasks[0]);
    });
    const user = renderBoard();
    await user.click(await screen.findByRole('button', { name: /새 업무/ }));
    await user.type(within(dialog()).getByRole('textbox', { name: '제목' }), '배포 점검');
    const save = within(dialog()).getByRole('button', { name: '저장' });
    await user.click(save);
    expect(await within(dialog()).findByRole('alert')).toHaveTextContent('알 수 없습니다');
    expect(save).toBeEnabled();
    expect(cardTitles('할 일')).toEqual(['배포 점검']);

    await user.click(save);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    const keys = server.callsTo('POST', '/tasks').map((call) => call.headers['idempotency-key']);
    expect(keys).toHaveLength(2);
    expect(keys[0]).toMatch(/^[0-9a-f]{32}$/);
    expect(keys[1]).toBe(keys[0]);
  }, 15_000);

  it('reports a failure in the frame once the board is gone, and keeps the draft for the return', async () => {
    const held = heldAnswer();
    answer(async (call) => {
      if (call.method === 'GET') return json(200, { items: [task(1, { title: '회의록' })] });
      await held.released;
      return json(403, { detail: '이 작업을 할 권한이 없습니다.' });
    });
    const user = renderBoard();
    await user.click(await screen.findByRole('button', { name: /회의록/ }));
    const title = within(dialog()).getByRole('textbox', { name: '제목' });
    await user.clear(title);
    await user.type(title, '회의록 정리');
    await user.click(within(dialog()).getByRole('button', { name: '저장' }));
    await user.keyboard('{Escape}');
    cleanup();
    held.release();
    await waitFor(() => expect(frameReports()).toHaveLength(1));
    expect(frameReports()[0]).toMatchObject({
      tone: 'error',
      title: '업무 저장',
      text: '이 작업을 할 권한이 없습니다.',
    });

    const again = renderBoard();
    await again.click(await screen.findByRole('button', { name: /회의록/ }));
    expect(within(dialog()).getByRole('textbox', { name: '제목' })).toHaveValue('회의록 정리');
    expect(within(dialog()).getByRole('alert')).toHaveTextContent('이 작업을 할 권한이 없습니다.');
    for (const report of frameReports()) dismissReport(report.id);
  }, 15_000);
});
