// The page in the smallest window the desktop program takes on the screens staff have: a
// 1280 × 800 panel at 200 % leaves about 1280 × 688 for the page once the panel, the title bar
// and the menu bar are drawn. Everything on the sign-in screen and on every screen of the frame
// is within reach there, scrolling if need be, in both themes.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { CEO, browserSuite, screenshot, signIn } from './harness.mjs';

const suite = browserSuite();
const SMALLEST = { width: 1280, height: 688 };
const THEMES = ['dark', 'light'];

/**
 * What cannot be reached: the page scrolling sideways, or one of the elements that, scrolled
 * until its end shows, still reaches past the window or is covered or clipped there.
 */
const unreachable = (page, selectors) =>
  page.evaluate((wanted) => {
    const found = [];
    const root = document.scrollingElement;
    if (root.scrollWidth > root.clientWidth + 1) {
      found.push(`the page scrolls sideways (${root.scrollWidth} > ${root.clientWidth})`);
    }
    for (const selector of wanted) {
      const nodes = [...document.querySelectorAll(selector)];
      if (nodes.length === 0) found.push(`${selector}: not on the page`);
      for (const node of nodes) {
        node.scrollIntoView({ block: 'end', inline: 'nearest' });
        const box = node.getBoundingClientRect();
        const inside =
          box.left >= -1 && box.right <= innerWidth + 1 && box.bottom <= innerHeight + 1;
        const shown = node.contains(
          document.elementFromPoint(box.left + box.width / 2, box.bottom - 4),
        );
        if (!inside || !shown) {
          found.push(
            `${selector} "${node.textContent.trim().slice(0, 30)}" at ` +
              `${Math.round(box.left)},${Math.round(box.top)}–${Math.round(box.right)},${Math.round(box.bottom)}` +
              (shown ? '' : ', covered or clipped'),
          );
        }
      }
    }
    window.scrollTo(0, 0);
    return found;
  }, selectors);

async function setTheme(page, theme) {
  const current = await page.evaluate(() => document.documentElement.dataset.theme);
  if (current === theme) return;
  const toggle = page.getByRole('button', { name: '색상 테마 변경' });
  if (await toggle.count()) await toggle.click();
  // The sign-in screen has no toggle; the root attribute is what the toggle sets.
  else await page.evaluate((value) => (document.documentElement.dataset.theme = value), theme);
  await page.waitForTimeout(300);
}

describe(`the smallest window (${SMALLEST.width}×${SMALLEST.height})`, () => {
  it('shows the whole sign-in card, its update panel and the footer', async () => {
    const { page } = suite;
    await page.setViewportSize(SMALLEST);
    await page.getByRole('button', { name: '업무 공간 열기' }).waitFor();
    await page.getByRole('region', { name: '앱 업데이트' }).waitFor();
    for (const theme of THEMES) {
      await setTheme(page, theme);
      const found = await unreachable(page, [
        '.login-card',
        '.login-submit',
        '.invite-button',
        '[aria-label="앱 업데이트"]',
        '.login-caption',
      ]);
      assert.deepEqual(found, [], theme);
      await screenshot(page, `small-window-signin-${theme}.png`);
    }
  });

  it('reaches the frame and the end of every screen', async () => {
    const { page } = suite;
    await page.setViewportSize(SMALLEST);
    await signIn(page, CEO);
    const paths = await page
      .getByRole('navigation', { name: '주 메뉴' })
      .locator('a[href^="#/"]')
      .evaluateAll((links) => [...new Set(links.map((link) => link.getAttribute('href')))]);
    assert.ok(paths.length >= 10, paths.join(' '));
    const found = [];
    for (const theme of THEMES) {
      await setTheme(page, theme);
      for (const hash of paths) {
        await page.evaluate((target) => (location.hash = target), hash);
        await page.locator('main h1').first().waitFor();
        await page.waitForFunction(
          () =>
            ![...document.querySelectorAll('[role="status"]')].some((node) =>
              node.textContent?.includes('불러오는 중'),
            ),
        );
        const name = hash === '#/' ? 'home' : hash.slice(2).replaceAll('/', '-');
        await screenshot(page, `small-window-${name}-${theme}.png`);
        const lines = await unreachable(page, [
          'main h1',
          'main > :last-child',
          '.sidebar-foot',
          '.sidebar nav a:last-of-type',
        ]);
        found.push(...lines.map((line) => `[${hash} ${theme}] ${line}`));
      }
    }
    assert.deepEqual(found, []);
  });
});
