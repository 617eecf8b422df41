import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
  CEO,
  EMPLOYEE,
  browserSuite,
  launchBrowser,
  openPage,
  screenshot,
  signIn,
} from './harness.mjs';

const suite = browserSuite();

const menuEntries = () =>
  suite.page.getByRole('navigation', { name: '주 메뉴' }).getByRole('link').allTextContents();

describe('the signed-in frame', () => {
  it('sends a user without finance:read from "#/finance" to "/" and shows no finance entry', async () => {
    await signIn(suite.page, EMPLOYEE);
    const entries = await suite.page.evaluate(() => history.length);
    await suite.page.goto(`${suite.server.url}/#/finance`);
    await suite.page.waitForURL((url) => url.hash === '#/');
    await suite.page.getByRole('heading', { level: 1, name: '좋은 하루예요, Tarnwick.' }).waitFor();
    assert.ok(!(await menuEntries()).includes('재무'));
    // The redirect replaces the forbidden entry instead of adding one after it.
    assert.equal(await suite.page.evaluate(() => history.length), entries + 1);
  });

  it('shows all ten entries to a user holding "*", and opens finance', async () => {
    await signIn(suite.page, CEO);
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
    await suite.page.getByRole('link', { name: '재무' }).click();
    await suite.page.getByRole('heading', { level: 1, name: '숫자로 보는 비즈니스' }).waitFor();
    assert.equal(new URL(suite.page.url()).hash, '#/finance');
    assert.match(
      await suite.page.getByRole('link', { name: '재무' }).getAttribute('class'),
      /active/,
    );
  });

  it('toggles the search palette with Ctrl+K and Meta+K', async () => {
    await signIn(suite.page, CEO);
    const palette = suite.page.getByRole('dialog', { name: '통합 검색' });
    for (const keys of ['Control+k', 'Meta+K']) {
      await suite.page.keyboard.press(keys);
      await palette.waitFor();
      await suite.page.keyboard.press(keys);
      await palette.waitFor({ state: 'detached' });
    }
  });

  it('switches data-theme with the theme toggle, dark first', async () => {
    await signIn(suite.page, CEO);
    const theme = () => suite.page.evaluate(() => document.documentElement.dataset.theme);
    assert.equal(await theme(), 'dark');
    await suite.page.getByText('DEMO · 개발 환경').waitFor();
    await screenshot(suite.page, 'frame-dark.png');

    await suite.page.getByRole('button', { name: '색상 테마 변경' }).click();
    assert.equal(await theme(), 'light');
    await suite.page.waitForTimeout(300);
    await screenshot(suite.page, 'frame-light.png');

    await suite.page.getByRole('button', { name: '색상 테마 변경' }).click();
    assert.equal(await theme(), 'dark');
  });
});

describe("the page's scrollbar through a screen switch", () => {
  // Where scrollbars take no room (overlaid, or hidden as headless Chromium does) a switch holds the
  // page's scrollbar while the new screen waits for its data, so that none comes into being when the
  // data arrives, and lets go once the screen has settled. Where they take room nothing is held:
  // a held one would show an empty track beside a screen that fits.
  const overflowY = (page) =>
    page.evaluate(() => getComputedStyle(document.documentElement).overflowY);
  const cases = [
    { scrollbars: 'taking no room', classicScrollbars: false, whileWaiting: 'scroll' },
    { scrollbars: 'classic', classicScrollbars: true, whileWaiting: 'visible' },
  ];
  for (const { scrollbars, classicScrollbars, whileWaiting } of cases) {
    it(`with scrollbars ${scrollbars}: "${whileWaiting}" while the screen waits, then the page's own`, async () => {
      const browser = classicScrollbars
        ? await launchBrowser({ classicScrollbars })
        : suite.browser;
      const { page, context } = await openPage(browser, suite.server);
      try {
        // Tall enough for the team to fit the window while it waits for its data (the rows still
        // to come), short enough for it to overflow once they are there.
        await page.setViewportSize({ width: 1440, height: 1100 });
        await signIn(page, CEO);
        await suite.server.api('POST', '/__test__/faults', {
          path: '/team',
          method: 'GET',
          times: 1,
          delay_ms: 1_500,
        });
        await page.getByRole('link', { name: '팀', exact: true }).click();
        await page.getByRole('heading', { level: 1, name: '함께 만드는 Tarnwick' }).waitFor();
        const waiting = await page.evaluate(() => document.documentElement.scrollHeight);
        assert.ok(waiting <= 1100, `the waiting team fits the window (${waiting} px)`);
        assert.equal(await overflowY(page), whileWaiting, 'while the team waits for its data');

        // The team overflows the window: the scrollbar held is the one it needs, and is let go.
        await page
          .getByRole('main')
          .getByRole('cell', { name: /윤가은/ })
          .first()
          .waitFor();
        await page.waitForFunction(
          () => getComputedStyle(document.documentElement).overflowY !== 'scroll',
        );
        assert.ok(await page.evaluate(() => document.documentElement.scrollHeight > innerHeight));

        // The audit log fits: let go once its data has had time to come, with no track beside it.
        await page.getByRole('link', { name: '감사 기록' }).click();
        await page.getByRole('heading', { level: 1, name: '모든 중요한 변화의 기록' }).waitFor();
        await page.waitForFunction(
          () => getComputedStyle(document.documentElement).overflowY !== 'scroll',
        );
        const root = await page.evaluate(() => ({
          fits: document.documentElement.scrollHeight <= innerHeight,
          gutter: innerWidth - document.documentElement.clientWidth,
        }));
        assert.deepEqual(root, { fits: true, gutter: 0 });
      } finally {
        await suite.server.api('DELETE', '/__test__/faults');
        await context.close();
        if (browser !== suite.browser) await browser.close();
      }
    });
  }
});
