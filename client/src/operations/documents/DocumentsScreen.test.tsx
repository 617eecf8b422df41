import { QueryClientProvider } from '@tanstack/react-query';
import { createEvent, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { Permission } from '@tarnwick/contract/auth';
import type { DocumentEntry, DocumentPolicy } from '@tarnwick/contract/documents';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { queryClient, sessionStore } from '../../core/api/client';
import { heldAnswer, json, type FakeRequest } from '../../core/testing/fakeServer';
import { withModuleServer } from '../../core/testing/moduleServer';
import { testUser } from '../../core/testing/users';
import { DocumentsScreen } from './DocumentsScreen';

const { server, answer } = withModuleServer();

const ENTRIES: DocumentEntry[] = [
  {
    id: 'doc-security',
    name: '2026 운영 보안 정책.md',
    path: 'Quenda/docs/정책/2026 운영 보안 정책.md',
    classification: '일반 내부',
    download: true,
  },
  {
    id: 'doc-brand',
    name: '브랜드 가이드 2.0 초안.md',
    path: 'Quenda/docs/브랜드/브랜드 가이드 2.0 초안.md',
    classification: '기밀',
    download: false,
  },
];

const BODY = '# 2026 운영 보안 정책\n\n모든 직원은 인증 앱으로 로그인합니다.';

interface Options {
  listFails?: boolean;
  previewFails?: boolean;
  downloadFails?: boolean;
  refusePolicy?: boolean;
  /** Holds each policy save until it is released. */
  policySaved?: Promise<void>;
  empty?: { reason?: string };
  /** Holds each list read for a search text until it is released. */
  searchHeld?: Promise<void>;
}

/** The document endpoints of the contract, with one stored policy per document. */
function workspace(options: Options = {}) {
  const policies: Record<string, DocumentPolicy> = {
    'doc-security': {
      classification: '일반 내부',
      roles: ['HR', 'FINANCE'],
      users: [],
      download: true,
    },
    'doc-brand': { classification: '기밀', roles: ['HR'], users: ['6'], download: false },
  };
  answer((call: FakeRequest) => {
    const url = new URL(call.path, 'http://api.test');
    if (call.path === '/me') return json(200, testUser());
    if (url.pathname === '/documents') {
      const text = url.searchParams.get('q') ?? '';
      const items = ENTRIES.filter((entry) => entry.name.includes(text));
      if (text && options.searchHeld) return options.searchHeld.then(() => json(200, { items }));
      if (options.listFails) return json(500, { detail: '문서 저장소에 연결할 수 없습니다.' });
      if (options.empty) return json(200, { items: [], ...options.empty });
      return json(200, { items });
    }
    const [, , id = '', tail] = url.pathname.split('/');
    if (tail === 'preview')
      return options.previewFails
        ? json(403, { detail: '이 문서를 열람할 권한이 없습니다.' })
        : json(200, {
            watermark: '일반 내부 · 김하린 · 열람 기록',
            document: { name: ENTRIES.find((entry) => entry.id === id)?.name },
            text: BODY,
          });
    if (tail === 'download')
      return options.downloadFails
        ? json(403, { detail: '이 문서는 다운로드가 허용되지 않습니다.' })
        : new Response('# 2026 운영 보안 정책', { status: 200 });
    if (tail === 'policy' && call.method === 'GET') return json(200, policies[id]);
    if (tail === 'policy' && call.method === 'PUT') {
      return (options.policySaved ?? Promise.resolve()).then(() => {
        if (options.refusePolicy) return json(422, { detail: '알 수 없는 역할입니다: INTERN' });
        policies[id] = JSON.parse(call.body) as DocumentPolicy;
        return json(200, policies[id]);
      });
    }
    return json(404, { detail: '문서를 찾을 수 없습니다.' });
  });
}

function renderDocuments(permissions: Permission[] = ['docs:read']) {
  sessionStore.set(testUser({ permissions }), 'tok');
  render(
    <QueryClientProvider client={queryClient}>
      <DocumentsScreen />
    </QueryClientProvider>,
  );
  return userEvent.setup();
}

const listReads = () =>
  server.calls
    .filter((call) => call.method === 'GET' && call.path.startsWith('/documents?'))
    .map((call) => call.path);
const previewPanel = () =>
  screen
    .getByRole('heading', { name: '읽기 전용 미리보기', hidden: true })
    .closest('section') as HTMLElement;
const listPanel = () =>
  screen
    .getByRole('heading', { name: 'Quenda / docs', hidden: true })
    .closest('section') as HTMLElement;
const screenAlerts = () =>
  screen
    .queryAllByRole('alert', { hidden: true })
    .filter((alert) => !listPanel().contains(alert) && !previewPanel().contains(alert));

const saved: { name: string; blob: Blob }[] = [];
beforeEach(() => {
  saved.length = 0;
  // jsdom has no object addresses: the saved blob is kept here, its name taken from the link.
  URL.createObjectURL = vi.fn((blob: Blob) => {
    saved.push({ name: '', blob });
    return 'blob:document';
  });
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
    this: HTMLAnchorElement,
  ) {
    const last = saved.at(-1);
    if (last) last.name = this.download;
  });
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the list', () => {
  it('reads the list at each keystroke with the text URL-encoded', async () => {
    workspace();
    const user = renderDocuments();
    await screen.findByText('2026 운영 보안 정책.md');
    const search = screen.getByRole('searchbox', { name: '문서 검색' });
    expect(search).toHaveAttribute('placeholder', '문서 이름 검색');
    await user.type(search, 'R& 예');
    await waitFor(() => expect(listReads()).toHaveLength(5));
    expect(listReads()).toEqual([
      '/documents?q=',
      '/documents?q=R',
      '/documents?q=R%26',
      '/documents?q=R%26%20',
      '/documents?q=R%26%20%EC%98%88',
    ]);
    await user.clear(search);
    await user.type(search, '브랜드');
    await screen.findByRole('button', { name: /브랜드 가이드 2\.0 초안\.md/ });
    expect(screen.queryByText('2026 운영 보안 정책.md')).toBeNull();
  });

  it('keeps the last answer in sight, marked busy, while each letter is read', async () => {
    const held = heldAnswer();
    workspace({ searchHeld: held.released });
    const user = renderDocuments();
    await screen.findByText('2026 운영 보안 정책.md');
    const body = () => listPanel().querySelector('.document-list-body');
    expect(body()).not.toHaveAttribute('aria-busy');
    await user.type(screen.getByRole('searchbox', { name: '문서 검색' }), '브랜드');
    expect(listReads()).toEqual([
      '/documents?q=',
      '/documents?q=%EB%B8%8C',
      '/documents?q=%EB%B8%8C%EB%9E%9C',
      '/documents?q=%EB%B8%8C%EB%9E%9C%EB%93%9C',
    ]);
    expect(within(listPanel()).getAllByRole('button')).toHaveLength(2);
    expect(body()).toHaveAttribute('aria-busy', 'true');
    held.release();
    await waitFor(() => expect(within(listPanel()).getAllByRole('button')).toHaveLength(1));
    expect(within(listPanel()).getByRole('button')).toHaveTextContent('브랜드 가이드 2.0 초안.md');
    expect(body()).not.toHaveAttribute('aria-busy');
  });

  it.each([
    ['a failed read', { listFails: true }, '문서 저장소에 연결할 수 없습니다.'],
    [
      'an empty answer',
      { empty: { reason: '열람 권한이 있는 문서가 없습니다.' } },
      '열람 권한이 있는 문서가 없습니다.',
    ],
  ])('keeps %s in sight while the next letter is read', async (_, options: Options, text) => {
    const held = heldAnswer();
    workspace({ ...options, searchHeld: held.released });
    const user = renderDocuments();
    await within(listPanel()).findByText(text, {}, { timeout: 3000 });
    await user.type(screen.getByRole('searchbox', { name: '문서 검색' }), '브');
    expect(listReads().at(-1)).toBe('/documents?q=%EB%B8%8C');
    expect(within(listPanel()).getByText(text)).toBeInTheDocument();
    expect(listPanel().querySelector('.document-list-body')).toHaveAttribute('aria-busy', 'true');
    held.release();
    await within(listPanel()).findByRole('button', { name: /브랜드 가이드 2\.0 초안\.md/ });
    expect(within(listPanel()).queryByText(text)).toBeNull();
  });

  it('shows each entry in server order with its path and grade, and selects one', async () => {
    workspace();
    const user = renderDocuments();
    const rows = await within(listPanel()).findAllByRole('button');
    expect(rows.map((row) => row.textContent)).toEqual([
      '2026 운영 보안 정책.mdQuenda/docs/정책/2026 운영 보안 정책.md일반 내부',
      '브랜드 가이드 2.0 초안.mdQuenda/docs/브랜드/브랜드 가이드 2.0 초안.md기밀',
    ]);
    expect(rows[0]).toHaveClass('document-row');
    expect(rows[0]).not.toHaveClass('selected');
    expect(within(rows[1] as HTMLElement).getByText('기밀')).toHaveClass('badge', 'neutral');
    expect(previewPanel()).toHaveTextContent(
      '왼쪽에서 문서를 선택하세요. 본문은 디스크에 저장하지 않습니다.',
    );

    await user.click(rows[0] as HTMLElement);
    expect(rows[0]).toHaveClass('document-row', 'selected');
    const preview = await within(previewPanel()).findByText('일반 내부 · 김하린 · 열람 기록');
    expect(preview).toHaveClass('watermark');
    expect(within(previewPanel()).getByRole('heading', { level: 3 })).toHaveTextContent(
      '2026 운영 보안 정책.md',
    );
    expect(previewPanel().querySelector('pre')?.textContent).toBe(BODY);
    expect(previewPanel()).toHaveTextContent(
      '열람 이력이 기록됩니다. 화면 캡처를 완전히 차단하지는 않습니다.',
    );
    expect(within(previewPanel()).getByText('PRIVATE')).toHaveClass('badge', 'purple');
  });

  it.each([
    [{}, '조회 가능한 문서 없음 · 연동과 ACL을 확인하세요.'],
    [{ reason: '' }, '조회 가능한 문서 없음 · 연동과 ACL을 확인하세요.'],
    [{ reason: '열람 권한이 있는 문서가 없습니다.' }, '열람 권한이 있는 문서가 없습니다.'],
  ])('explains an empty list (%o)', async (empty, text) => {
    workspace({ empty });
    renderDocuments();
    await waitFor(() => expect(listReads()).toHaveLength(1));
    expect(await within(listPanel()).findByText(text)).toBeInTheDocument();
  });

  it('reports a failed list read in the list panel with a retry', async () => {
    workspace({ listFails: true });
    const user = renderDocuments();
    const alert = await within(listPanel()).findByRole('alert', {}, { timeout: 3000 });
    expect(alert).toHaveTextContent('문서 저장소에 연결할 수 없습니다.');
    const before = listReads().length;
    await user.click(within(alert).getByRole('button', { name: '다시 시도' }));
    await waitFor(() => expect(listReads().length).toBeGreaterThan(before));
  });
});

