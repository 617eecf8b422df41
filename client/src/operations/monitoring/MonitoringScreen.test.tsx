import { QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { Incident, Monitoring, Observation } from '@tarnwick/contract/monitoring';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { queryClient, sessionStore } from '../../core/api/client';
import { heldAnswer, json, type FakeRequest } from '../../core/testing/fakeServer';
import { withModuleServer } from '../../core/testing/moduleServer';
import { testUser } from '../../core/testing/users';
import { formatSeoulDateTime } from '../../core/ui/format';
import { MonitoringScreen } from './MonitoringScreen';

const { server, answer } = withModuleServer();

const RECORD: Monitoring = {
  status: { state: 'healthy', observed_at: '2026-12-15T06:30:00Z', latency_ms: 0 },
  last_confirmed_at: '2026-12-15T06:29:30Z',
  metrics: {
    cpu_percent: 37.456,
    ram_percent: 58,
    disk_percent: null,
    gpu: [
      {
        index: 0,
        utilization: 47,
        temperature: 61,
        memory_used: 15_032_385_536,
        memory_total: 25_769_803_776,
      },
      { index: 1, utilization: 0, temperature: 38.5, memory_used: 0, memory_total: 8_589_934_592 },
    ],
  },
  jobs: {
    items: [
      { stage: '음성 인식', status: 'running', count: 3 },
      { stage: '번역', status: 'queued', count: 0 },
    ],
  },
};

const HISTORY: Observation[] = Array.from({ length: 50 }, (_, index) => ({
  at: new Date(Date.UTC(2026, 11, 14, 8, 0) + index * 1_800_000).toISOString(),
  state: index === 49 ? 'degraded' : 'healthy',
  latency_ms: index === 48 ? null : index === 47 ? 0 : 100 + index,
}));

interface Workspace {
  monitoring?: () => Response;
  incidents?: Incident[] | null;
  history?: Observation[] | null;
  refuseChange?: boolean;
}

/** The three reads and the incident change, in memory; `null` makes a read fail. */
function workspace(options: Workspace = {}) {
  const incidents = structuredClone(
    options.incidents === undefined
      ? [
          { id: 'INC-2042', title: 'GPU 0 메모리 경보', status: 'open' },
          { id: 'INC-2038', title: '워커 재시작 반복', status: 'acknowledged' },
          { id: 'INC-2033', title: '드라이버 불일치', status: 'resolved' },
        ]
      : options.incidents,
  );
  answer((call: FakeRequest) => {
    if (call.path === '/monitoring') return options.monitoring?.() ?? json(200, RECORD);
    if (call.path === '/monitoring/history?hours=24')
      return options.history === null
        ? json(500, { detail: '이력 오류' })
        : json(200, { items: options.history ?? HISTORY });
    if (call.path === '/incidents')
      return incidents === null
        ? json(503, { detail: '장애 목록 오류' })
        : json(200, { items: incidents });
    if (call.method === 'PATCH' && incidents) {
      if (options.refuseChange)
        return json(409, { detail: '이미 확인되었거나 해결된 장애입니다.' });
      const stored = incidents.find((incident) => `/incidents/${incident.id}` === call.path);
      if (stored) stored.status = (JSON.parse(call.body) as { status: string }).status;
      return json(200, stored);
    }
    return json(404, { detail: '없음' });
  });
}

function renderMonitoring() {
  sessionStore.set(testUser({ permissions: ['monitor'] }), 'tok');
  const view = render(
    <QueryClientProvider client={queryClient}>
      <MonitoringScreen />
    </QueryClientProvider>,
  );
  return { view, user: userEvent.setup() };
}

const card = (title: string) => screen.getByRole('region', { name: title });
const panel = (title: string) =>
  screen.getByRole('heading', { name: title }).closest('section') as HTMLElement;
const rowsOf = (title: string) =>
  within(panel(title))
    .queryAllByRole('listitem')
    .map((row) => row.textContent);
const reads = (path: string) => server.callsTo('GET', path).length;

afterEach(() => {
  vi.useRealTimers();
});

describe('MonitoringScreen', () => {
  it('shows the record as the server sent it: strip, unrounded cards, GPU rows and pipeline', async () => {
    workspace();
    renderMonitoring();
    await screen.findByText('Quenda API 정상');
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('운영 모니터링');
    expect(
      screen.getByText('서비스의 상태와 계측 출처를 확인합니다. 30초마다 갱신됩니다.'),
    ).toBeVisible();
    expect(screen.getByText('Quenda API 정상')).toHaveClass('badge', 'green');
    expect(document.querySelector('.status-strip')).toHaveTextContent(
      `마지막 관측: ${formatSeoulDateTime('2026-12-15T06:30:00Z')}`,
    );
    expect(card('API 응답 지연')).toHaveTextContent('API 응답 지연0 msGET /healthz');
    expect(card('CPU')).toHaveTextContent('CPU37.456%에이전트 호스트 계측');
    expect(card('메모리')).toHaveTextContent('메모리58%에이전트 호스트 계측');
    expect(card('디스크 사용')).toHaveTextContent('디스크 사용데이터 없음읽기 전용 관측');
    expect(rowsOf('GPU 상태')).toEqual([
      'GPU 047% · 61°C14.0 / 24.0 GB',
      'GPU 10% · 38.5°C0.0 / 8.0 GB',
    ]);
    expect(within(panel('GPU 상태')).getByText('GPU 0').tagName).toBe('STRONG');
    expect(rowsOf('작업 파이프라인')).toEqual(['음성 인식running3건', '번역queued0건']);
    expect(within(panel('작업 파이프라인')).getByText('queued')).toHaveClass('badge', 'neutral');
  });

  it('shows the last 20 observations newest first, with "—" only for a missing latency', async () => {
    workspace();
    renderMonitoring();
    const table = await screen.findByRole('table', { name: '최근 24시간 관측 이력' });
    const rows = within(table).getAllByRole('row');
    expect(rows[0]?.textContent).toBe('관측 시각상태응답 지연');
    expect(rows).toHaveLength(21);
    const cells = (index: number) =>
      within(rows[index] as HTMLElement)
        .getAllByRole('cell')
        .map((cell) => cell.textContent);
    expect(cells(1)).toEqual([formatSeoulDateTime(HISTORY[49]?.at), 'degraded', '149']);
    expect(cells(2)).toEqual([formatSeoulDateTime(HISTORY[48]?.at), 'healthy', '—']);
    expect(cells(3)[2]).toBe('0');
    expect(cells(20)[0]).toBe(formatSeoulDateTime(HISTORY[30]?.at));
  });

  it('falls back to every placeholder for a record without its parts', async () => {
    workspace({
      monitoring: () => json(200, { status: { state: 'starting' }, last_confirmed_at: null }),
      incidents: [],
      history: [],
    });
    renderMonitoring();
    await screen.findByText('연결 안 됨 / 연동 대기');
    expect(screen.getByText('연결 안 됨 / 연동 대기')).toHaveClass('badge', 'amber');
    expect(document.querySelector('.status-strip')).toHaveTextContent(
      '마지막 관측: 확인 이력 없음',
    );
    for (const title of ['API 응답 지연', 'CPU', '메모리', '디스크 사용'])
      expect(card(title)).toHaveTextContent('데이터 없음');
    expect(panel('GPU 상태')).toHaveTextContent(
      'GPU 계측 없음 · NVML 플러그인과 권한을 확인하세요.',
    );
    expect(panel('작업 파이프라인')).toHaveTextContent('큐·성공률·작업 소요 시간 계측 대기');
    expect(panel('Incident')).toHaveTextContent('수집된 장애 기록이 없습니다.');
    expect(panel('최근 24시간 관측 이력')).toHaveTextContent(
      '백그라운드 수집기가 실행되면 실제 관측 이력이 쌓입니다.',
    );
  });

  it('draws two observations of the same time as two rows', async () => {
    const at = '2026-12-15T01:00:00.000Z';
    const twins: Observation[] = [
      { at, state: 'healthy', latency_ms: 120 },
      { at, state: 'degraded', latency_ms: 900 },
    ];
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    workspace({ history: twins });
    renderMonitoring();
    const table = await screen.findByRole('table', { name: '최근 24시간 관측 이력' });
    expect(within(table).getAllByRole('row')).toHaveLength(3);
    expect(errors.mock.calls.flat().join(' ')).not.toMatch(/same key/);
    errors.mockRestore();
  });

  it('reports a failed monitoring read with a retry, a failed incident read in its panel, not a failed history read', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let failing = true;
    workspace({
      monitoring: () =>
        failing ? json(502, { detail: '에이전트에 연결할 수 없습니다.' }) : json(200, RECORD),
      incidents: null,
      history: null,
    });
    const { user } = renderMonitoring();
    // Each read is retried once, a second later, before it counts as failed.
    await act(() => vi.advanceTimersByTimeAsync(1500));
    const [alert, incidentFailure] = screen.getAllByRole('alert');
    expect(screen.getAllByRole('alert')).toHaveLength(2);
    expect(alert).toHaveTextContent('에이전트에 연결할 수 없습니다.');
    // Not "no incidents": the incident panel says its read failed.
    expect(incidentFailure).toHaveTextContent('장애 목록 오류');
    expect(screen.getByText('연결 안 됨 / 연동 대기')).toBeInTheDocument();
    expect(card('CPU')).toHaveTextContent('데이터 없음');
    expect(panel('Incident')).not.toHaveTextContent('수집된 장애 기록이 없습니다.');
    expect(panel('최근 24시간 관측 이력')).toHaveTextContent('백그라운드 수집기가');

    failing = false;
    const before = reads('/monitoring');
    await user.click(within(alert as HTMLElement).getByRole('button', { name: '다시 시도' }));
    await screen.findByText('Quenda API 정상');
    expect(reads('/monitoring')).toBe(before + 1);
    expect(screen.getAllByRole('alert')).toEqual([incidentFailure]);
    expect(card('CPU')).toHaveTextContent('37.456%');
  });

  it('refreshes only the monitoring record on "새로고침"', async () => {
    workspace();
    const { user } = renderMonitoring();
    await screen.findByText('Quenda API 정상');
    await user.click(screen.getByRole('button', { name: '새로고침' }));
    await vi.waitFor(() => expect(reads('/monitoring')).toBe(2));
    expect(reads('/incidents')).toBe(1);
    expect(reads('/monitoring/history?hours=24')).toBe(1);
  });
});

