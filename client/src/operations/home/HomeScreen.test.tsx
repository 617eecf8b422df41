import { QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen, within } from '@testing-library/react';
import type { Permission } from '@tarnwick/contract/auth';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { queryClient, sessionStore } from '../../core/api/client';
import { json, type FakeHandler } from '../../core/testing/fakeServer';
import { withModuleServer } from '../../core/testing/moduleServer';
import { testUser } from '../../core/testing/users';
import { formatSeoulDateTime, todaySeoul } from '../../core/ui/format';
import { HomeScreen } from './HomeScreen';

const { server, answer } = withModuleServer();

const TASKS = ['todo', 'doing', 'done', 'done', 'blocked', 'done', 'todo'].map((status, index) => ({
  id: index + 1,
  title: `업무 ${index + 1}`,
  status,
  priority: 'normal',
  due: '',
  assignee_id: '',
  incident_id: '',
}));

const workspace: FakeHandler = (call) => {
  const path = call.path.split('?')[0];
  switch (path) {
    case '/overview':
      return json(200, { mail: '메일: 외부 메일 제공자 연결됨' });
    case '/notices':
      return json(200, {
        items: [
          { id: 2, created_at: '2026-12-15T01:00:00Z', title: '보안 점검', body: '인증 앱 점검' },
          { id: 1, created_at: '2026-12-14T01:00:00Z', title: '배포 일정', body: '금요일 배포' },
        ],
      });
    case '/tasks':
      return json(200, { items: TASKS });
    case '/monitoring':
      return json(200, {
        status: { state: 'healthy', observed_at: '2026-12-15T06:30:00Z', latency_ms: 120 },
      });
    case '/finance':
      return json(200, { net: 48250000, ledger: { state: 'live', source: '토스페이먼츠 정산' } });
    default:
      return json(404, { detail: '없음' });
  }
};