describe('the preview', () => {
  it('cancels copying, cutting, dragging and the context menu', async () => {
    workspace();
    const user = renderDocuments();
    await user.click(await screen.findByRole('button', { name: /2026 운영 보안 정책\.md/ }));
    const area = (
      await within(previewPanel()).findByText(BODY.split('\n')[0] ?? '', { exact: false })
    ).closest('.document-preview') as HTMLElement;
    for (const make of [
      createEvent.copy,
      createEvent.cut,
      createEvent.contextMenu,
      createEvent.dragStart,
    ]) {
      const event = make(area.querySelector('pre') as HTMLElement);
      fireEvent(area.querySelector('pre') as HTMLElement, event);
      expect(event.defaultPrevented, event.type).toBe(true);
    }
    // A copy begun elsewhere whose selection reaches into the preview is cancelled as well.
    const range = document.createRange();
    range.setStartBefore(screen.getByRole('heading', { level: 1 }));
    range.setEndAfter(area);
    document.getSelection()?.removeAllRanges();
    document.getSelection()?.addRange(range);
    const copy = createEvent.copy(screen.getByRole('heading', { level: 1 }));
    fireEvent(screen.getByRole('heading', { level: 1 }), copy);
    expect(copy.defaultPrevented).toBe(true);
    document.getSelection()?.removeAllRanges();
    const elsewhere = createEvent.copy(screen.getByRole('heading', { level: 1 }));
    fireEvent(screen.getByRole('heading', { level: 1 }), elsewhere);
    expect(elsewhere.defaultPrevented).toBe(false);
  });

  it('reports a failed preview read in the preview panel, without a retry', async () => {
    workspace({ previewFails: true });
    const user = renderDocuments();
    await user.click(await screen.findByRole('button', { name: /브랜드 가이드/ }));
    const alert = await within(previewPanel()).findByRole('alert', {}, { timeout: 3000 });
    expect(alert).toHaveTextContent('이 문서를 열람할 권한이 없습니다.');
    expect(within(alert).queryByRole('button')).toBeNull();
  });
});

