import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { json } from '../testing/fakeServer';
import { withModuleServer } from '../testing/moduleServer';
import { OwnerSetupPage } from './OwnerSetupPage';

const { server, answer } = withModuleServer();
const PASSWORD = '첫-관리자-비밀번호';

afterEach(() => {
  window.history.replaceState(null, '', '/');
});

async function fillPasswords(user: ReturnType<typeof userEvent.setup>, confirm = PASSWORD) {
  await user.type(screen.getByLabelText('새 비밀번호'), PASSWORD);
  await user.type(screen.getByLabelText('비밀번호 확인'), confirm);
  await user.click(screen.getByRole('button', { name: '다음 · 인증 앱 등록' }));
}

describe('OwnerSetupPage', () => {
  it('keeps its button disabled without a token', () => {
    render(<OwnerSetupPage token="" />);
    expect(screen.getByRole('button', { name: '다음 · 인증 앱 등록' })).toBeDisabled();
  });

  it('never sends mismatched passwords', async () => {
    const user = userEvent.setup();
    render(<OwnerSetupPage token="t1" />);
    await fillPasswords(user, `${PASSWORD}!`);
    expect(await screen.findByRole('alert')).toHaveTextContent('비밀번호가 일치하지 않습니다.');
    expect(server.calls).toHaveLength(0);
  });

  it('goes through both steps and takes the token out of the address', async () => {
    window.history.replaceState({ idx: 0 }, '', '/app/index.html#/setup?token=t1');
    let finish: () => void = () => undefined;
    answer((call) => {
      if (call.path === '/auth/setup/start')
        return json(200, { email: 'owner@tarnwick.kr', uri: 'otpauth://totp/o', secret: 'S3CRET' });
      if (JSON.parse(call.body).code !== '654321')
        return json(400, { detail: '인증 코드가 올바르지 않습니다.' });
      return new Promise((resolve) => {
        finish = () => resolve(json(200, { email: 'owner@tarnwick.kr' }));
      });
    });
    const user = userEvent.setup();
    render(<OwnerSetupPage token="t1" />);
    await fillPasswords(user);

    expect(await screen.findByText('S3CRET')).toBeInTheDocument();
    const qr = await screen.findByTitle('인증 앱 등록 QR 코드');
    expect(qr.closest('svg')).toHaveAttribute('width', '196');
    expect(JSON.parse(server.calls[0]?.body ?? '')).toEqual({ token: 't1', password: PASSWORD });

    const code = screen.getByLabelText('인증 앱의 6자리 코드');
    await user.type(code, '111111');
    await user.click(screen.getByRole('button', { name: '인증하고 관리자 계정 만들기' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('인증 코드가 올바르지 않습니다.');
    expect(window.location.hash).toBe('#/setup?token=t1');

    await user.clear(code);
    await user.type(code, '654321');
    await user.click(screen.getByRole('button', { name: '인증하고 관리자 계정 만들기' }));
    expect(await screen.findByRole('button', { name: '처리 중…' })).toBeDisabled();
    finish();

    expect(await screen.findByRole('heading', { name: '관리자 설정 완료' })).toBeInTheDocument();
    expect(screen.getByText('owner@tarnwick.kr').tagName).toBe('STRONG');
    expect(window.location.pathname + window.location.hash).toBe('/app/index.html#/setup');
    expect(window.history.state).toEqual({ idx: 0 });
  });
});
