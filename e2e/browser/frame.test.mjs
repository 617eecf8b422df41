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

describe("the page's own scrollbars", () => {
  // The page draws its scrollbars itself and keeps the root's gutter on every screen, so a switch
  // between a screen that fits the window and one that does not moves nothing. Shown as a desktop
  // browser on Linux shows them, taking room beside the page.
  it('keep one gutter on short and long screens, in both themes', async () => {
    const browser = await launchBrowser({ classicScrollbars: true });
    const { page, context } = await openPage(browser, suite.server);
    try {
      await signIn(page, CEO);
      const layout = () =>
        page.evaluate(() => {
          const main = document.querySelector('main').getBoundingClientRect();
          return {
            gutter: innerWidth - document.documentElement.clientWidth,
            main: [main.left, main.width],
            overflows: document.documentElement.scrollHeight > innerHeight,
          };
        });
      const open = async (link, heading) => {
        await page.getByRole('link', { name: link, exact: true }).click();
        await page.getByRole('heading', { level: 1, name: heading }).waitFor();
        await page.waitForLoadState('networkidle');
      };

      const openTeam = async () => {
        await open('팀', '함께 만드는 Tarnwick');
        await page
          .getByRole('main')
          .getByRole('cell', { name: /윤가은/ })
          .first()
          .waitFor();
      };

      await openTeam();
      const long = await layout();
      assert.equal(long.overflows, true, 'the team is taller than the window');
      assert.equal(long.gutter, 10, 'the page draws its own scrollbar');

      await open('감사 기록', '모든 중요한 변화의 기록');
      const short = await layout();
      assert.equal(short.overflows, false, 'the audit log fits the window');
      assert.deepEqual([short.gutter, short.main], [long.gutter, long.main]);

      for (const theme of ['dark', 'light']) {
        if (theme === 'light') await page.getByRole('button', { name: '색상 테마 변경' }).click();
        await openTeam();
        await page.mouse.wheel(0, 400);
        await page.waitForFunction(() => scrollY > 0);
        await screenshot(page, `scrollbar-${theme}.png`);
      }
    } finally {
      await context.close();
      await browser.close();
    }
  });
});