describe('downloads', () => {
  it('offers "다운로드" only for an entry of the current list that allows it', async () => {
    workspace();
    const user = renderDocuments();
    await user.click(await screen.findByRole('button', { name: /브랜드 가이드/ }));
    await within(previewPanel()).findByText(BODY.split('\n')[0] ?? '', { exact: false });
    expect(within(previewPanel()).queryByRole('button', { name: '다운로드' })).toBeNull();

    await user.click(screen.getByRole('button', { name: /2026 운영 보안 정책\.md/ }));
    await user.click(await within(previewPanel()).findByRole('button', { name: '다운로드' }));
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0]?.name).toBe('2026 운영 보안 정책.md');
    expect(await saved[0]?.blob.text()).toBe('# 2026 운영 보안 정책');
    expect(server.callsTo('GET', '/documents/doc-security/download')).toHaveLength(1);

    // A search that no longer lists the document keeps its preview but not its download.
    await user.type(screen.getByRole('searchbox', { name: '문서 검색' }), '브랜드');
    await waitFor(() => expect(within(listPanel()).getAllByRole('button')).toHaveLength(1));
    expect(previewPanel().querySelector('pre')?.textContent).toBe(BODY);
    expect(within(previewPanel()).queryByRole('button', { name: '다운로드' })).toBeNull();
  });

  it('shows a failed download under the panels and keeps it', async () => {
    workspace({ downloadFails: true });
    const user = renderDocuments();
    await user.click(await screen.findByRole('button', { name: /2026 운영 보안 정책\.md/ }));
    await user.click(await within(previewPanel()).findByRole('button', { name: '다운로드' }));
    await waitFor(() => expect(screenAlerts()).toHaveLength(1));
    expect(screenAlerts()[0]).toHaveTextContent('CSV 내보내기 실패');
    expect(saved).toHaveLength(0);
    await user.click(screen.getByRole('button', { name: /브랜드 가이드/ }));
    expect(screenAlerts()).toHaveLength(1);
  });
});

