// Accessibility of every screen, checked in real Chromium against the reference server: axe-core
// on each route of the frame (dialogs open) in both themes, a keyboard-only walk, a 720×470 viewport
// (200 % zoom of a 1440×940 window) and reduced motion.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { closeRow, dialogsOf, openRow } from './dialogs.mjs';
import { CEO, PASSWORD, ROOT, browserSuite, screenshot, signIn, totp } from './harness.mjs';

const suite = browserSuite({ opened: false });

const AXE_SOURCE = readFileSync(
  createRequire(import.meta.url).resolve('axe-core/axe.min.js'),
  'utf8',
);

/**
 * Every path of the frame's route table, read from its source so that a screen added there is
 * checked without touching this file; the sidebar's links are added to it in the test itself.
 */
const TABLE_PATHS = [
  ...readFileSync(join(ROOT, 'client/src/app/routeTable.tsx'), 'utf8').matchAll(
    /^\s*(?:\{\s*)?path: '([^']+)'/gm,
  ),
].map((match) => match[1]);

const THEMES = ['dark', 'light'];

/** Waits until the screen has its heading, no loading notice and no running finite animation. */
async function settle(page) {
  await page.locator('h1').first().waitFor();
  await page.waitForFunction(
    () =>
      ![...document.querySelectorAll('[role="status"]')].some((node) =>
        node.textContent?.includes('불러오는 중'),
      ),
  );
  // Bounded: an animation left paused would otherwise hold the test until its limit.
  await page.evaluate(async () => {
    await document.fonts.ready;
    const finite = document
      .getAnimations()
      .filter((animation) => animation.effect?.getTiming().iterations !== Infinity);
    const ended = Promise.all(finite.map((animation) => animation.finished.catch(() => undefined)));
    await Promise.race([ended, new Promise((resolve) => setTimeout(resolve, 2000))]);
  });
}

/** The serious and critical violations axe-core finds on the page, one readable line each. */
async function violations(page, where) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE_SOURCE);
  const found = await page.evaluate(async () => {
    const axe = /** @type {any} */ (window).axe;
    const result = await axe.run(document, { resultTypes: ['violations'] });
    if (result.passes.length === 0) return ['axe-core checked nothing'];
    return result.violations
      .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
      .flatMap((violation) =>
        violation.nodes.map(
          (node) =>
            `${violation.id} (${violation.impact}) at ${node.target.join(' ')}: ` +
            node.failureSummary.replace(/\s+/g, ' '),
        ),
      );
  });
  return found.map((line) => `[${where}] ${line}`);
}

async function setTheme(page, theme) {
  const current = await page.evaluate(() => document.documentElement.dataset.theme);
  if (current === theme) return;
  const toggle = page.getByRole('button', { name: '색상 테마 변경' });
  if (await toggle.count()) await toggle.click();
  // The screens before sign-in have no toggle; the root attribute is what the toggle sets.
  else await page.evaluate((value) => (document.documentElement.dataset.theme = value), theme);
}

/** Opens each of the screen's dialogs and forms in turn, checks it, and puts it away again. */
async function dialogViolations(page, key, where) {
  const found = [];
  for (const row of dialogsOf(key)) {
    const shown = await openRow(page, row);
    await settle(page);
    found.push(...(await violations(page, `${where} › ${row.name}`)));
    await closeRow(page, row, shown);
  }
  return found;
}

async function go(page, path) {
  await page.evaluate((hash) => (location.hash = hash), `#${path}`);
  await page.waitForFunction((hash) => location.hash === hash, `#${path}`);
  await settle(page);
}

/** One level-1 heading inside the one main landmark, and the sidebar as the main menu. */
const landmarkFaults = (page) =>
  page.evaluate(() => {
    const count = (selector) => document.querySelectorAll(selector).length;
    const found = [];
    if (count('h1') !== 1) found.push(`${count('h1')} level-1 headings`);
    if (count('main, [role="main"]') !== 1)
      found.push(`${count('main, [role="main"]')} main landmarks`);
    // A screen may add its own navigation (folders, pages); each one is named, and differently.
    const names = [...document.querySelectorAll('nav, [role="navigation"]')].map(
      (nav) => nav.getAttribute('aria-label') ?? '',
    );
    if (names.filter((name) => name === '주 메뉴').length !== 1) {
      found.push('the sidebar is not one navigation landmark "주 메뉴"');
    }
    if (names.includes('') || new Set(names).size !== names.length) {
      found.push(`navigation landmarks without a distinct name: ${names.join(', ')}`);
    }
    if (!document.querySelector('main h1')) found.push('the level-1 heading is outside main');
    return found;
  });

