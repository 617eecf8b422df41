import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';
import {
  CEO,
  EMPLOYEE,
  launchBrowser,
  openPage,
  screenshot,
  signIn,
  startDevserver,
} from './harness.mjs';

let server;
let browser;
let context;
let page;

before(async () => {
  [server, browser] = await Promise.all([startDevserver(), launchBrowser()]);
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(async () => {
  await server.reset();
  ({ context, page } = await openPage(browser, server));
});
afterEach(async () => {
  await context?.close();
});

const menuEntries = () =>
  page.getByRole('navigation', { name: '주 메뉴' }).getByRole('link').allTextContents();

describe('the signed-in frame', () => {
  it('sends a user without finance:read from "#/finance" to "/" and shows no finance entry', async () => {
    await signIn(page, EMPLOYEE);
    const entries = await page.evaluate(() => history.length);
    await page.goto(`${server.url}/#/finance`);
    await page.waitForURL((url) => url.hash === '#/');
    await page.getByRole('heading', { level: 1, name: '통합 홈' }).waitFor();
    assert.ok(!(await menuEntries()).includes('재무'));
    // The redirect replaces the forbidden entry instead of adding one after it.
    assert.equal(await page.evaluate(() => history.length), entries + 1);
  });

  it('shows all ten entries to a user holding "*", and opens finance', async () => {
    await signIn(page, CEO);
    assert.deepEqual(await menuEntries(), [
      '통합 홈',
      '운영 모니터링',
      '재무',
      '메일',
      '사내 채팅',
      '문서',
      '팀',
      '업무',
      '감사 기록',
      '설정',
    ]);
    await page.getByRole('link', { name: '재무' }).click();
    await page.getByRole('heading', { level: 1, name: '재무' }).waitFor();
    assert.equal(new URL(page.url()).hash, '#/finance');
    assert.match(await page.getByRole('link', { name: '재무' }).getAttribute('class'), /active/);
  });

  it('toggles the search palette with Ctrl+K and Meta+K', async () => {
    await signIn(page, CEO);
    const palette = page.getByRole('dialog', { name: '통합 검색' });
    for (const keys of ['Control+k', 'Meta+K']) {
      await page.keyboard.press(keys);
      await palette.waitFor();
      await page.keyboard.press(keys);
      await palette.waitFor({ state: 'detached' });
    }
  });

  it('switches data-theme with the theme toggle, dark first', async () => {
    await signIn(page, CEO);
    const theme = () => page.evaluate(() => document.documentElement.dataset.theme);
    assert.equal(await theme(), 'dark');
    await page.getByText('DEMO · 개발 환경').waitFor();
    await screenshot(page, 'frame-dark.png');

    await page.getByRole('button', { name: '색상 테마 변경' }).click();
    assert.equal(await theme(), 'light');
    await page.waitForTimeout(300);
    await screenshot(page, 'frame-light.png');

    await page.getByRole('button', { name: '색상 테마 변경' }).click();
    assert.equal(await theme(), 'dark');
  });
});
