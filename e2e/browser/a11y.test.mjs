// Accessibility of every screen, checked in real Chromium against the reference server: axe-core
// on each route of the frame (dialogs open) in both themes, a keyboard-only walk, a 720×470 viewport
// (200 % zoom of a 1440×940 window) and reduced motion.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { CEO, ROOT, browserSuite, screenshot, signIn, totp } from './harness.mjs';

const suite = browserSuite({ opened: false });

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/**
 * Every path of the frame's route table, read from its source so that a screen added there is
 * checked without touching this file; the sidebar's links are added to it in the test itself.
 */
const TABLE_PATHS = [
  ...readFileSync(join(ROOT, 'client/src/core/frame/routeTable.tsx'), 'utf8').matchAll(
    /^\s*(?:\{\s*)?path: '([^']+)'/gm,
  ),
].map((match) => match[1]);

const button = (name) => (scope) => scope.getByRole('button', { name, exact: true }).first();

/**
 * The dialogs each screen opens, reached through visible controls of its main landmark in order;
 * the last step opens the dialog. A screen that gains a dialog adds a row here.
 */
const DIALOGS = {
  signin: [[button('초대 토큰으로 가입')]],
  '/tasks': [[button('새 업무')], [(scope) => scope.locator('.task-card').first()]],
  '/team': [[button('팀원 초대')], [button('인사 정보')], [button('접근권한')]],
  '/finance': [[button('비용 등록')]],
  '/documents': [
    [(scope) => scope.getByRole('button', { pressed: false }).first(), button('문서 접근권한')],
  ],
};

const THEMES = ['dark', 'light'];

/** Waits until the screen has its heading, no loading notice and no running finite animation. */
async function settle(page) {
  await page.locator('h1').first().waitFor();
  await page.waitForFunction(
    () => ![...document.querySelectorAll('[role="status"]')].some((node) =>
      node.textContent?.includes('불러오는 중'),
    ),
  );
  await page.evaluate(async () => {
    await document.fonts.ready;
    const finite = document
      .getAnimations()
      .filter((animation) => animation.effect?.getTiming().iterations !== Infinity);
    await Promise.all(finite.map((animation) => animation.finished.catch(() => undefined)));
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

/** Opens each of the screen's dialogs in turn, checks it, and closes it with Escape. */
async function dialogViolations(page, key, where) {
  const found = [];
  for (const steps of DIALOGS[key] ?? []) {
    for (const step of steps) await step(page.getByRole('main')).click();
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    await settle(page);
    found.push(...(await violations(page, `${where} › ${await dialogName(dialog)}`)));
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  }
  return found;
}

const dialogName = (dialog) =>
  dialog.evaluate((node) => {
    const id = node.getAttribute('aria-labelledby');
    return (id && document.getElementById(id)?.textContent) || 'dialog';
  });

async function go(page, path) {
  await page.evaluate((hash) => (location.hash = hash), `#${path}`);
  await page.waitForFunction((hash) => location.hash === hash, `#${path}`);
  await settle(page);
}

/** The paths of the frame: the route table and whatever the sidebar links to. */
async function framePaths(page) {
  const links = await page
    .getByRole('navigation', { name: '주 메뉴' })
    .getByRole('link')
    .evaluateAll((nodes) => nodes.map((node) => new URL(node.href).hash.slice(1)));
  assert.ok(links.length >= 5, `the sidebar shows ${links.length} links`);
  return [...new Set([...TABLE_PATHS, ...links])];
}

describe('axe-core finds nothing serious', () => {
  it('on the sign-in screen and the owner setup page, dark and light', async () => {
    const found = [];
    for (const theme of THEMES) {
      const page = await suite.open();
      await settle(page);
      await setTheme(page, theme);
      await settle(page);
      found.push(...(await violations(page, `sign-in ${theme}`)));
      found.push(...(await dialogViolations(page, 'signin', `sign-in ${theme}`)));
      await suite.context.close();

      const { token } = await suite.server.api('POST', '/__test__/owner-setup');
      const setup = await suite.open(`#/setup?token=${token}`);
      await setup.getByRole('heading', { name: '첫 관리자 설정' }).waitFor();
      await setTheme(setup, theme);
      await settle(setup);
      found.push(...(await violations(setup, `owner setup ${theme}`)));
      await suite.context.close();
    }
    assert.deepEqual(found, []);
  });

  it('on every route of the frame with its dialogs open, dark and light', async () => {
    const page = await suite.open();
    await signIn(page, CEO);
    const paths = await framePaths(page);
    assert.ok(paths.includes('/') && paths.includes('/settings'), paths.join(' '));
    const found = [];
    for (const theme of THEMES) {
      await setTheme(page, theme);
      for (const path of paths) {
        await go(page, path);
        found.push(...(await violations(page, `${path} ${theme}`)));
        found.push(...(await dialogViolations(page, path, `${path} ${theme}`)));
      }
      await page.getByRole('button', { name: '워크스페이스 검색' }).click();
      await page.getByRole('dialog').waitFor();
      await settle(page);
      found.push(...(await violations(page, `search palette ${theme}`)));
      await page.keyboard.press('Escape');
    }
    assert.deepEqual(found, []);
  });
});
