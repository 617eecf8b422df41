import { QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { FinanceRecord } from '@tarnwick/contract/finance';
import { MemoryRouter } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { queryClient, sessionStore } from '../../core/api/client';
import { todaySeoul } from '../../core/ui/format';
import { json, type FakeRequest } from '../../core/testing/fakeServer';
import { withModuleServer } from '../../core/testing/moduleServer';
import { testUser } from '../../core/testing/users';
import { FinanceScreen } from './FinanceScreen';

// The diagram needs a real canvas; the browser tests draw it. Here it stands in as a label.
vi.mock('./RevenueFlowChart', () => ({ RevenueFlowChart: () => <p>그려진 재무 흐름</p> }));

const { server, answer } = withModuleServer();

const today = todaySeoul();
const monthStart = `${today.slice(0, 8)}01`;

// No links: the chart (and its library, which needs a real canvas) stays out of these tests.
function record(overrides: Partial<FinanceRecord> = {}): FinanceRecord {
  return {
    net: '36512000',
    expense: 5120400,
    profit: 31391600,
    mrr: null,
    costs_complete: false,
    vat: '결제액은 VAT 포함',
    ledger: {
      state: 'live',
      source: 'Quenda 결제 원장',
      observed_at: '2026-12-15T01:00:00Z',
      refund_basis: '',
      transactions: [
        {
          order_id: 'QN-20261214-01',
          state: '결제 완료',
          paid_at: '2026-12-14T04:00:00Z',
          amount_krw: 290000,
        },
      ],
    },
    costs: [
      {
        id: 7,
        description: 'AWS GPU 추론 인스턴스',
        category: 'GPU·AI 추론비',
        incurred_at: '2026-12-03T00:00:00+09:00',
        amount: '0.5',
        fx_rate: '3',
        currency: 'USD',
        fx_source: '서울외국환중개',
        evidence: '',
      },
    ],
    nodes: [],
    links: [],
    ...overrides,
  };
}

interface Options {
  read?: (call: FakeRequest) => Response;
  write?: (call: FakeRequest) => Response;
}

function workspace({ read, write }: Options = {}) {
  answer((call) => {
    if (call.method === 'GET' && call.path === '/me') return json(200, testUser());
    if (call.method === 'GET' && call.path.startsWith('/finance/export'))
      return json(500, { detail: '내보내기 서버 오류' });
    if (call.method === 'GET') return read ? read(call) : json(200, record());
    return write ? write(call) : json(200, {});
  });
}

function renderFinance() {
  sessionStore.set(testUser({ permissions: ['finance:read'] }), 'tok');
  const user = userEvent.setup();
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter>
        <FinanceScreen />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return user;
}

const card = (title: string) => screen.getByRole('region', { name: title });
const reads = () => server.calls.filter((call) => call.method === 'GET').map((call) => call.path);

describe('the finance screen', () => {
  it('reads the month so far on the P&L basis and shows its figures and lines', async () => {
    workspace();
    const user = renderFinance();
    await screen.findByText('₩36,512,000');
    expect(reads()).toEqual([`/finance?start=${monthStart}&end=${today}&basis=pnl`]);
    expect(card('순매출')).toHaveTextContent('결제액 − 누적 환불');
    expect(card('등록된 비용')).toHaveTextContent('₩5,120,400');
    expect(card('영업손익')).toHaveTextContent('누락 비용 확인 필요');
    expect(card('MRR')).toHaveTextContent('확정 불가');
    expect(
      screen.getByText('Quenda 원장 연동 대기 · 가상 매출을 표시하지 않습니다.'),
    ).toBeVisible();
    expect(screen.getByText('환불 발생일·정산 내역 연동 필요 · 결제액은 VAT 포함')).toBeVisible();
    expect(
      screen.getByText('회계·세무 신고를 위한 법정 재무제표를 대체하지 않습니다.'),
    ).toBeVisible();

    const rows = within(screen.getByRole('table', { name: '근거 내역' })).getAllByRole('row');
    expect(rows.slice(1).map((row) => row.textContent)).toEqual([
      expect.stringMatching(
        /^AWS GPU 추론 인스턴스증빙 미등록 · USD \/ 서울외국환중개GPU·AI 추론비.*₩2$/,
      ),
      expect.stringMatching(/^QN-20261214-01Quenda 결제 · 결제 완료.*₩290,000$/),
    ]);

    await user.click(screen.getByRole('button', { name: '현금 흐름' }));
    await screen.findByText('PG 실입금 원장 연동 전에는 현금 유입을 확정할 수 없습니다.');
    expect(reads()).toContain(`/finance?start=${monthStart}&end=${today}&basis=cash`);
    expect(screen.getByRole('button', { name: '현금 흐름' })).toHaveClass('selected');
  });

  it('selects a node from the keyboard: its cost lines only, every payment still listed', async () => {
    const costs = [
      ...record().costs,
      {
        id: 8,
        description: '유튜브 광고비',
        category: '마케팅',
        incurred_at: '2026-12-12T00:00:00+09:00',
        amount: '4800000',
        fx_rate: '1',
        currency: 'KRW',
        fx_source: '원화 직접 입력',
        evidence: '',
      },
    ];
    workspace({
      read: () =>
        json(
          200,
          record({
            costs,
            nodes: ['매출', '순매출', '마케팅', '영업손익'].map((name) => ({ name })),
            links: [{ source: '매출', target: '순매출', value: 100 }],
          }),
        ),
    });
    const user = renderFinance();
    await screen.findByText('유튜브 광고비');
    expect(await screen.findByText('그려진 재무 흐름')).toBeInTheDocument();
    const keys = screen.getByRole('group', { name: '근거 내역을 볼 노드' });
    const listed = () =>
      within(screen.getByRole('table', { name: '근거 내역' }))
        .getAllByRole('row')
        .slice(1)
        .map((row) => {
          const cell = row.querySelector('td');
          return cell?.querySelector('span')?.textContent ?? cell?.textContent;
        });

    await user.click(within(keys).getByRole('button', { name: '마케팅' }));
    expect(screen.getByRole('heading', { name: '근거 내역 · 마케팅' })).toBeInTheDocument();
    expect(listed()).toEqual(['유튜브 광고비', 'QN-20261214-01']);

    await user.click(within(keys).getByRole('button', { name: '영업손익' }));
    expect(listed()).toEqual(['QN-20261214-01']);
    expect(screen.queryByText('해당 기간에 조회 가능한 거래가 없습니다.')).toBeNull();

    await user.click(within(keys).getByRole('button', { name: '순매출' }));
    expect(within(keys).getByRole('button', { name: '순매출' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    expect(listed()).toEqual(['AWS GPU 추론 인스턴스', '유튜브 광고비', 'QN-20261214-01']);
  });

  it('shows the server refusing a period as its error, with placeholders everywhere', async () => {
    workspace({
      read: (call) =>
        call.path.includes('start=2026-12-20')
          ? json(422, { detail: '조회 시작일이 종료일보다 늦습니다.' })
          : json(200, record()),
    });
    renderFinance();
    await screen.findByText('₩36,512,000');
    // A date field takes its whole value at once, as a picker sets it.
    fireEvent.change(screen.getByLabelText('조회 시작일'), { target: { value: '2026-12-20' } });
    // Reads are tried twice, a second apart, before they fail.
    await screen.findByText('조회 시작일이 종료일보다 늦습니다.', {}, { timeout: 3000 });
    expect(card('순매출')).toHaveTextContent('확정 불가');
    expect(screen.getByText('해당 기간에 조회 가능한 거래가 없습니다.')).toBeVisible();
  });

  it('drops the figures of the same period when its re-read fails, and shows the next good ones', async () => {
    let failing = false;
    workspace({
      read: () => (failing ? json(503, { detail: '원장 점검 중입니다.' }) : json(200, record())),
    });
    renderFinance();
    await screen.findByText('₩36,512,000');
    failing = true;
    await queryClient.invalidateQueries({ queryKey: [reads()[0]] });
    await screen.findByText('원장 점검 중입니다.', {}, { timeout: 3000 });
    expect(screen.queryByText('₩36,512,000')).toBeNull();
    expect(card('등록된 비용')).toHaveTextContent('확정 불가');
    expect(screen.getByText('해당 기간에 조회 가능한 거래가 없습니다.')).toBeVisible();
    failing = false;
    await queryClient.invalidateQueries({ queryKey: [reads()[0]] });
    expect(await screen.findByText('₩36,512,000')).toBeVisible();
  });

  it('compares with last month while the box is ticked, and not for an emptied start', async () => {
    workspace({
      read: (call) =>
        call.path.includes('basis=') ? json(200, record()) : json(200, record({ net: 12000000 })),
    });
    const user = renderFinance();
    await screen.findByText('₩36,512,000');
    await user.click(screen.getByRole('checkbox', { name: '지난달 비교' }));
    const strip = await screen.findByText(/^지난달 순매출: ₩12,000,000 · 이번 기간: ₩36,512,000$/);
    expect(strip).toHaveClass('status-strip');
    const compared = reads().filter((path) => !path.includes('basis='));
    expect(compared).toHaveLength(1);
    expect(compared[0]).toMatch(/^\/finance\?start=\d{4}-\d{2}-01&end=\d{4}-\d{2}-\d{2}$/);

    await user.clear(screen.getByLabelText('조회 시작일'));
    await screen.findByText(/^지난달 순매출: 확정 불가/);
    expect(reads()).toContain(`/finance?start=&end=${today}&basis=pnl`);
    expect(reads().filter((path) => !path.includes('basis='))).toHaveLength(1);
  });

  it('registers a cost with the exact body and reads the period again', async () => {
    workspace({ write: () => json(201, { id: 9 }) });
    const user = renderFinance();
    await screen.findByText('₩36,512,000');
    await user.click(screen.getByRole('button', { name: '비용 등록' }));
    const dialog = await screen.findByRole('dialog', { name: '비용 등록' });
    expect(within(dialog).getByLabelText('분류')).toHaveValue('GPU·AI 추론비');
    expect(within(dialog).getByLabelText('귀속일')).toHaveValue(today);
    await user.type(within(dialog).getByLabelText('내역'), '외주 번역 검수');
    await user.selectOptions(within(dialog).getByLabelText('분류'), '인건비');
    await user.type(within(dialog).getByLabelText('금액 (KRW)'), '1200000.5');
    await user.type(within(dialog).getByLabelText('증빙 참조'), 'TW-1215');
    await user.click(within(dialog).getByRole('button', { name: '등록' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    const [post] = server.calls.filter((call) => call.method === 'POST');
    expect(post?.path).toBe('/finance/costs');
    expect(JSON.parse(post?.body ?? '')).toStrictEqual({
      description: '외주 번역 검수',
      category: '인건비',
      amount: '1200000.5',
      incurred_at: `${today}T00:00:00+09:00`,
      evidence: 'TW-1215',
      fx_rate: '1',
      vat_included: true,
    });
    await waitFor(() => expect(reads().length).toBe(2));
  });

  it('keeps the dialog open with the refusal, and closes the month for the period', async () => {
    workspace({
      write: (call) =>
        call.path === '/finance/costs'
          ? json(403, { detail: '이 작업을 할 권한이 없습니다.' })
          : json(200, { costs_complete: true }),
    });
    const user = renderFinance();
    await screen.findByText('₩36,512,000');
    await user.click(screen.getByRole('button', { name: '비용 등록' }));
    const dialog = await screen.findByRole('dialog', { name: '비용 등록' });
    await user.type(within(dialog).getByLabelText('내역'), '광고비');
    await user.type(within(dialog).getByLabelText('금액 (KRW)'), '5000');
    await user.click(within(dialog).getByRole('button', { name: '등록' }));
    await within(dialog).findByText('이 작업을 할 권한이 없습니다.');
    expect(within(dialog).getByLabelText('내역')).toHaveValue('광고비');
    await user.click(within(dialog).getByRole('button', { name: '닫기' }));

    await user.click(screen.getByRole('button', { name: '기간 비용 입력 완료 확인' }));
    await waitFor(() =>
      expect(
        server.callsTo('POST', `/finance/close?start=${monthStart}&end=${today}`),
      ).toHaveLength(1),
    );
    expect(server.callsTo('POST', `/finance/close?start=${monthStart}&end=${today}`)[0]?.body).toBe(
      '{}',
    );
    await waitFor(() =>
      expect(reads().filter((path) => path.startsWith('/finance?'))).toHaveLength(2),
    );
  });

  it('after a lost answer, reads the period again before "등록" is offered, and the retry is the same request', async () => {
    let posts = 0;
    workspace({
      write: () => {
        posts += 1;
        if (posts === 1) throw new TypeError('Failed to fetch');
        return json(201, { id: 9 });
      },
    });
    const user = renderFinance();
    await screen.findByText('₩36,512,000');
    await user.click(screen.getByRole('button', { name: '비용 등록' }));
    const dialog = await screen.findByRole('dialog', { name: '비용 등록' });
    await user.type(within(dialog).getByLabelText('내역'), '광고비');
    await user.type(within(dialog).getByLabelText('금액 (KRW)'), '5000');
    await user.click(within(dialog).getByRole('button', { name: '등록' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('알 수 없습니다');
    expect(reads().filter((path) => path.startsWith('/finance?'))).toHaveLength(2);

    await user.click(within(dialog).getByRole('button', { name: '등록' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    const keys = server
      .callsTo('POST', '/finance/costs')
      .map((call) => call.headers['idempotency-key']);
    expect(keys).toHaveLength(2);
    expect(keys[0]).toMatch(/^[0-9a-f]{32}$/);
    expect(keys[1]).toBe(keys[0]);
  }, 15_000);

  it('shows a failed export as its error and saves nothing', async () => {
    workspace();
    const save = vi.spyOn(URL, 'createObjectURL');
    const user = renderFinance();
    await screen.findByText('₩36,512,000');
    await user.click(screen.getByRole('button', { name: 'CSV 내보내기' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('CSV 내보내기 실패');
    expect(server.callsTo('GET', `/finance/export?start=${monthStart}&end=${today}`)).toHaveLength(
      1,
    );
    expect(save).not.toHaveBeenCalled();
  });
});