/** The paths of the frame: the route table and whatever the sidebar links to. */
async function framePaths(page) {
  const links = await page
    .getByRole('navigation', { name: '주 메뉴' })
    .getByRole('link')
    .evaluateAll((nodes) => nodes.map((node) => new URL(node.href).hash.slice(1)));
  assert.ok(links.length >= 5, `the sidebar shows ${links.length} links`);
  return [...new Set([...TABLE_PATHS, ...links])];
}

/** The pages before sign-in have no sidebar: one level-1 heading inside the one main landmark. */
const headingAndMain = (page) =>
  page.evaluate(() => ({
    h1: document.querySelectorAll('main h1').length,
    main: document.querySelectorAll('main, [role="main"]').length,
  }));

describe('axe-core finds nothing serious', () => {
  it('on the sign-in screen and the owner setup page, dark and light', async () => {
    const found = [];
    for (const theme of THEMES) {
      const page = await suite.open();
      await settle(page);
      await setTheme(page, theme);
      await settle(page);
      assert.deepEqual(await headingAndMain(page), { h1: 1, main: 1 }, 'sign-in');
      found.push(...(await violations(page, `sign-in ${theme}`)));
      found.push(...(await dialogViolations(page, 'signin', `sign-in ${theme}`)));
      await suite.context.close();

      const { token } = await suite.server.api('POST', '/__test__/owner-setup');
      const setup = await suite.open(`#/setup?token=${token}`);
      await setup.getByRole('heading', { name: '첫 관리자 설정' }).waitFor();
      await setTheme(setup, theme);
      await settle(setup);
      assert.deepEqual(await headingAndMain(setup), { h1: 1, main: 1 }, 'owner setup');
      found.push(...(await violations(setup, `owner setup ${theme}`)));
      await suite.context.close();
    }
    assert.deepEqual(found, []);
  });

  for (const theme of THEMES) {
    it(`on every route of the frame with its dialogs open, ${theme}`, async () => {
      const page = await suite.open();
      await signIn(page, CEO);
      const paths = await framePaths(page);
      assert.ok(paths.includes('/') && paths.includes('/settings'), paths.join(' '));
      await setTheme(page, theme);
      const found = [];
      for (const path of paths) {
        await go(page, path);
        found.push(...(await landmarkFaults(page)).map((line) => `[${path} ${theme}] ${line}`));
        found.push(...(await violations(page, `${path} ${theme}`)));
        found.push(...(await dialogViolations(page, path, `${path} ${theme}`)));
      }
      await page.getByRole('button', { name: '워크스페이스 검색' }).click();
      await page.getByRole('dialog').waitFor();
      await settle(page);
      found.push(...(await violations(page, `search palette ${theme}`)));
      assert.deepEqual(found, []);
    });
  }
});

/** The focused element's name as a user hears it: its label, aria-label or text. */
const focusedName = (page) =>
  page.evaluate(() => {
    const node = document.activeElement;
    if (!node || node === document.body) return '';
    const labelled = node.getAttribute('aria-labelledby');
    const text =
      node.getAttribute('aria-label') ||
      (labelled && document.getElementById(labelled)?.textContent) ||
      (node.labels?.[0]?.querySelector('span')?.textContent ?? node.labels?.[0]?.textContent) ||
      node.textContent;
    return (text ?? '').replace(/\s+/g, ' ').trim();
  });

/**
 * Whether the focused element shows it: an outline or a shadow of its own, or the outline of the
 * nearest wrapper drawing :focus-within for it.
 */
const focusShows = (page) =>
  page.evaluate(() => {
    const node = document.activeElement;
    if (!node || node === document.body) return false;
    const drawn = (element, shadow) => {
      const style = getComputedStyle(element);
      const outline = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0;
      return outline || (shadow && style.boxShadow !== 'none');
    };
    if (drawn(node, true)) return true;
    for (let up = node.parentElement, depth = 0; up && depth < 3; up = up.parentElement, depth++) {
      if (up.matches(':focus-within') && drawn(up, false)) return true;
    }
    return false;
  });

/**
 * Presses Tab (or Shift+Tab) until the focused control's name matches, checking at every stop that
 * the focus is visible. Fails after `limit` presses.
 */
async function tabTo(page, name, { back = false, limit = 60 } = {}) {
  const matches = (text) => (typeof name === 'string' ? text === name : name.test(text));
  for (let press = 0; press < limit; press++) {
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
    const current = await focusedName(page);
    if (current) assert.ok(await focusShows(page), `focus on "${current}" is not visible`);
    if (matches(current)) return;
  }
  assert.fail(`"${name}" was not reached with ${back ? 'Shift+Tab' : 'Tab'}`);
}