describe('PolicyDialog', () => {
  it('is neither offered nor read without "docs:admin"', async () => {
    workspace();
    const user = renderDocuments(['docs:read']);
    await user.click(await screen.findByRole('button', { name: /2026 운영 보안 정책\.md/ }));
    await within(previewPanel()).findByText(BODY.split('\n')[0] ?? '', { exact: false });
    expect(screen.queryByRole('button', { name: '문서 접근권한' })).toBeNull();
    expect(server.calls.some((call) => call.path.endsWith('/policy'))).toBe(false);
  });

  it('presets the policy, sends cleaned lists, closes and reads the list again', async () => {
    workspace();
    const user = renderDocuments(['docs:read', 'docs:admin']);
    expect(screen.queryByRole('button', { name: '문서 접근권한' })).toBeNull();
    await user.type(screen.getByRole('searchbox', { name: '문서 검색' }), '2026');
    await user.click(await screen.findByRole('button', { name: /2026 운영 보안 정책\.md/ }));
    await user.click(screen.getByRole('button', { name: '문서 접근권한' }));
    const dialog = await screen.findByRole('dialog', { name: '문서 접근권한 · 단건 변경' });
    const grade = await within(dialog).findByLabelText('보안 등급');
    expect(
      within(grade)
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['CEO 전용', '기밀', '일반 내부']);
    expect(grade).toHaveValue('일반 내부');
    const roles = within(dialog).getByLabelText('허용 역할 (쉼표 구분)');
    const users = within(dialog).getByLabelText('허용 직원 ID (쉼표 구분)');
    expect(roles).toHaveValue('HR, FINANCE');
    expect(users).toHaveValue('');
    expect(
      within(dialog).getByRole('checkbox', { name: '허용된 직원의 다운로드 승인' }),
    ).toBeChecked();
    expect(
      within(dialog).getByText(
        'CEO 전용 등급은 역할 목록과 관계없이 CEO만 접근합니다. 개별 문서에만 적용됩니다.',
      ),
    ).toHaveClass('panel-note');

    await user.selectOptions(grade, '기밀');
    await user.clear(roles);
    await user.type(roles, 'HR, , FINANCE,');
    await user.type(users, ' , ,');
    await user.click(within(dialog).getByRole('checkbox', { name: '허용된 직원의 다운로드 승인' }));
    const before = listReads().length;
    await user.click(within(dialog).getByRole('button', { name: '정책 저장' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(
      server
        .callsTo('PUT', '/documents/doc-security/policy')
        .map((call) => JSON.parse(call.body) as unknown),
    ).toEqual([{ classification: '기밀', roles: ['HR', 'FINANCE'], users: [], download: false }]);
    await waitFor(() => expect(listReads().length).toBe(before + 1));
    expect(listReads().at(-1)).toBe('/documents?q=2026');

    // Opened again, the form starts from the policy as now stored.
    await user.click(screen.getByRole('button', { name: '문서 접근권한' }));
    const again = await screen.findByRole('dialog', { name: '문서 접근권한 · 단건 변경' });
    expect(await within(again).findByLabelText('보안 등급')).toHaveValue('기밀');
    expect(within(again).getByLabelText('허용 역할 (쉼표 구분)')).toHaveValue('HR, FINANCE');
  });

  it('keeps the dialog open on a refusal and shows it under the panels', async () => {
    workspace({ refusePolicy: true });
    const user = renderDocuments(['docs:read', 'docs:admin']);
    await user.click(await screen.findByRole('button', { name: /브랜드 가이드/ }));
    await user.click(screen.getByRole('button', { name: '문서 접근권한' }));
    const dialog = await screen.findByRole('dialog', { name: '문서 접근권한 · 단건 변경' });
    const roles = await within(dialog).findByLabelText('허용 역할 (쉼표 구분)');
    await user.type(roles, ', INTERN');
    await user.click(within(dialog).getByRole('button', { name: '정책 저장' }));
    await waitFor(() => expect(screenAlerts()).toHaveLength(1));
    expect(screenAlerts()[0]).toHaveTextContent('알 수 없는 역할입니다: INTERN');
    expect(within(dialog).queryByRole('alert')).toBeNull();
    expect(screen.getByRole('dialog')).toBe(dialog);
    expect(roles).toHaveValue('HR, INTERN');
  });

  it('leaves the next opening and its typed text alone when a closed opening saves late', async () => {
    const held = heldAnswer();
    workspace({ policySaved: held.released });
    const user = renderDocuments(['docs:read', 'docs:admin']);
    await user.click(await screen.findByRole('button', { name: /브랜드 가이드/ }));
    await user.click(screen.getByRole('button', { name: '문서 접근권한' }));
    const first = await screen.findByRole('dialog', { name: '문서 접근권한 · 단건 변경' });
    await user.type(await within(first).findByLabelText('허용 역할 (쉼표 구분)'), ', FINANCE');
    await user.click(within(first).getByRole('button', { name: '정책 저장' }));
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    await user.click(screen.getByRole('button', { name: '문서 접근권한' }));
    const second = await screen.findByRole('dialog', { name: '문서 접근권한 · 단건 변경' });
    const roles = await within(second).findByLabelText('허용 역할 (쉼표 구분)');
    await user.clear(roles);
    await user.type(roles, 'SUPPORT');
    held.release();
    await screen.findByText('문서 정책을 저장했습니다.', { selector: '.done-notice' });
    expect(screen.getByRole('dialog')).toBe(second);
    expect(within(second).getByLabelText('허용 역할 (쉼표 구분)')).toHaveValue('SUPPORT');
  });

  it("shows a closed opening's late refusal on the screen's line, not in the next opening", async () => {
    const held = heldAnswer();
    workspace({ policySaved: held.released, refusePolicy: true });
    const user = renderDocuments(['docs:read', 'docs:admin']);
    await user.click(await screen.findByRole('button', { name: /브랜드 가이드/ }));
    await user.click(screen.getByRole('button', { name: '문서 접근권한' }));
    const first = await screen.findByRole('dialog', { name: '문서 접근권한 · 단건 변경' });
    await user.type(await within(first).findByLabelText('허용 역할 (쉼표 구분)'), ', INTERN');
    await user.click(within(first).getByRole('button', { name: '정책 저장' }));
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    await user.click(screen.getByRole('button', { name: '문서 접근권한' }));
    const second = await screen.findByRole('dialog', { name: '문서 접근권한 · 단건 변경' });
    const roles = await within(second).findByLabelText('허용 역할 (쉼표 구분)');
    await user.clear(roles);
    await user.type(roles, 'SUPPORT');
    held.release();
    await waitFor(() => expect(screenAlerts()).toHaveLength(1));
    expect(screenAlerts()[0]).toHaveTextContent('알 수 없는 역할입니다: INTERN');
    expect(screen.getByRole('dialog')).toBe(second);
    expect(within(second).queryByRole('alert')).toBeNull();
    expect(roles).toHaveValue('SUPPORT');
    expect(within(second).getByRole('button', { name: '정책 저장' })).toBeEnabled();
  });

  it('keeps the form and what was typed through a failed re-read and its "다시 시도"', async () => {
    workspace();
    const user = renderDocuments(['docs:read', 'docs:admin']);
    await user.click(await screen.findByRole('button', { name: /브랜드 가이드/ }));
    await user.click(screen.getByRole('button', { name: '문서 접근권한' }));
    const dialog = await screen.findByRole('dialog', { name: '문서 접근권한 · 단건 변경' });
    const roles = await within(dialog).findByLabelText('허용 역할 (쉼표 구분)');
    await user.type(roles, ', SUPPORT');

    const policyPath = '/documents/doc-brand/policy';
    let fail = true;
    answer((call) =>
      call.path === policyPath && fail
        ? json(503, { detail: '잠시 후 다시 시도해 주세요.' })
        : json(200, { classification: 'CEO 전용', roles: ['CEO'], users: [], download: false }),
    );
    await queryClient.refetchQueries({ queryKey: [policyPath] }).catch(() => undefined);
    const failure = await within(dialog).findByRole('alert', {}, { timeout: 3000 });
    expect(failure).toHaveTextContent('잠시 후 다시 시도해 주세요.');
    expect(roles).toBeInTheDocument();
    expect(roles).toHaveValue('HR, SUPPORT');

    fail = false;
    await user.click(within(failure).getByRole('button', { name: '다시 시도' }));
    await waitFor(() => expect(within(dialog).queryByRole('alert')).toBeNull());
    expect(within(dialog).getByLabelText('허용 역할 (쉼표 구분)')).toBe(roles);
    expect(roles).toHaveValue('HR, SUPPORT');
    expect(within(dialog).getByLabelText('보안 등급')).toHaveValue('기밀');
  }, 15_000);
});
