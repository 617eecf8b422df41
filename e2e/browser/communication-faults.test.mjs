// Mail and signature screens when their reads fail: the states a person sees, in both themes at
// 880 px. Reads are failed in the browser, so the real client and server meet everywhere else.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CEO, browserSuite, screenshot, signIn } from './harness.mjs';

const suite = browserSuite();
const DOWN = { status: 503, contentType: 'application/json', body: '{"detail":"점검 중입니다."}' };

async function setTheme(page, theme) {
  const current = await page.evaluate(() => document.documentElement.dataset.theme);
  if (current !== theme) await page.getByRole('button', { name: '색상 테마 변경' }).click();
  await page.waitForTimeout(400);
}

/** `show` brings the state into view again after the theme button took the focus. */
async function bothThemes(page, name, show = async () => {}) {
  for (const theme of ['dark', 'light']) {
    await setTheme(page, theme);
    await show();
    await screenshot(page, `${name}-${theme}.png`);
  }
}

describe('communication screens beside failed reads', () => {
  it('mail claims no sending mode it never read', async () => {
    const { page } = suite;
    await page.setViewportSize({ width: 880, height: 940 });
    await signIn(page, CEO);
    await page.route('**/api/v1/mailboxes', (route) => route.fulfill(DOWN));
    await page.goto(`${suite.server.url}/#/mail`);
    await page.getByText('발송 방식을 아직 확인하지 못했습니다.').waitFor();
    assert.equal(await page.getByText('SANDBOX', { exact: true }).count(), 0);
    await bothThemes(page, 'mail-mode-unknown-880');
  });

  it('keeps the signature editor and admin forms, each action with its own result, through a failed context read', async () => {
    const { page } = suite;
    await page.setViewportSize({ width: 880, height: 940 });
    await signIn(page, CEO);
    await page.goto(`${suite.server.url}/#/settings/email/signatures`);
    const detail = page.getByRole('region', { name: '개인 서명 설정' });
    await detail.getByText('서버 저장됨').waitFor();
    await page.getByText('조직 서명 관리 · 별도 관리 권한').click();

    const policy = page.locator('form.signature-policy');
    await policy.getByLabel('회사명', { exact: true }).fill('입력 중인 회사명');
    await page.route('**/api/v1/email/signatures/policies/*', (route) =>
      route.fulfill({ ...DOWN, status: 422, body: '{"detail":"정책을 저장할 수 없습니다."}' }),
    );
    await policy.getByRole('button', { name: '정책 저장' }).click();
    await page
      .locator('.signature-admin-results')
      .getByText(/정책을 저장할 수 없습니다/)
      .waitFor();

    // Every later re-read of the context fails; a successful action asks for one.
    await page.route('**/api/v1/email/signatures/context', (route) => route.fulfill(DOWN));
    await page.getByText('미게시·게시 템플릿 관리').click();
    const row = page.locator('.admin-templates li').first();
    const results = page.locator('.signature-admin-results');
    await row.getByRole('button', { name: /게시/ }).first().click();
    await results.getByText('서버에 반영했습니다.').waitFor();
    await page.locator('.signature-page > .error').getByText('점검 중입니다.').waitFor();

    assert.equal(
      await policy.getByLabel('회사명', { exact: true }).inputValue(),
      '입력 중인 회사명',
    );
    await page
      .locator('.signature-admin-results')
      .getByText(/정책을 저장할 수 없습니다/)
      .waitFor();
    await page.evaluate(() => window.scrollTo(0, 0));
    await bothThemes(page, 'signature-context-failed-880');
    // The panel's result lines in sight: the policy's refusal beside the row's success.
    const refusalInSight = () =>
      page
        .locator('.signature-admin-results')
        .evaluate((results) => results.scrollIntoView({ block: 'center' }));
    await bothThemes(page, 'signature-admin-results-880', refusalInSight);
  });
});
