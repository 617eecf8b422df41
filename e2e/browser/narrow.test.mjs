import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CEO, browserSuite, screenshot, signIn } from './harness.mjs';

const suite = browserSuite();

/**
 * What in the sidebar sticks out of it or breaks over lines: an element wider than the bar, a
 * sideways scroll, or a text drawn on more than one line (a slogan one letter per line).
 */
function sidebarFaults(page) {
  return page.evaluate(() => {
    const sidebar = document.querySelector('.sidebar');
    const bar = sidebar.getBoundingClientRect();
    const faults = [];
    const name = (element) =>
      `${element.tagName.toLowerCase()}.${[...element.classList].join('.')} "${element.textContent.trim().slice(0, 20)}"`;
    if (sidebar.scrollWidth > sidebar.clientWidth) {
      faults.push(`scrolls sideways (${sidebar.scrollWidth} > ${sidebar.clientWidth})`);
    }
    for (const element of sidebar.querySelectorAll('*')) {
      const box = element.getBoundingClientRect();
      if (box.width === 0 && box.height === 0) continue;
      if (box.left < bar.left - 0.5 || box.right > bar.right + 0.5) {
        faults.push(
          `${name(element)} spans ${box.left}–${box.right} outside ${bar.left}–${bar.right}`,
        );
      }
    }
    const texts = document.createTreeWalker(sidebar, NodeFilter.SHOW_TEXT);
    for (let text = texts.nextNode(); text; text = texts.nextNode()) {
      if (!text.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(text);
      const lines = new Set([...range.getClientRects()].map((line) => Math.round(line.top)));
      if (lines.size > 1)
        faults.push(`"${text.textContent.trim()}" wraps over ${lines.size} lines`);
    }
    return faults;
  });
}

async function setWidth(width) {
  await suite.page.setViewportSize({ width, height: 940 });
  // The sidebar eases its width over 0.28 s.
  await suite.page.waitForTimeout(350);
}

describe('the frame at narrow widths', () => {
  it('keeps every part of the sidebar inside it from 1000 px down to the tab bar, collapsed or not', async () => {
    await signIn(suite.page, CEO);
    const faults = {};
    for (const collapsed of [false, true]) {
      if (collapsed) {
        await setWidth(1440);
        await suite.page.getByRole('button', { name: '사이드바 접기' }).click();
      }
      for (const width of [1000, 950, 901, 900, 880, 800, 761]) {
        await setWidth(width);
        const found = await sidebarFaults(suite.page);
        if (found.length > 0) faults[`${width} px${collapsed ? ', collapsed' : ''}`] = found;
      }
    }
    assert.deepEqual(faults, {});
  });

  it('shows the icon-only sidebar at 880 px in both themes', async () => {
    await signIn(suite.page, CEO);
    await setWidth(880);
    await suite.page.getByText('DEMO · 개발 환경').waitFor();
    const sidebar = suite.page.locator('.sidebar');
    assert.equal(Math.round((await sidebar.boundingBox()).width), 85);
    assert.deepEqual(await sidebarFaults(suite.page), []);
    // The menu still names every entry for assistive technology when its labels are not drawn.
    await suite.page.getByRole('link', { name: '재무' }).waitFor();
    await screenshot(suite.page, 'frame-880-dark.png');

    await suite.page.getByRole('button', { name: '색상 테마 변경' }).click();
    await suite.page.waitForTimeout(300);
    assert.deepEqual(await sidebarFaults(suite.page), []);
    await screenshot(suite.page, 'frame-880-light.png');
  });

  it('turns the sidebar into a tab bar with one-line labels below 760 px, also after collapsing', async () => {
    await signIn(suite.page, CEO);
    await suite.page.getByRole('button', { name: '사이드바 접기' }).click();
    for (const width of [760, 700, 600]) {
      await setWidth(width);
      const labels = suite.page.locator('.sidebar .nav-label');
      assert.equal(await labels.count(), 10, `${width} px`);
      const wrapped = (await sidebarFaults(suite.page)).filter((fault) => fault.includes('wraps'));
      assert.deepEqual(wrapped, [], `${width} px`);
      const bar = await suite.page.locator('.sidebar').boundingBox();
      assert.deepEqual([bar.x, Math.round(bar.y + bar.height)], [0, 940], `${width} px`);
    }
    await screenshot(suite.page, 'frame-600-dark.png');
  });

  it('gives the sign-in page its level-1 heading at 880 px', async () => {
    await setWidth(880);
    const heading = suite.page.getByRole('heading', { level: 1 });
    assert.equal(await heading.count(), 1);
    assert.ok(await heading.isVisible());
    assert.equal(
      (await heading.textContent()).replace(/\s+/g, ' ').trim(),
      '오늘의 Tarnwick를한곳에서.',
    );
    await screenshot(suite.page, 'sign-in-880-dark.png');
  });
});
