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

describe("the page's scrollbar", () => {
  // Where scrollbars take no room (overlaid, or hidden as headless Chromium does) the page keeps
  // its scrollbar on every screen, so that none comes into being on a switch; where they take room,
  // a screen that fits shows no scrollbar track.
  const cases = [
    { scrollbars: 'taking no room', classicScrollbars: false, overflow: 'scroll', gutter: 0 },
    { scrollbars: 'classic', classicScrollbars: true, overflow: 'visible', gutter: 0 },
  ];
  for (const { scrollbars, classicScrollbars, overflow, gutter } of cases) {
    it(`with scrollbars ${scrollbars}, the page's overflow is "${overflow}" on a screen that fits`, async () => {
      const browser = classicScrollbars
        ? await launchBrowser({ classicScrollbars })
        : suite.browser;
      const { page, context } = await openPage(browser, suite.server);
      try {
        await signIn(page, CEO);
        await page.getByRole('link', { name: '감사 기록' }).click();
        await page.getByRole('heading', { level: 1, name: '모든 중요한 변화의 기록' }).waitFor();
        await page.waitForFunction(
          () =>
            ![...document.querySelectorAll('[role="status"]')].some((notice) =>
              /불러오는 중/.test(notice.textContent),
            ),
        );
        const root = await page.evaluate(() => ({
          overflow: getComputedStyle(document.documentElement).overflowY,
          fits: document.documentElement.scrollHeight <= innerHeight,
          gutter: innerWidth - document.documentElement.clientWidth,
        }));
        assert.ok(root.fits, 'the screen fits the window');
        assert.equal(root.overflow, overflow);
        assert.equal(root.gutter, gutter);
      } finally {
        await context.close();
        if (browser !== suite.browser) await browser.close();
      }
    });
  }
});