/** Waits briefly for the focus to land on the named control: dialogs hand it back after closing. */
async function focusLandsOn(page, name) {
  let current = '';
  for (let wait = 0; wait < 20; wait++) {
    current = await focusedName(page);
    if (current === name) break;
    await page.waitForTimeout(50);
  }
  assert.equal(current, name);
  assert.ok(await focusShows(page), `focus back on "${name}" is not visible`);
}

describe('keyboard only', () => {
  it('signs in, walks every screen, works a dialog and the palette, and signs out without a mouse event', async () => {
    const page = await suite.open();
    await settle(page);
    await page.evaluate(() => {
      const seen = (window.__mouseEvents = []);
      for (const type of ['mousedown', 'mouseup', 'mousemove', 'pointerdown', 'wheel']) {
        window.addEventListener(type, (event) => seen.push(event.type), true);
      }
    });

    // Sign in.
    await tabTo(page, '회사 이메일');
    await page.keyboard.type(CEO.email);
    await tabTo(page, '비밀번호');
    await page.keyboard.type(PASSWORD);
    await tabTo(page, '인증 앱 코드 (등록된 경우)');
    await page.keyboard.type(totp(CEO.secret));
    await page.keyboard.press('Enter');
    const menu = page.getByRole('navigation', { name: '주 메뉴' });
    await menu.waitFor();

    // Every sidebar entry in order: Enter opens its screen, Tab moves to the next entry.
    const entries = await menu
      .getByRole('link')
      .evaluateAll((nodes) =>
        nodes.map((node) => [node.textContent.trim(), new URL(node.href).hash]),
      );
    await tabTo(page, entries[0][0]);
    for (const [index, [label, target]] of entries.entries()) {
      if (index > 0) {
        await page.keyboard.press('Tab');
        assert.equal(await focusedName(page), label);
        assert.ok(await focusShows(page), `focus on "${label}" is not visible`);
      }
      await page.keyboard.press('Enter');
      await page.waitForFunction((expected) => location.hash === expected, target);
      await settle(page);
      assert.equal(await page.locator('h1').count(), 1, `${label}: one level-1 heading`);
    }

    // A dialog opened, filled and submitted from the keyboard.
    await tabTo(page, '업무', { back: true });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => location.hash === '#/tasks');
    await settle(page);
    await tabTo(page, '새 업무');
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: '새 업무' });
    await dialog.waitFor();
    if ((await focusedName(page)) !== '제목') await tabTo(page, '제목');
    await page.keyboard.type('키보드로 만든 업무');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: /키보드로 만든 업무/ }).waitFor();

    // Escape closes a dialog and gives the focus back to the control that opened it.
    if ((await focusedName(page)) !== '새 업무') await tabTo(page, '새 업무', { back: true });
    await page.keyboard.press('Enter');
    await dialog.waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await focusLandsOn(page, '새 업무');

    // Ctrl+K opens the palette and Escape closes it, back on the control focused before.
    await page.keyboard.press('Control+k');
    const palette = page.getByRole('dialog', { name: '통합 검색' });
    await palette.waitFor();
    assert.ok(await palette.evaluate((node) => node.contains(document.activeElement)));
    await page.keyboard.press('Escape');
    await palette.waitFor({ state: 'detached' });
    await focusLandsOn(page, '새 업무');

    // A result picked from the palette by keyboard opens its screen.
    await page.keyboard.press('Control+k');
    await palette.waitFor();
    await page.keyboard.type('채팅');
    await tabTo(page, /^사내 채팅/, { limit: 20 });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => location.hash === '#/chat');
    await palette.waitFor({ state: 'detached' });
    // The address changes before the chat chunk has drawn: wait for the screen itself.
    await page.getByRole('textbox', { name: '메시지' }).waitFor();
    await settle(page);

    // A chat message written and sent with Ctrl+Enter.
    await tabTo(page, '메시지', { limit: 80 });
    await page.keyboard.type('키보드로 보낸 메시지');
    await page.keyboard.press('Control+Enter');
    await page.getByRole('main').getByText('키보드로 보낸 메시지').first().waitFor();

    // Sign out.
    await tabTo(page, '로그아웃', { back: true, limit: 80 });
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: '업무 공간 열기' }).waitFor();

    assert.deepEqual(await page.evaluate(() => window.__mouseEvents), []);
  });
});

/**
 * What is cut off at the current size: the page scrolling sideways, a child of main wider than
 * main or reaching past its right edge, or a dialog wider than the window or taller without scrolling.
 */