function renderHome(permissions: Permission[]) {
  sessionStore.set(testUser({ permissions }), 'tok');
  return render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter>
        <HomeScreen />
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const card = (title: string) => screen.getByRole('region', { name: title });
const requested = () => server.calls.map((call) => call.path);

afterEach(() => {
  vi.useRealTimers();
});

describe('HomeScreen', () => {
  it('shows the day with every read a full member may make', async () => {
    answer(workspace);
    renderHome(['*']);
    expect(await screen.findByText('₩48,250,000')).toBeInTheDocument();
    await screen.findByText('정상');
    await screen.findByText('업무 1');
    const today = todaySeoul();
    expect(requested().sort()).toEqual(
      [
        '/monitoring',
        '/notices',
        '/overview',
        '/tasks',
        `/finance?start=${today.slice(0, 8)}01&end=${today}`,
      ].sort(),
    );
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('좋은 하루예요, Tarnwick.');
    expect(document.querySelector('.date-chip')?.textContent).toMatch(
      /^\d{4}년 \d{1,2}월 \d{1,2}일 \([일월화수목금토]\)$/,
    );
    expect(card('Quenda 서비스')).toHaveTextContent(formatSeoulDateTime('2026-12-15T06:30:00Z'));
    expect(card('이번 달 순매출')).toHaveTextContent('토스페이먼츠 정산');
    expect(card('진행 중 업무')).toHaveTextContent('4');
    expect(card('처리 성공률')).toHaveTextContent('데이터 없음작업 성공률 계측 필요');
    expect(screen.getByText('운영 중')).toHaveClass('badge', 'green');
    expect(screen.getByText('메일: 외부 메일 제공자 연결됨')).toHaveClass('panel-note');

    const notices = screen.getAllByRole('article');
    expect(notices.map((notice) => within(notice).getByRole('heading').textContent)).toEqual([
      '보안 점검',
      '배포 일정',
    ]);

    const focus = screen.getByRole('heading', { name: '지금 집중할 업무' }).closest('section');
    const rows = within(focus as HTMLElement).getAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual([
      '업무 1todo',
      '업무 2doing',
      '업무 3done',
      '업무 4done',
      '업무 5blocked',
    ]);
    expect(screen.getByRole('link', { name: '모든 업무 ↗' })).toHaveAttribute('href', '/tasks');
    expect(screen.getByRole('link', { name: '자세히 보기 ↗' })).toHaveAttribute(
      'href',
      '/monitoring',
    );
    expect(screen.getByRole('link', { name: /연동 상태 확인/ })).toHaveAttribute(
      'href',
      '/settings',
    );
  });

  it('never sends a read the permissions forbid, and shows the placeholders instead', async () => {
    answer((call) => (call.path === '/overview' ? json(200, { mail: '' }) : workspace(call)));
    renderHome(['chat', 'mail']);
    await screen.findByText('보안 점검');
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(requested().sort()).toEqual(['/notices', '/overview']);
    expect(card('Quenda 서비스')).toHaveTextContent('연동 대기최근 수집 기록 없음');
    expect(card('이번 달 순매출')).toHaveTextContent('권한 제한실데이터 연동 대기');
    expect(card('진행 중 업무')).toHaveTextContent('—');
    expect(screen.getByText('등록된 업무가 없습니다. 팀의 첫 업무를 만들어 보세요.')).toBeVisible();
    expect(screen.getByText('메일 제공자 확인 중')).toBeInTheDocument();
    expect(screen.getAllByText('연동 대기')).toHaveLength(2);
  });

  it('turns failed reads into placeholders, never an error block', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    answer(() => json(500, { detail: '서버 오류' }));
    renderHome(['*']);
    // Each read is retried once, a second later, before it counts as failed.
    await act(() => vi.advanceTimersByTimeAsync(1500));
    expect(server.callsTo('GET', '/tasks')).toHaveLength(2);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(card('이번 달 순매출')).toHaveTextContent('확정 불가실데이터 연동 대기');
    expect(card('진행 중 업무')).toHaveTextContent('—');
    expect(card('Quenda 서비스')).toHaveTextContent('연동 대기최근 수집 기록 없음');
    expect(screen.getByText('메일 제공자 확인 중')).toBeInTheDocument();
    expect(screen.queryAllByRole('article')).toHaveLength(0);
  });

  it('drops "정상" when a later monitoring read fails, and shows it again with the next good one', async () => {
    let failing = false;
    answer((call) =>
      failing && call.path === '/monitoring' ? json(503, { detail: '수집 중단' }) : workspace(call),
    );
    renderHome(['*']);
    await screen.findByText('정상');
    failing = true;
    await queryClient.invalidateQueries({ queryKey: ['/monitoring'] });
    await vi.waitFor(() => expect(card('Quenda 서비스')).toHaveTextContent('연동 대기'), {
      timeout: 3000,
    });
    expect(card('Quenda 서비스')).not.toHaveTextContent('정상');
    failing = false;
    await queryClient.invalidateQueries({ queryKey: ['/monitoring'] });
    await screen.findByText('정상');
  });

  it('reads the monitoring record every 30 s while shown, pauses while hidden, stops when left', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    answer(workspace);
    const view = renderHome(['monitor']);
    await screen.findByText('정상');
    const polls = () => server.callsTo('GET', '/monitoring').length;
    expect(polls()).toBe(1);

    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(polls()).toBe(2);

    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    await act(() => vi.advanceTimersByTimeAsync(90_000));
    expect(polls()).toBe(2);

    visibility.mockReturnValue('visible');
    document.dispatchEvent(new Event('visibilitychange'));
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    const whileShown = polls();
    expect(whileShown).toBeGreaterThan(2);

    view.unmount();
    await act(() => vi.advanceTimersByTimeAsync(120_000));
    expect(polls()).toBe(whileShown);
    expect(server.callsTo('GET', '/tasks')).toHaveLength(0);
  });
});