describe('incidents', () => {
  it('acknowledges an open incident and resolves any other, reading the list again after each', async () => {
    workspace();
    const { user } = renderMonitoring();
    await screen.findByText('GPU 0 메모리 경보');
    expect(rowsOf('Incident')).toEqual([
      'GPU 0 메모리 경보open확인',
      '워커 재시작 반복acknowledged해결',
      '드라이버 불일치resolved해결',
    ]);
    expect(within(panel('Incident')).getByText('GPU 0 메모리 경보').tagName).toBe('STRONG');

    await user.click(screen.getByRole('button', { name: 'GPU 0 메모리 경보 확인' }));
    await screen.findByRole('button', { name: 'GPU 0 메모리 경보 해결' });
    expect(reads('/incidents')).toBe(2);
    await user.click(screen.getByRole('button', { name: 'GPU 0 메모리 경보 해결' }));
    await vi.waitFor(() => expect(reads('/incidents')).toBe(3));
    // A resolved incident still offers "해결", which sends "resolved" again.
    await user.click(screen.getByRole('button', { name: '드라이버 불일치 해결' }));
    await vi.waitFor(() => expect(reads('/incidents')).toBe(4));

    expect(
      server.calls
        .filter((call) => call.method === 'PATCH')
        .map((call) => [call.path, JSON.parse(call.body) as unknown]),
    ).toEqual([
      ['/incidents/INC-2042', { status: 'acknowledged' }],
      ['/incidents/INC-2042', { status: 'resolved' }],
      ['/incidents/INC-2033', { status: 'resolved' }],
    ]);
    expect(reads('/monitoring')).toBe(1);
    expect(reads('/monitoring/history?hours=24')).toBe(1);
  });

  it('reports a refused change nowhere and does not read the list again', async () => {
    workspace({ refuseChange: true });
    const { user } = renderMonitoring();
    await screen.findByText('GPU 0 메모리 경보');
    await user.click(screen.getByRole('button', { name: 'GPU 0 메모리 경보 확인' }));
    await vi.waitFor(() => expect(server.callsTo('PATCH', '/incidents/INC-2042')).toHaveLength(1));
    await act(() => new Promise((done) => setTimeout(done, 50)));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(reads('/incidents')).toBe(1);
    expect(rowsOf('Incident')[0]).toBe('GPU 0 메모리 경보open확인');
  });
});

