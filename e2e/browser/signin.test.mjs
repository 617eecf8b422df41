import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CEO, browserSuite, screenshot, signIn, totp } from './harness.mjs';

const suite = browserSuite();

const loginCalls = async () =>
  (await suite.server.calls()).filter((call) => call === 'POST /auth/login');

describe('sign-in', () => {
  it('signs in with a real authenticator code and keeps nothing in the browser', async () => {
    const panel = suite.page.getByRole('region', { name: '앱 업데이트' });
    await panel.getByText('업데이트 확인·설치는 데스크톱 앱에서 사용할 수 있습니다.').waitFor();
    assert.equal(await panel.getByRole('button').count(), 0);
    await screenshot(suite.page, 'sign-in.png');

    await signIn(suite.page, CEO, { code: totp(CEO.secret) });
    await suite.page.getByText('한서진', { exact: true }).waitFor();

    const stored = await suite.page.evaluate(async () => ({
      local: localStorage.length,
      session: sessionStorage.length,
      cookie: document.cookie,
      databases: (await indexedDB.databases()).length,
    }));
    assert.deepEqual(stored, { local: 0, session: 0, cookie: '', databases: 0 });
    assert.deepEqual(await suite.context.cookies(), []);
  });

  it('shows the server text for a wrong password', async () => {
    await suite.page.getByLabel('회사 이메일').fill(CEO.email);
    await suite.page.getByLabel('비밀번호', { exact: true }).fill('wrong-password-1');
    await suite.page.getByLabel('인증 앱 코드 (등록된 경우)').fill(totp(CEO.secret));
    await suite.page.getByRole('button', { name: '업무 공간 열기' }).click();
    await suite.page
      .getByRole('alert')
      .getByText('이메일, 비밀번호 또는 인증 코드가 올바르지 않습니다.')
      .waitFor();
    assert.equal((await loginCalls()).length, 1);
  });

  it('shows the field messages for an empty e-mail and password and sends nothing', async () => {
    await suite.page.getByRole('button', { name: '업무 공간 열기' }).click();
    await suite.page.getByText('이메일을 입력하세요').waitFor();
    await suite.page.getByText('비밀번호를 입력하세요').waitFor();

    await suite.page.getByLabel('회사 이메일').fill(CEO.email);
    await suite.page.getByRole('button', { name: '업무 공간 열기' }).click();
    await suite.page.getByText('이메일을 입력하세요').waitFor({ state: 'detached' });
    await suite.page.getByText('비밀번호를 입력하세요').waitFor();
    assert.deepEqual(await loginCalls(), []);
  });

  it('forgets the session on reload in a browser, but renews an expired access token', async () => {
    await suite.server.api('POST', '/__test__/config', { access_ttl_seconds: 1 });
    await signIn(suite.page, CEO);
    await suite.page.waitForTimeout(1_200);
    // Coming back online re-reads the screen's data with the now expired access token.
    await suite.context.setOffline(true);
    await suite.context.setOffline(false);
    // The repeats follow the logged refresh by a moment: wait for them rather than racing them.
    const repeated = async () => {
      const calls = await suite.server.calls();
      const refresh = calls.indexOf('POST /auth/refresh');
      return refresh >= 0 && calls.slice(refresh + 1).includes('GET /settings');
    };
    await waitFor(repeated);
    assert.ok(await repeated(), (await suite.server.calls()).join('\n'));
    assert.ok(await suite.page.getByRole('navigation', { name: '주 메뉴' }).isVisible());

    await suite.page.reload();
    await suite.page.getByRole('button', { name: '업무 공간 열기' }).waitFor();
    assert.equal(await suite.page.getByRole('navigation', { name: '주 메뉴' }).count(), 0);
  });

  it('shows no earlier read after signing out and in again', async () => {
    await suite.server.api('POST', '/__test__/config', { mode: 'production' });
    await signIn(suite.page, CEO);
    await waitFor(async () => (await suite.server.calls()).includes('GET /settings'));
    await suite.page.getByRole('navigation', { name: '주 메뉴' }).waitFor();
    // The badge shows until the settings' answer is drawn, a moment after the server logs the read.
    await waitFor(async () => (await suite.page.getByText('DEMO · 개발 환경').count()) === 0);

    await suite.page.getByRole('button', { name: '로그아웃' }).click();
    await suite.page.getByRole('button', { name: '업무 공간 열기' }).waitFor();
    // A cached "production" answer would hide the badge while the slow read runs.
    await suite.server.api('POST', '/__test__/config', { mode: 'development' });
    await suite.server.api('POST', '/__test__/faults', { path: '/settings', delay_ms: 3_000 });
    await signIn(suite.page, CEO, { code: totp(CEO.secret, Date.now() + 30_000) });
    await suite.page.getByText('DEMO · 개발 환경').waitFor({ timeout: 1_500 });
  });
});

describe('activation', () => {
  it('takes an invited member through sign-up, authenticator enrolment and sign-in', async () => {
    const email = 'sora.kang@tarnwick.kr';
    const password = '새-비밀번호-2026-봄';
    const { token } = await suite.server.api('POST', '/__test__/invitations', { email });

    await suite.page.getByRole('button', { name: '초대 토큰으로 가입' }).click();
    const dialog = suite.page.getByRole('dialog', { name: '초대받은 직원 가입' });
    await dialog.getByLabel('일회성 초대 토큰').fill(token);
    await dialog.getByLabel('표시 이름').fill('강소라');
    await dialog.getByLabel('새 비밀번호 (12자 이상)').fill(password);
    await dialog.getByRole('button', { name: '계정 만들기' }).click();
    await dialog.getByText('가입되었습니다.', { exact: false }).waitFor();
    await dialog.getByRole('button', { name: '닫기' }).click();

    await suite.page.getByLabel('회사 이메일').fill(email);
    await suite.page.getByLabel('비밀번호', { exact: true }).fill(password);
    await suite.page.getByText('처음 가입한 직원 · 인증 앱 등록').click();
    await suite.page.getByRole('button', { name: '인증 앱 등록 시작' }).click();
    const secret = (await suite.page.locator('.mfa-panel .secret-code').textContent()).trim();
    assert.equal(await suite.page.locator('.mfa-panel .qr-tile svg').getAttribute('width'), '150');
    await suite.page.getByLabel('등록 확인 코드').fill(totp(secret));
    await suite.page.getByRole('button', { name: '인증 앱 등록 완료' }).click();
    await suite.page
      .getByText('등록됐습니다. 인증 앱의 다음 코드로 바뀐 뒤 로그인하세요.')
      .waitFor();

    // The confirming code is spent; the next step's code signs in (the server allows one step of drift).
    await signIn(
      suite.page,
      { email, secret },
      { password, code: totp(secret, Date.now() + 30_000) },
    );
    await suite.page.getByText('강소라', { exact: true }).waitFor();
  });

  it('shows the refusal when enrolment starts with empty fields', async () => {
    await suite.page.getByText('처음 가입한 직원 · 인증 앱 등록').click();
    await suite.page.getByRole('button', { name: '인증 앱 등록 시작' }).click();
    await suite.page
      .locator('.mfa-panel .error')
      .getByText('이메일 또는 비밀번호가 올바르지 않습니다.')
      .waitFor();
  });
});

async function waitFor(condition, timeout = 10_000) {
  const end = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
