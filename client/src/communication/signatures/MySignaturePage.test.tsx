import { QueryClientProvider } from '@tanstack/react-query';
import { configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router';
import { describe, expect, it } from 'vitest';
import type { CurrentUser } from '@tarnwick/contract/auth';
import { queryClient, sessionStore } from '../../core/api/client';
import { RICH_COPY_UNSUPPORTED } from '../../core/signatures/copySignature';
import { heldAnswer, json, type FakeRequest } from '../../core/testing/fakeServer';
import { withModuleServer } from '../../core/testing/moduleServer';
import { testUser } from '../../core/testing/users';
import { MySignaturePage } from './MySignaturePage';
import { signatureWorkspace, type WorkspaceOptions } from './signatureWorkspace';

const { server, answer } = withModuleServer();

// Each read and re-render of the page can take a while when the machine is busy.
configure({ asyncUtilTimeout: 4000 });

function renderPage(
  options: WorkspaceOptions = {},
  user: CurrentUser = testUser({ permissions: ['mail'] }),
) {
  answer(signatureWorkspace(options));
  sessionStore.set(user, 'tok');
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter>
        <MySignaturePage />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return userEvent.setup();
}

const detail = () => screen.getByRole('region', { name: '개인 서명 설정' });
/** The administration panel's result lines, which stand below it, open or closed. */
const adminResults = async () =>
  within(
    await waitFor(() => {
      const found = document.querySelector<HTMLElement>('.signature-admin-results');
      if (!found) throw new Error('no administration results yet');
      return found;
    }),
  );
const sent = (method: string, path: string) =>
  server.callsTo(method, path).map((call) => JSON.parse(call.body) as Record<string, unknown>);
const previews = () => sent('POST', '/email/signatures/preview');
const lastPreview = () => previews().at(-1);

async function ready() {
  await within(await screen.findByRole('region', { name: '개인 서명 설정' })).findByRole(
    'heading',
    { name: 'Tarnwick 기본' },
  );
  await waitFor(() =>
    expect(within(detail()).getByRole('button', { name: '기본 서명으로 설정' })).toBeEnabled(),
  );
}

// A whole page with its frames and forms: slow to drive on a loaded machine.
const PAGE_TEST = { timeout: 20_000 };

describe('the my-signature page', PAGE_TEST, () => {
  it('shows only the failure when the context cannot be read', async () => {
    renderPage({ failContext: true });
    expect(await screen.findByRole('alert', {}, { timeout: 6000 })).toHaveTextContent(
      '서명 정보를 불러오지 못했습니다.',
    );
    expect(screen.queryByLabelText('서명 발신 계정')).not.toBeInTheDocument();
  });

  it('starts from the first identity and lists the published cards of the filter', async () => {
    const user = renderPage();
    await ready();
    expect(screen.getByText(/SANDBOX · 외부 실발송 비활성 ·/)).toHaveTextContent(
      'SANDBOX · 외부 실발송 비활성 · 테스트 발송은 HQ 샌드박스 보낸 편지함에 저장',
    );
    expect(screen.getByLabelText('서명 발신 계정')).toHaveValue('mbx-t');
    expect(previews()[0]).toEqual({ identity_id: 'mbx-t', selection: 'default' });
    const cards = within(screen.getByRole('region', { name: '서명 템플릿' }));
    const names = () =>
      cards.getAllByRole('button').map((card) => card.querySelector('strong')?.textContent);
    expect(names()).toEqual(['Tarnwick 기본', 'Tarnwick 한 줄', 'Quenda 기본']);
    expect(cards.getByRole('button', { name: /Tarnwick 기본/ })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    expect(cards.getByTitle('Tarnwick 기본 샘플')).toHaveAttribute('tabindex', '-1');
    await user.click(screen.getByRole('button', { name: 'Quenda' }));
    expect(names()).toEqual(['Quenda 기본']);
    // The Tarnwick policy requires a signature.
    expect(within(detail()).queryByRole('button', { name: '서명 없음' })).not.toBeInTheDocument();
    expect(within(detail()).getByText('서버 저장됨')).toBeVisible();
  });

  it('sends an emptied override as "", saves the answer and reverts without a call', async () => {
    const user = renderPage();
    await ready();
    const phone = within(detail()).getByRole('textbox', { name: '업무 전화' });
    expect(phone).toHaveValue('02-6951-2000');
    expect(phone).toHaveAttribute('maxlength', '60');
    await user.clear(phone);
    expect(phone).toHaveValue('');
    await waitFor(() => expect(lastPreview()?.overrides).toEqual({ phone: '' }));
    expect(within(detail()).getByText('저장하지 않은 변경')).toBeVisible();

    await waitFor(() =>
      expect(within(detail()).getByRole('button', { name: '기본 서명으로 설정' })).toBeEnabled(),
    );
    await user.click(within(detail()).getByRole('button', { name: '기본 서명으로 설정' }));
    await within(detail()).findByText('서버에 기본 서명을 저장했습니다.');
    expect(sent('PUT', '/email/signatures/preferences')).toEqual([
      { identity_id: 'mbx-t', selection: 'default', overrides: { phone: '' } },
    ]);
    expect(within(detail()).getByText('서버 저장됨')).toBeVisible();

    await user.type(phone, '1');
    const calls = server.calls.length;
    await user.click(within(detail()).getByRole('button', { name: '선택 취소' }));
    expect(within(detail()).getByText('저장된 설정을 불러왔습니다.')).toBeVisible();
    expect(
      server.calls
        .slice(calls)
        .filter((call) => call.method !== 'POST' || !call.path.endsWith('/preview')),
    ).toEqual([]);
  });

  it('moves a field up into a nine-key order and never unticks a required field', async () => {
    const user = renderPage();
    await ready();
    const name = within(detail()).getByRole('checkbox', { name: '이름 · 필수' });
    expect(name).toBeChecked();
    expect(name).toBeDisabled();
    expect(within(detail()).getByRole('button', { name: '이름 위로' })).toBeDisabled();
    await user.click(within(detail()).getByRole('button', { name: '부서 위로' }));
    await waitFor(() => expect(lastPreview()?.field_order).toHaveLength(9));
    expect((lastPreview()?.field_order as string[]).slice(0, 3)).toEqual([
      'display_name',
      'department',
      'job_title',
    ]);
    await user.click(within(detail()).getByRole('checkbox', { name: '업무 전화' }));
    await waitFor(() => expect(lastPreview()?.field_visibility).toEqual({ phone: false }));
  });

  it('shows a rejected preview, disables save and test send, and does not retry it', async () => {
    const user = renderPage({ previewFailure: '필수 항목은 숨길 수 없습니다.' });
    const alert = await within(
      await screen.findByRole('region', { name: '개인 서명 설정' }),
    ).findByRole('alert');
    expect(alert).toHaveTextContent('필수 항목은 숨길 수 없습니다.');
    expect(within(detail()).getByRole('button', { name: '기본 서명으로 설정' })).toBeDisabled();
    expect(within(detail()).getByRole('button', { name: '미리보기 메일 보내기' })).toBeDisabled();
    await new Promise((resolve) => setTimeout(resolve, 1300));
    expect(previews()).toHaveLength(1);
    await user.selectOptions(within(detail()).getByLabelText('표시 언어'), 'en');
    await waitFor(() => expect(previews()).toHaveLength(2));
  });

  it('reports copying without rich clipboard support and saving the file without a message', async () => {
    const user = renderPage();
    await ready();
    await user.click(within(detail()).getByRole('button', { name: 'HTML 파일 저장' }));
    expect(within(detail()).queryByRole('status')).not.toBeInTheDocument();
    await user.click(within(detail()).getByRole('button', { name: '서식 있는 서명 복사' }));
    expect(await within(detail()).findByRole('alert')).toHaveTextContent(RICH_COPY_UNSUPPORTED);
    expect(within(detail()).queryByRole('status')).not.toBeInTheDocument();

    await user.click(within(detail()).getByRole('button', { name: 'HTML 소스 보기' }));
    expect(within(detail()).getByRole('textbox', { name: '서명 HTML 소스' })).toHaveValue(
      '<img src="cid:logo">',
    );
  });

  it('offers no copy or file of the previous preview while the next one loads', async () => {
    const user = renderPage();
    await ready();
    const held = heldAnswer();
    const base = signatureWorkspace({});
    answer(async (call) => {
      if (call.path.endsWith('/preview')) await held.released;
      return base(call);
    });
    await user.click(
      within(screen.getByRole('region', { name: '서명 템플릿' })).getByRole('button', {
        name: /Tarnwick 한 줄/,
      }),
    );
    for (const name of ['HTML 소스 복사', 'HTML 파일 저장'])
      expect(within(detail()).getByRole('button', { name })).toBeDisabled();
    held.release();
    await waitFor(() =>
      expect(within(detail()).getByRole('button', { name: 'HTML 소스 복사' })).toBeEnabled(),
    );
  });

  it('sends the test mail with the preference, recipient and consent, then closes the form', async () => {
    const user = renderPage();
    await ready();
    await user.click(within(detail()).getByRole('button', { name: '미리보기 메일 보내기' }));
    await user.click(within(detail()).getByLabelText('본인 계정 이메일'));
    await user.paste('harin.kim@tarnwick.kr');
    await user.click(within(detail()).getByRole('button', { name: '확인 후 테스트 발송' }));
    // The page's own validation holds the form back until consent is ticked.
    expect(sent('POST', '/email/signatures/test-send')).toEqual([]);
    await user.click(within(detail()).getByLabelText('로컬 테스트 큐로 전송하는 데 동의합니다'));
    await user.click(within(detail()).getByRole('button', { name: '확인 후 테스트 발송' }));
    await within(detail()).findByText(/테스트 큐에 등록했습니다/);
    expect(sent('POST', '/email/signatures/test-send')).toEqual([
      {
        identity_id: 'mbx-t',
        selection: 'default',
        recipient: 'harin.kim@tarnwick.kr',
        confirmed: true,
      },
    ]);
    expect(within(detail()).queryByText('테스트 발송 확인')).not.toBeInTheDocument();
  });

  it('leaves a test-send form opened again alone when the closed one is answered late', async () => {
    const user = renderPage();
    await ready();
    const held = heldAnswer();
    const base = signatureWorkspace({});
    answer(async (call) => {
      if (call.path.endsWith('/test-send')) await held.released;
      return base(call);
    });
    const testSend = async (recipient: string) => {
      await user.click(within(detail()).getByRole('button', { name: '미리보기 메일 보내기' }));
      await user.click(within(detail()).getByLabelText('본인 계정 이메일'));
      await user.paste(recipient);
    };
    await testSend('harin.kim@tarnwick.kr');
    await user.click(within(detail()).getByLabelText('로컬 테스트 큐로 전송하는 데 동의합니다'));
    await user.click(within(detail()).getByRole('button', { name: '확인 후 테스트 발송' }));
    await waitFor(() => expect(sent('POST', '/email/signatures/test-send')).toHaveLength(1));
    await user.click(within(detail()).getByRole('button', { name: '닫기' }));
    await testSend('second@tarnwick.kr');

    held.release();
    await within(detail()).findByText(/테스트 큐에 등록했습니다/);
    expect(within(detail()).getByLabelText('본인 계정 이메일')).toHaveValue('second@tarnwick.kr');
  });

  it('says a save refused after another identity was chosen above the form, not in it', async () => {
    const refused = heldAnswer();
    const user = renderPage({
      hold: (call) =>
        call.method === 'PUT' && call.path === '/email/signatures/preferences'
          ? refused.released
          : undefined,
      extra: (call) =>
        call.method === 'PUT' && call.path === '/email/signatures/preferences'
          ? json(409, { detail: '저장할 수 없습니다.' })
          : undefined,
    });
    await ready();
    await user.click(within(detail()).getByRole('button', { name: '기본 서명으로 설정' }));
    await user.selectOptions(screen.getByLabelText('서명 발신 계정'), 'mbx-q');
    refused.release();
    expect(await screen.findByRole('alert')).toHaveTextContent('저장할 수 없습니다.');
    expect(within(detail()).queryByRole('alert')).not.toBeInTheDocument();
    expect(
      within(detail()).queryByText('서버에 기본 서명을 저장했습니다.'),
    ).not.toBeInTheDocument();
  });

  it('tells a user without identities to ask for a mailbox', async () => {
    renderPage({ context: { identities: [] } });
    expect(await screen.findByRole('alert')).toHaveTextContent(
      '권한 있는 발신 계정이 없습니다. 관리자에게 메일함 멤버십을 요청하세요.',
    );
    expect(previews()).toEqual([]);
  });
});

describe('the administration panel', PAGE_TEST, () => {
  const admin = testUser({ roles: ['CEO'], permissions: ['*'] });

  async function openPanel(options: WorkspaceOptions = {}, user = admin) {
    const events = renderPage(
      { ...options, context: { can_admin: true, ...options.context } },
      user,
    );
    await ready();
    await events.click(screen.getByText('조직 서명 관리 · 별도 관리 권한'));
    return events;
  }

  it('is absent for users who may not administer', async () => {
    renderPage();
    await ready();
    expect(screen.queryByText('조직 서명 관리 · 별도 관리 권한')).not.toBeInTheDocument();
  });

  it("sends no policy with invalid social-link JSON and shows the parser's text", async () => {
    const user = await openPanel();
    const social = screen.getByLabelText('승인된 소셜 링크 JSON');
    await user.clear(social);
    await user.click(social);
    await user.paste('[{"label":');
    await user.click(screen.getByRole('button', { name: '정책 저장' }));
    const alert = await (await adminResults()).findByRole('alert');
    expect(alert.textContent).toMatch(/JSON/);
    expect(server.callsTo('PUT', '/email/signatures/policies/tarnwick')).toEqual([]);

    await user.clear(social);
    await user.click(screen.getByRole('button', { name: '정책 저장' }));
    await (await adminResults()).findByText('서버에 반영했습니다.');
    expect(sent('PUT', '/email/signatures/policies/tarnwick')[0]).toMatchObject({
      required: true,
      forced_template_id: null,
      allowed_template_ids: [],
      social_links: [],
      required_fields: ['display_name', 'company_name', 'work_email'],
    });
  });

  it('creates from a layout key, edits the selected template and lists the live ones', async () => {
    const user = await openPanel();
    expect(
      Array.from((screen.getByLabelText('레이아웃') as HTMLSelectElement).options).map(
        (o) => o.value,
      ),
    ).toEqual(['tarnwick-classic', 'quenda-classic', 'tarnwick-banner']);
    await user.click(screen.getByLabelText('이름'));
    await user.paste('채용 서명');
    await user.selectOptions(screen.getByLabelText('레이아웃'), 'quenda-classic');
    await user.click(screen.getByRole('button', { name: '템플릿 생성' }));
    await (await adminResults()).findByText('서버에 반영했습니다.');
    expect(sent('POST', '/email/signatures/templates')).toEqual([
      {
        brand_id: 'quenda',
        layout_key: 'quenda-classic',
        name: '채용 서명',
        description: '',
        published: false,
      },
    ]);
    expect(screen.getByRole('heading', { name: '선택한 템플릿 편집 · v3' })).toBeVisible();
    expect(screen.getByLabelText('템플릿 이름')).toHaveValue('Tarnwick 기본');
    await user.click(screen.getByText('미게시·게시 템플릿 관리'));
    expect(screen.queryByText(/구판/)).not.toBeInTheDocument();
    expect(screen.getByText('Tarnwick 한 줄 · 게시 · v1')).toBeVisible();
  });

  it("starts another employee's profile empty, and saves nothing of the previous one onto it", async () => {
    const user = await openPanel();
    await waitFor(() => expect(screen.getByLabelText('직원')).toHaveValue('6'));
    await user.click(screen.getByRole('button', { name: '기존 값 불러오기' }));
    await waitFor(() =>
      expect(screen.getByRole('textbox', { name: '직책' })).toHaveValue('브랜드 디자이너'),
    );
    await user.selectOptions(screen.getByLabelText('직원'), '7');
    expect(screen.getByRole('textbox', { name: '직책' })).toHaveValue('');
    await user.click(screen.getByRole('button', { name: '직원 업무 프로필 저장' }));
    await waitFor(() => expect(sent('PATCH', '/email/signatures/profiles/7')).toHaveLength(1));
    expect(sent('PATCH', '/email/signatures/profiles/7')[0]).toMatchObject({
      job_title: '',
      phone: '',
    });
  });

  it("keeps what was typed for the employee chosen now when the previous one's load lands late", async () => {
    const loaded = heldAnswer();
    const user = await openPanel({
      hold: (call) => (call.path === '/email/signatures/profiles/6' ? loaded.released : undefined),
    });
    await waitFor(() => expect(screen.getByLabelText('직원')).toHaveValue('6'));
    await user.click(screen.getByRole('button', { name: '기존 값 불러오기' }));
    await user.selectOptions(screen.getByLabelText('직원'), '7');
    await user.type(screen.getByRole('textbox', { name: '직책' }), '새 직책');
    loaded.release();
    await waitFor(() =>
      expect(server.callsTo('GET', '/email/signatures/profiles/6')).toHaveLength(1),
    );
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(screen.getByLabelText('직원')).toHaveValue('7');
    expect(screen.getByRole('textbox', { name: '직책' })).toHaveValue('새 직책');
  });

  it('keeps the typed profile for its employee when a re-read lists the members in another order', async () => {
    let order = ['6', '7'];
    const user = await openPanel({
      extra: (call) =>
        call.path === '/team'
          ? json(200, {
              items: order.map((id) => ({
                id,
                name: id === '6' ? '정하늘' : '이준호',
                email: '',
                team: '',
                projects: [],
                roles: [],
                status: 'active',
              })),
            })
          : undefined,
    });
    await waitFor(() => expect(screen.getByLabelText('직원')).toHaveValue('6'));
    await user.type(screen.getByRole('textbox', { name: '직책' }), '정하늘의 직책');
    order = ['7', '6'];
    await queryClient.refetchQueries({ queryKey: ['/team'] });
    await waitFor(() =>
      expect(
        Array.from((screen.getByLabelText('직원') as HTMLSelectElement).options).map(
          (option) => option.value,
        ),
      ).toEqual(['7', '6']),
    );
    expect(screen.getByLabelText('직원')).toHaveValue('6');
    expect(screen.getByRole('textbox', { name: '직책' })).toHaveValue('정하늘의 직책');
  });

  it('loads and saves an employee profile, sending empty inputs as ""', async () => {
    const user = await openPanel();
    await waitFor(() => expect(screen.getByLabelText('직원')).toHaveValue('6'));
    await user.click(screen.getByRole('button', { name: '기존 값 불러오기' }));
    await waitFor(() =>
      expect(screen.getByRole('textbox', { name: '직책' })).toHaveValue('브랜드 디자이너'),
    );
    await user.clear(screen.getByRole('textbox', { name: '직책' }));
    await user.click(screen.getByRole('button', { name: '직원 업무 프로필 저장' }));
    await waitFor(() => expect(sent('PATCH', '/email/signatures/profiles/6')).toHaveLength(1));
    expect(sent('PATCH', '/email/signatures/profiles/6')[0]).toEqual({
      display_name_en: '',
      job_title: '',
      job_title_en: '',
      department: '',
      phone: '02-1',
      custom_tagline: '',
    });
  });

  describe.each([
    {
      form: 'policy',
      method: 'PUT',
      path: '/email/signatures/policies/tarnwick',
      reread: '/email/signatures/context',
      field: '회사명',
      later: '관리자 승인 고지문',
      save: '정책 저장',
    },
    {
      form: 'selected template',
      method: 'PATCH',
      path: '/email/signatures/templates/t-1',
      reread: '/email/signatures/templates',
      field: '템플릿 이름',
      later: '템플릿 설명',
      save: '새 버전 저장',
    },
  ])('the $form form while its save runs', ({ method, path, reread, field, later, save }) => {
    const panel = () =>
      within(screen.getByText('조직 서명 관리 · 별도 관리 권한').closest('details') as HTMLElement);
    /** Holds the form's first save, and the page's read that follows its second one. */
    const holding = () => {
      const write = heldAnswer();
      const reading = heldAnswer();
      const hold = (call: FakeRequest) => {
        const saves = sent(method, path).length;
        if (call.method === method && call.path === path && saves === 1) return write.released;
        if (call.method === 'GET' && call.path === reread && saves === 2) return reading.released;
        return undefined;
      };
      return { write, reading, hold };
    };

    it('keeps what was typed after pressing save, marked, until a save takes it', async () => {
      const { write, reading, hold } = holding();
      const user = await openPanel({ hold });
      await user.clear(screen.getByLabelText(field));
      await user.type(screen.getByLabelText(field), '  새 이름  ');
      await user.click(screen.getByRole('button', { name: save }));
      await user.type(screen.getByLabelText(later), '나중에 쓴 문구');
      write.release();

      // The server now stores the trimmed name; the form holds the typing beside it.
      expect(await panel().findByText('저장하지 않은 변경')).toBeVisible();
      expect(screen.getByLabelText(field)).toHaveValue('  새 이름  ');
      expect(screen.getByLabelText(later)).toHaveValue('나중에 쓴 문구');

      // Saved again: what was sent stays until the page has read what the server now stores.
      await user.click(screen.getByRole('button', { name: save }));
      await waitFor(() => expect(sent(method, path)).toHaveLength(2));
      await waitFor(() =>
        expect(panel().queryByText('저장하지 않은 변경')).not.toBeInTheDocument(),
      );
      expect(screen.getByLabelText(field)).toHaveValue('  새 이름  ');
      expect(screen.getByLabelText(later)).toHaveValue('나중에 쓴 문구');
      reading.release();
      await waitFor(() => expect(screen.getByLabelText(field)).toHaveValue('새 이름'));
      expect(screen.getByLabelText(later)).toHaveValue('나중에 쓴 문구');
      expect(sent(method, path).map((body) => body.name ?? body.company_name)).toEqual([
        '  새 이름  ',
        '  새 이름  ',
      ]);
    });

    it('shows what the server stores when nothing was typed after pressing save', async () => {
      const { write, hold } = holding();
      const user = await openPanel({ hold });
      await user.clear(screen.getByLabelText(field));
      await user.type(screen.getByLabelText(field), '  새 이름  ');
      await user.click(screen.getByRole('button', { name: save }));
      write.release();
      await waitFor(() => expect(screen.getByLabelText(field)).toHaveValue('새 이름'));
      expect(panel().queryByText('저장하지 않은 변경')).not.toBeInTheDocument();
    });

    it('keeps everything typed when the save is refused', async () => {
      const user = await openPanel({
        extra: (call) =>
          call.method === method && call.path === path
            ? json(422, { detail: '저장할 수 없습니다.' })
            : undefined,
      });
      await user.clear(screen.getByLabelText(field));
      await user.type(screen.getByLabelText(field), '거절될 이름');
      await user.type(screen.getByLabelText(later), '거절될 문구');
      await user.click(screen.getByRole('button', { name: save }));
      expect(await (await adminResults()).findByRole('alert')).toHaveTextContent(
        '저장할 수 없습니다.',
      );
      expect(screen.getByLabelText(field)).toHaveValue('거절될 이름');
      expect(screen.getByLabelText(later)).toHaveValue('거절될 문구');
    });
  });

  describe('forms that outlive a failed read', () => {
    /** The server's reads of the context and of previews fail while `down` says so. */
    const outage = () => {
      const down = { context: false, preview: false };
      const extra = (call: FakeRequest) => {
        const failing =
          (down.context && call.path === '/email/signatures/context') ||
          (down.preview && call.path === '/email/signatures/preview');
        return failing ? json(503, { detail: '잠시 후 다시 시도해 주세요.' }) : undefined;
      };
      return { down, extra };
    };

    it('keeps the editor and the admin panel, with what was typed, when the context re-read fails', async () => {
      const { down, extra } = outage();
      const user = await openPanel({ extra });
      await user.clear(screen.getByLabelText('회사명'));
      await user.type(screen.getByLabelText('회사명'), '입력 중인 회사명');
      const phone = within(detail()).getByRole('textbox', { name: '업무 전화' });
      await user.clear(phone);
      await user.type(phone, '02-1234');

      down.context = true;
      await queryClient.refetchQueries({ queryKey: ['/email/signatures/context'] });
      const failure = await screen.findByText('잠시 후 다시 시도해 주세요.');
      expect(screen.getByLabelText('회사명')).toHaveValue('입력 중인 회사명');
      expect(within(detail()).getByRole('textbox', { name: '업무 전화' })).toHaveValue('02-1234');

      down.context = false;
      await user.click(
        within(failure.closest('.error') as HTMLElement).getByRole('button', {
          name: '다시 시도',
        }),
      );
      await waitFor(() =>
        expect(screen.queryByText('잠시 후 다시 시도해 주세요.')).not.toBeInTheDocument(),
      );
      expect(screen.getByLabelText('회사명')).toHaveValue('입력 중인 회사명');
    });

    it('keeps the template edit form through a failed preview, which can be read again', async () => {
      const { down, extra } = outage();
      const user = await openPanel({ extra });
      await user.clear(screen.getByLabelText('템플릿 이름'));
      await user.type(screen.getByLabelText('템플릿 이름'), '고치는 중');

      down.preview = true;
      await user.selectOptions(within(detail()).getByLabelText('표시 언어'), 'en');
      const failure = await within(detail()).findByRole('alert');
      expect(failure).toHaveTextContent('잠시 후 다시 시도해 주세요.');
      expect(screen.getByLabelText('템플릿 이름')).toHaveValue('고치는 중');

      down.preview = false;
      const asked = previews().length;
      await user.click(within(failure).getByRole('button', { name: '다시 시도' }));
      await waitFor(() => expect(previews()).toHaveLength(asked + 1));
      await waitFor(() => expect(within(detail()).queryByRole('alert')).not.toBeInTheDocument());
      expect(lastPreview()).toMatchObject({ locale: 'en' });
      expect(screen.getByLabelText('템플릿 이름')).toHaveValue('고치는 중');
    });
  });

  it.each([
    ['a template', '템플릿 생성', '/email/signatures/templates', '/email/signatures/templates'],
    ['a personal copy', '서명 복제', '/email/signatures/variants', '/email/signatures/context'],
  ])(
    'reads again what %s may have created before saying its answer was lost',
    async (_, press, path, reread) => {
      const user = await openPanel({
        extra: (call) => {
          if (call.method === 'POST' && call.path === path) throw new TypeError('Failed to fetch');
          return undefined;
        },
      });
      if (press === '템플릿 생성') {
        await user.click(screen.getByLabelText('이름'));
        await user.paste('채용 서명');
      }
      const before = server.callsTo('GET', reread).length;
      await user.click(screen.getByRole('button', { name: press }));
      const lost = await screen.findAllByText(/처리되었는지 알 수 없습니다/, {}, { timeout: 8000 });
      expect(lost.length).toBeGreaterThan(0);
      expect(server.callsTo('GET', reread).length).toBeGreaterThan(before);
    },
  );

  it("keeps a refused action's result when another action succeeds later", async () => {
    const user = await openPanel({
      extra: (call) =>
        call.method === 'PUT' && call.path === '/email/signatures/policies/tarnwick'
          ? json(422, { detail: '정책을 저장할 수 없습니다.' })
          : undefined,
    });
    const policy = screen
      .getByRole('button', { name: '정책 저장' })
      .closest('.admin-block') as HTMLElement;
    await user.click(within(policy).getByRole('button', { name: '정책 저장' }));
    const results = await adminResults();
    expect(await results.findByText(/정책을 저장할 수 없습니다\./)).toBeVisible();

    await user.click(screen.getByText('미게시·게시 템플릿 관리'));
    const row = screen.getByText('Tarnwick 한 줄 · 게시 · v1').closest('li') as HTMLElement;
    await user.click(within(row).getByRole('button', { name: '게시 중지' }));
    expect(await results.findByText('서버에 반영했습니다.')).toBeVisible();
    expect(results.getByText(/정책을 저장할 수 없습니다\./)).toBeVisible();
    // Each line names its action.
    expect(results.getByRole('alert')).toHaveTextContent('조직 정책 저장 · tarnwick');
  });

  it('has no profile section and reads no member list without "hr:write"', async () => {
    await openPanel({}, testUser({ roles: ['EMPLOYEE'], permissions: ['mail'] }));
    expect(screen.queryByText('직원 업무용 프로필 등록 · CEO/HR 전용')).not.toBeInTheDocument();
    expect(server.callsTo('GET', '/team')).toEqual([]);
  });
});
