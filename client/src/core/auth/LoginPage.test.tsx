import { QueryClientProvider } from '@tanstack/react-query';
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { queryClient, sessionStore } from '../api/client';
import { json } from '../testing/fakeServer';
import { withModuleServer } from '../testing/moduleServer';
import { testUser } from '../testing/users';
import { LoginPage } from './LoginPage';

const { server, answer } = withModuleServer();

function renderPage() {
  const user = userEvent.setup();
  render(
    <QueryClientProvider client={queryClient}>
      <LoginPage />
    </QueryClientProvider>,
  );
  return user;
}

const openButton = () => screen.getByRole('button', { name: '업무 공간 열기' });

describe('LoginPage', () => {
  it.each([
    ['everything empty', '', '', ['이메일을 입력하세요', '비밀번호를 입력하세요']],
    ['a malformed address', 'harin@tarnwick', 'pw', ['이메일을 입력하세요']],
    ['an empty password', 'harin.kim@tarnwick.kr', '', ['비밀번호를 입력하세요']],
  ])('shows field messages for %s and sends nothing', async (_, email, password, messages) => {
    const user = renderPage();
    if (email) await user.type(screen.getByLabelText('회사 이메일'), email);
    if (password) await user.type(screen.getByLabelText('비밀번호'), password);
    await user.click(openButton());
    const alerts = await screen.findAllByRole('alert');
    expect(alerts.map((alert) => alert.textContent)).toEqual(messages);
    expect(server.calls).toHaveLength(0);
    // Each message is read out with the field it belongs to.
    for (const [label, message] of [
      ['회사 이메일', '이메일을 입력하세요'],
      ['비밀번호', '비밀번호를 입력하세요'],
    ] as const) {
      const input = screen.getByLabelText(label);
      if (messages.includes(message)) expect(input).toHaveAccessibleDescription(message);
      else expect(input).not.toHaveAttribute('aria-describedby');
    }
  });

  it('has one level-1 heading outside the introduction, which narrow windows leave out', () => {
    renderPage();
    const heading = screen.getByRole('heading', { level: 1 });
    expect(heading).toHaveTextContent('오늘의 Tarnwick를한곳에서.');
    expect(heading.closest('.login-intro')).toBeNull();
  });

  it('sends an empty code as "" and signs in once the answer arrives', async () => {
    const harin = testUser();
    let release: () => void = () => undefined;
    answer(
      () =>
        new Promise((resolve) => {
          release = () =>
            resolve(json(200, { access_token: 'a', refresh_token: 'r', user: harin }));
        }),
    );
    const user = renderPage();
    await user.type(screen.getByLabelText('회사 이메일'), harin.email);
    await user.type(screen.getByLabelText('비밀번호'), 'pw');
    await user.click(openButton());

    expect(await screen.findByRole('button', { name: '로그인 중…' })).toBeDisabled();
    expect(JSON.parse(server.calls[0]?.body ?? '')).toEqual({
      email: harin.email,
      password: 'pw',
      otp: '',
    });
    release();
    await screen.findByRole('button', { name: '업무 공간 열기' });
    expect(sessionStore.getState()).toEqual({ user: harin, access: 'a' });
  });

  it('shows the refusal, and shares its slot with the invitation dialog until a sign-in starts', async () => {
    answer((call) =>
      call.path === '/auth/login'
        ? json(401, { detail: '이메일, 비밀번호 또는 인증 코드가 올바르지 않습니다.' })
        : json(400, { detail: '유효하지 않거나 이미 사용한 초대 토큰입니다.' }),
    );
    const user = renderPage();
    await user.click(screen.getByRole('button', { name: '초대 토큰으로 가입' }));
    const dialog = screen.getByRole('dialog', { name: '초대받은 직원 가입' });
    await user.type(within(dialog).getByLabelText('일회성 초대 토큰'), 'old-token');
    await user.type(within(dialog).getByLabelText('표시 이름'), '강소라');
    await user.type(
      within(dialog).getByLabelText('새 비밀번호 (12자 이상)'),
      '열두자-이상-비밀번호',
    );
    await user.click(within(dialog).getByRole('button', { name: '계정 만들기' }));

    expect(await within(dialog).findByRole('alert')).toHaveTextContent('유효하지 않거나');
    expect(JSON.parse(server.calls[0]?.body ?? '')).toEqual({
      token: 'old-token',
      name: '강소라',
      password: '열두자-이상-비밀번호',
    });
    await user.keyboard('{Escape}');
    expect(screen.getByRole('alert')).toHaveTextContent(
      '유효하지 않거나 이미 사용한 초대 토큰입니다.',
    );

    await user.type(screen.getByLabelText('회사 이메일'), 'harin.kim@tarnwick.kr');
    await user.type(screen.getByLabelText('비밀번호'), 'wrong');
    await user.click(openButton());
    expect(await screen.findByRole('alert')).toHaveTextContent(
      '이메일, 비밀번호 또는 인증 코드가 올바르지 않습니다.',
    );
    expect(sessionStore.getState().user).toBeNull();
  });

  it('keeps the joined text for the life of the screen', async () => {
    answer(() => json(200, { ok: true }));
    const user = renderPage();
    await user.click(screen.getByRole('button', { name: '초대 토큰으로 가입' }));
    const dialog = screen.getByRole('dialog');
    await user.type(within(dialog).getByLabelText('일회성 초대 토큰'), 't');
    await user.type(within(dialog).getByLabelText('표시 이름'), '강소라');
    await user.type(
      within(dialog).getByLabelText('새 비밀번호 (12자 이상)'),
      '열두자-이상-비밀번호',
    );
    await user.click(within(dialog).getByRole('button', { name: '계정 만들기' }));
    await within(dialog).findByText(/^가입되었습니다\./);

    await user.keyboard('{Escape}');
    await user.click(screen.getByRole('button', { name: '초대 토큰으로 가입' }));
    expect(within(screen.getByRole('dialog')).getByRole('status')).toHaveTextContent(
      '가입되었습니다. 로그인 화면에서 회사 이메일·비밀번호를 입력하고 ‘인증 앱 등록’을 완료하세요.',
    );
  });

  it('enrols an authenticator with the typed e-mail and password, keeping the view on failure', async () => {
    answer((call) => {
      if (call.path === '/auth/mfa/start')
        return json(200, { token: 'h1', uri: 'otpauth://totp/x?secret=ABC', secret: 'ABCDEF' });
      return JSON.parse(call.body).code === '123456'
        ? json(200, { ok: true })
        : json(400, { detail: '인증 코드가 올바르지 않습니다.' });
    });
    const user = renderPage();
    await user.type(screen.getByLabelText('회사 이메일'), 'not-an-address');
    await user.click(screen.getByText('처음 가입한 직원 · 인증 앱 등록'));
    await user.click(screen.getByRole('button', { name: '인증 앱 등록 시작' }));

    const secret = await screen.findByText('ABCDEF');
    expect(JSON.parse(server.calls[0]?.body ?? '')).toEqual({
      email: 'not-an-address',
      password: '',
    });
    const qr = await screen.findByTitle('인증 앱 등록 QR 코드');
    expect(qr.closest('svg')).toHaveAttribute('width', '150');
    await user.click(secret);
    expect(window.getSelection()?.toString()).toBe('ABCDEF');

    const code = screen.getByLabelText('등록 확인 코드');
    expect(code).toHaveAttribute('pattern', '[0-9]{6}');
    await user.type(code, '000000');
    await user.click(screen.getByRole('button', { name: '인증 앱 등록 완료' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('인증 코드가 올바르지 않습니다.');
    expect(screen.getByText('ABCDEF')).toBeInTheDocument();

    await user.clear(code);
    await user.type(code, '123456');
    await user.click(screen.getByRole('button', { name: '인증 앱 등록 완료' }));
    expect(
      await screen.findByText('등록됐습니다. 인증 앱의 다음 코드로 바뀐 뒤 로그인하세요.'),
    ).toHaveAttribute('role', 'status');
    expect(JSON.parse(server.calls[2]?.body ?? '')).toEqual({ token: 'h1', code: '123456' });
  });
});