describe('incident changes on their way', () => {
  it('keeps each pressed button disabled until its own answer, and no other', async () => {
    const held = heldAnswer();
    answer(async (call) => {
      if (call.path === '/incidents')
        return json(200, {
          items: [
            { id: 'INC-2042', title: 'GPU 0 메모리 경보', status: 'open' },
            { id: 'INC-2038', title: '워커 재시작 반복', status: 'acknowledged' },
            { id: 'INC-2033', title: '드라이버 불일치', status: 'resolved' },
          ],
        });
      if (call.method === 'PATCH') await held.released;
      return json(200, call.method === 'PATCH' ? {} : RECORD);
    });
    const { user } = renderMonitoring();
    const first = await screen.findByRole('button', { name: 'GPU 0 메모리 경보 확인' });
    const second = screen.getByRole('button', { name: '워커 재시작 반복 해결' });
    await user.click(first);
    await user.click(second);
    expect(first).toBeDisabled();
    expect(second).toBeDisabled();
    expect(screen.getByRole('button', { name: '드라이버 불일치 해결' })).toBeEnabled();
    held.release();
    await vi.waitFor(() => expect(first).toBeEnabled());
    expect(second).toBeEnabled();
  });
});

describe('polling', () => {
  it('reads the record every 30 s and incidents every 15 s, the history once, and stops when left', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    workspace();
    const { view } = renderMonitoring();
    await screen.findByText('Quenda API 정상');
    await screen.findByText('GPU 0 메모리 경보');
    const counts = () => [
      reads('/monitoring'),
      reads('/incidents'),
      reads('/monitoring/history?hours=24'),
    ];
    expect(counts()).toEqual([1, 1, 1]);

    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect(counts()).toEqual([1, 2, 1]);
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect(counts()).toEqual([2, 3, 1]);
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(counts()).toEqual([4, 7, 1]);

    view.unmount();
    await act(() => vi.advanceTimersByTimeAsync(120_000));
    expect(counts()).toEqual([4, 7, 1]);
  });
});
