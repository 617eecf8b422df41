import { QueryClientProvider } from '@tanstack/react-query';
import { configure, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { MemoryRouter } from 'react-router';
import { describe, expect, it } from 'vitest';
import { queryClient, sessionStore } from '../api/client';
import { json, type FakeRequest } from '../testing/fakeServer';
import { withModuleServer } from '../testing/moduleServer';
import { brandPolicy, signatureContext, signatureTemplate } from '../testing/signatures';
import { testUser } from '../testing/users';
import { SignaturePicker } from './SignaturePicker';

const { server, answer } = withModuleServer();

// Each read and re-render of the page can take a while when the machine is busy.
configure({ asyncUtilTimeout: 4000 });

function workspace(options: { failContext?: boolean; failTemplates?: boolean } = {}) {
  answer((call: FakeRequest) => {
    if (call.path === '/email/signatures/context')
      return options.failContext
        ? json(503, { detail: '서명 정보를 불러오지 못했습니다.' })
        : json(
            200,
            signatureContext({
              policies: [brandPolicy({ required: true }), brandPolicy({ brand_id: 'quenda' })],
              variants: [{ id: 'v1', identity_id: 'mbx-q', name: '고객 응대' }],
            }),
          );
    if (call.path === '/email/signatures/templates')
      return options.failTemplates
        ? json(500, { detail: '목록 오류' })
        : json(200, {
            items: [
              signatureTemplate('t-1', { name: 'Tarnwick 기본' }),
              signatureTemplate('q-1', { brand_id: 'quenda', name: 'Quenda 기본' }),
            ],
          });
    if (call.path === '/email/signatures/preview') {
      const body = JSON.parse(call.body) as { selection: string };
      return json(200, {
        preview_html: `<p>${body.selection}</p>`,
        html: '',
        plain: '',
      });
    }
    return json(404, {});
  });
}

function Compose({ stored = 'default' }: { stored?: string }) {
  const [identity, setIdentity] = useState('mbx-t');
  const [selection, setSelection] = useState(stored);
  return (
    <SignaturePicker
      identityId={identity}
      onIdentityChange={setIdentity}
      selection={selection}
      onSelectionChange={setSelection}
    />
  );
}

function renderPicker(stored?: string) {
  sessionStore.set(testUser({ permissions: ['mail'] }), 'tok');
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter>
        <Compose stored={stored} />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return userEvent.setup();
}

const optionTexts = (label: string) =>
  Array.from((screen.getByLabelText(label) as HTMLSelectElement).options)
    .filter((option) => !option.hidden)
    .map((option) => option.textContent);

describe('SignaturePicker', { timeout: 20_000 }, () => {
  it("offers the identity's choices, resets the selection on a new sender and previews each", async () => {
    workspace();
    const user = renderPicker();
    await waitFor(() =>
      expect(optionTexts('이메일 서명')).toEqual(['기본 서명 · 조직 필수', 'Tarnwick 기본']),
    );
    expect(optionTexts('보내는 사람 (From)')).toEqual([
      'harin.kim@tarnwick.kr · tarnwick',
      'harin.kim@quenda.kr · quenda',
    ]);

    await user.selectOptions(screen.getByLabelText('이메일 서명'), 't-1');
    await user.selectOptions(screen.getByLabelText('보내는 사람 (From)'), 'mbx-q');
    expect(screen.getByLabelText('이메일 서명')).toHaveValue('default');
    expect(optionTexts('이메일 서명')).toEqual([
      '기본 서명',
      'Quenda 기본',
      '고객 응대 · 개인 복제',
      '없음',
    ]);
    await waitFor(() =>
      expect(server.callsTo('POST', '/email/signatures/preview').map((c) => c.body)).toContain(
        JSON.stringify({ identity_id: 'mbx-q', selection: 'default' }),
      ),
    );
    expect(server.callsTo('POST', '/email/signatures/preview').map((c) => c.body)).toContain(
      JSON.stringify({ identity_id: 'mbx-t', selection: 't-1' }),
    );

    await user.click(screen.getByText('서명 미리보기'));
    expect(await screen.findByTitle('작성 메일의 서명')).toHaveAttribute('sandbox', '');
    expect(screen.getByRole('link', { name: '서명 관리' })).toHaveAttribute(
      'href',
      '/settings/email/signatures',
    );
    expect(
      screen.getByText(
        '서명은 잠긴 영역입니다. 서버가 권한과 조직 정책을 확인한 뒤 본문 아래에 한 번 적용합니다.',
      ),
    ).toBeVisible();
  });

  it('shows a context failure, and passes over a failed template list in silence', async () => {
    workspace({ failContext: true, failTemplates: true });
    renderPicker();
    expect(await screen.findByRole('alert', {}, { timeout: 6000 })).toHaveTextContent(
      '서명 정보를 불러오지 못했습니다.',
    );
    expect(optionTexts('이메일 서명')).toEqual(['기본 서명', '없음']);
    expect(screen.getAllByRole('alert')).toHaveLength(1);
  });

  it('names a stored choice that is no longer offered instead of showing "기본 서명"', async () => {
    workspace();
    renderPicker('variant:gone');
    const select = screen.getByLabelText('이메일 서명') as HTMLSelectElement;
    await waitFor(() =>
      expect(select.selectedOptions[0]?.textContent).toBe('저장된 서명 · 더 이상 제공되지 않음'),
    );
    expect(select).toHaveValue('variant:gone');
    await waitFor(() =>
      expect(server.calls.some((call) => call.body.includes('"selection":"variant:gone"'))).toBe(
        true,
      ),
    );
  });
});
