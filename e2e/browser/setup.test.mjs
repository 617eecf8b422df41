import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CEO, browserSuite, screenshot, signIn, totp } from './harness.mjs';

const suite = browserSuite({ opened: false });

const setupCalls = async () =>
  (await suite.server.calls()).filter((call) => call.startsWith('POST /auth/setup/'));

describe('owner setup', () => {
  it('activates the owner from the one-time link and takes the token out of the address', async () => {
    const { token } = await suite.server.api('POST', '/__test__/owner-setup');
    const page = await suite.open(`#/setup?token=${token}`);
    await page.getByRole('heading', { name: '첫 관리자 설정' }).waitFor();
    await screenshot(page, 'setup.png');

    const password = '첫-관리자-비밀번호-2026';
    await page.getByLabel('새 비밀번호').fill(password);
    await page.getByLabel('비밀번호 확인').fill(`${password}!`);
    await page.getByRole('button', { name: '다음 · 인증 앱 등록' }).click();
    await page.getByRole('alert').getByText('비밀번호가 일치하지 않습니다.').waitFor();
    assert.deepEqual(await setupCalls(), []);

    await page.getByLabel('비밀번호 확인').fill(password);
    await page.getByRole('button', { name: '다음 · 인증 앱 등록' }).click();
    await page.getByText(CEO.email, { exact: true }).waitFor();
    const secret = (await page.locator('.secret-code').textContent()).trim();
    assert.equal(await page.locator('.qr-tile svg').getAttribute('width'), '196');
    await page.getByLabel('인증 앱의 6자리 코드').fill(totp(secret));
    await page.getByRole('button', { name: '인증하고 관리자 계정 만들기' }).click();
    await page.getByRole('heading', { name: '관리자 설정 완료' }).waitFor();
    await page.getByText('계정이 준비됐습니다.', { exact: false }).waitFor();

    assert.ok(page.url().endsWith('/#/setup'), page.url());
    assert.ok(!(await page.evaluate(() => location.href)).includes(token));
    assert.deepEqual(await setupCalls(), ['POST /auth/setup/start', 'POST /auth/setup/finish']);

    // Opened normally, the client signs the new owner in with the next code.
    await page.goto(`${suite.server.url}/`);
    await page.reload();
    await signIn(page, { ...CEO, secret }, { password, code: totp(secret, Date.now() + 30_000) });
  });

  it('keeps the button disabled without a token', async () => {
    const page = await suite.open('#/setup');
    await page.getByRole('heading', { name: '첫 관리자 설정' }).waitFor();
    assert.ok(await page.getByRole('button', { name: '다음 · 인증 앱 등록' }).isDisabled());
  });
});