const cutOff = (page) =>
  page.evaluate(() => {
    const found = [];
    const root = document.scrollingElement;
    if (root.scrollWidth > root.clientWidth + 1) {
      found.push(`the page scrolls sideways (${root.scrollWidth} > ${root.clientWidth})`);
    }
    const main = document.querySelector('main');
    const edge = main.getBoundingClientRect().right;
    const describe = (node) =>
      `${node.tagName.toLowerCase()}${node.className ? `.${String(node.className).split(' ')[0]}` : ''}`;
    for (const child of main.querySelectorAll(':scope > *, :scope > * > *')) {
      if (
        child.scrollWidth > child.clientWidth + 1 &&
        getComputedStyle(child).overflowX !== 'auto'
      ) {
        found.push(`${describe(child)} overflows (${child.scrollWidth} > ${child.clientWidth})`);
      }
      if (child.getBoundingClientRect().right > edge + 1) {
        found.push(`${describe(child)} reaches past main`);
      }
    }
    for (const dialog of document.querySelectorAll('[role="dialog"]')) {
      const box = dialog.getBoundingClientRect();
      if (box.left < 0 || box.right > innerWidth) found.push('a dialog is wider than the window');
      const scrolls = ['auto', 'scroll'].includes(getComputedStyle(dialog).overflowY);
      if (dialog.scrollHeight > innerHeight && !scrolls) found.push('a dialog is cut off below');
    }
    return found;
  });

describe('at 200 % zoom (720×470)', () => {
  for (const theme of THEMES) {
    it(`cuts nothing off on any screen or dialog, and can still sign out (${theme})`, async () => {
      const page = await suite.open();
      await page.setViewportSize({ width: 720, height: 470 });
      await signIn(page, CEO);
      const paths = await framePaths(page);
      await setTheme(page, theme);
      const found = [];
      for (const path of paths) {
        await go(page, path);
        const name = path === '/' ? 'home' : path.slice(1).replaceAll('/', '-');
        await screenshot(page, `a11y-zoom-${name}-${theme}.png`);
        found.push(...(await cutOff(page)).map((line) => `[${path}] ${line}`));
        for (const [index, row] of dialogsOf(path).entries()) {
          const shown = await openRow(page, row);
          await settle(page);
          await screenshot(page, `a11y-zoom-${name}-dialog${index + 1}-${theme}.png`);
          found.push(...(await cutOff(page)).map((line) => `[${path} ${row.name}] ${line}`));
          await closeRow(page, row, shown);
        }
      }
      assert.deepEqual(found, []);

      // The theme outlives the session, so the sign-in screen shows in the same one.
      const signOut = page.getByRole('button', { name: '로그아웃' });
      assert.ok(await signOut.isVisible(), 'the sign-out button is hidden at this size');
      await signOut.click();
      await page.getByRole('button', { name: '업무 공간 열기' }).waitFor();
      await settle(page);
      await screenshot(page, `a11y-zoom-signin-${theme}.png`);
      assert.deepEqual(await cutOff(page), []);
    });
  }
});

describe('with reduced motion preferred', () => {
  /** The animations running right after the theme changes: the colour transitions, if any. */
  const motion = (page) =>
    page.evaluate(() => ({
      running: document.getAnimations().length,
      durations: [
        ...new Set(
          [...document.querySelectorAll('body *')].flatMap((node) => {
            const style = getComputedStyle(node);
            return [style.transitionDuration, style.animationDuration]
              .flatMap((value) => value.split(','))
              .map((value) => value.trim());
          }),
        ),
      ].filter((value) => value !== '0s'),
    }));

  it('stops the transitions and animations that run otherwise', async () => {
    const page = await suite.open();
    await signIn(page, CEO);
    await settle(page);
    await page.getByRole('button', { name: '색상 테마 변경' }).click();
    // Only the computed durations: a slow machine may have finished the transitions already.
    const moving = await motion(page);
    assert.ok(moving.durations.length > 0, JSON.stringify(moving));

    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.getByRole('button', { name: '색상 테마 변경' }).click();
    assert.deepEqual(await motion(page), { running: 0, durations: [] });
    const orbit = await page
      .locator('.banner-orbit')
      .evaluate((node) => getComputedStyle(node).animationName);
    assert.equal(orbit, 'none');

    // A dialog appears at once as well.
    await page.getByRole('link', { name: '업무', exact: true }).click();
    await settle(page);
    await page.getByRole('button', { name: '새 업무' }).click();
    await page.getByRole('dialog').waitFor();
    assert.deepEqual(await motion(page), { running: 0, durations: [] });
  });
});
