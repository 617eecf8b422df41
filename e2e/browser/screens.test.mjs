import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CEO, EMPLOYEE, accessToken, browserSuite, screenshot, signIn } from './harness.mjs';

const suite = browserSuite();

const HOME_TITLE = '좋은 하루예요, Tarnwick.';
const card = (title) => suite.page.getByRole('region', { name: title });
const text = async (locator) => (await locator.textContent())?.trim() ?? '';

async function signOut() {
  await suite.page.getByRole('button', { name: '로그아웃' }).click();
  await suite.page.getByRole('button', { name: '업무 공간 열기' }).waitFor();
}

const tasksOnServer = async (token) => {
  const response = await fetch(`${suite.server.url}/api/v1/tasks`, {
    headers: { Authorization: `Bearer ${token}` },
  });
  return (await response.json()).items;
};

const ceoToken = () => accessToken(suite.server, CEO);

describe('home', () => {
  it('shows the placeholders to a user without finance:read, tasks and monitor, and never asks for them', async () => {
    await suite.server.api('POST', '/__test__/permissions', {
      email: EMPLOYEE.email,
      permissions: ['chat', 'mail', 'docs:read', 'team:read'],
    });
    await signIn(suite.page, EMPLOYEE);
    await suite.page.getByRole('heading', { level: 1, name: HOME_TITLE }).waitFor();
    await suite.page.getByRole('article').first().waitFor();

    assert.equal(await text(card('이번 달 순매출').locator('.kpi-value')), '권한 제한');
    assert.equal(await text(card('이번 달 순매출').locator('.kpi-note')), '실데이터 연동 대기');
    assert.equal(await text(card('진행 중 업무').locator('.kpi-value')), '—');
    assert.equal(await text(card('Quenda 서비스').locator('.kpi-value')), '연동 대기');
    assert.equal(await text(card('Quenda 서비스').locator('.kpi-note')), '최근 수집 기록 없음');
    await suite.page.getByText('등록된 업무가 없습니다. 팀의 첫 업무를 만들어 보세요.').waitFor();

    const calls = await suite.server.calls();
    assert.ok(calls.includes('GET /overview') && calls.includes('GET /notices'), calls.join('\n'));
    const forbidden = calls.filter((call) => /^GET \/(tasks|monitoring|finance)\b/.test(call));
    assert.deepEqual(forbidden, []);
  });

  it('reads the monitoring record every 30 s on home and stops when the user leaves', async () => {
    await suite.page.clock.install();
    await signIn(suite.page, CEO);
    await card('Quenda 서비스').getByText('정상').waitFor();
    await suite.page.locator('.focus-list').waitFor();
    const polls = async () =>
      (await suite.server.calls()).filter((call) => call === 'GET /monitoring').length;
    assert.equal(await polls(), 1);

    // Listening before the clock moves: the poll's answer may land before runFor returns.
    const polled = suite.page.waitForResponse((response) => response.url().endsWith('/monitoring'));
    await suite.page.clock.runFor(30_000);
    await polled;
    assert.equal(await polls(), 2);

    await suite.page
      .getByRole('navigation', { name: '주 메뉴' })
      .getByRole('link', { name: '업무' })
      .click();
    await suite.page.getByRole('heading', { level: 1, name: '집중할 일, 함께 할 일' }).waitFor();
    await suite.page.clock.runFor(95_000);
    // Back home, the screen reads the record afresh: once that read has reached the server, any
    // read made while the user was away would be in the log before it.
    const fresh = suite.page.waitForResponse((response) => response.url().endsWith('/monitoring'));
    await suite.page
      .getByRole('navigation', { name: '주 메뉴' })
      .getByRole('link', { name: '통합 홈' })
      .click();
    await fresh;
    assert.equal(await polls(), 3);
  });

  it('looks finished, dark and light, wide and narrow', async () => {
    await signIn(suite.page, CEO);
    await card('Quenda 서비스').getByText('정상').waitFor();
    await suite.page.locator('.focus-list').waitFor();
    await suite.page.getByRole('article').first().waitFor();
    await shots('home');
  });
});

/** Screenshots of the page as it stands: dark and light, at 1440×940 and at 880 px wide. */
async function shots(name) {
  const { page } = suite;
  for (const width of [1440, 880]) {
    await page.setViewportSize({ width, height: 940 });
    for (const theme of ['dark', 'light']) {
      const current = await page.evaluate(() => document.documentElement.dataset.theme);
      if (current !== theme) await page.getByRole('button', { name: '색상 테마 변경' }).click();
      await page.waitForTimeout(300);
      assert.deepEqual(await cutOff(page), [], `${name}, ${theme}, ${width} px`);
      await screenshot(page, `${name}-${theme}-${width}.png`);
    }
  }
}

/**
 * What is cut off: the page scrolling sideways, anything in main reaching past main's right edge,
 * a box that clips its content (hidden overflow, no ellipsis) or a dialog wider than the window.
 * Decoration that spills out of a box that does not clip it is not cut off.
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
    for (const node of main.querySelectorAll('*')) {
      const style = getComputedStyle(node);
      if (style.display === 'none' || style.visibility === 'hidden') continue;
      const clips =
        ['hidden', 'clip'].includes(style.overflowX) && style.textOverflow !== 'ellipsis';
      if (clips && node.scrollWidth > node.clientWidth + 1) {
        found.push(
          `${describe(node)} cuts off its content (${node.scrollWidth} > ${node.clientWidth})`,
        );
      }
      const box = node.getBoundingClientRect();
      if (box.width > 0 && box.right > edge + 1 && !node.closest('[aria-hidden="true"]')) {
        found.push(`${describe(node)} reaches past main`);
      }
    }
    for (const dialog of document.querySelectorAll('[role="dialog"]')) {
      const box = dialog.getBoundingClientRect();
      if (box.left < 0 || box.right > innerWidth) found.push('a dialog is wider than the window');
    }
    return found;
  });

describe('tasks', () => {
  it('is created by one user and edited by another', async () => {
    await signIn(suite.page, CEO);
    await suite.page
      .getByRole('navigation', { name: '주 메뉴' })
      .getByRole('link', { name: '업무' })
      .click();
    await suite.page.getByRole('button', { name: '새 업무' }).click();
    const dialog = suite.page.getByRole('dialog', { name: '새 업무' });
    await dialog.getByLabel('제목').fill('연말 워크숍 장소 예약');
    await dialog.getByLabel('우선순위').selectOption({ label: '높음' });
    await dialog.getByLabel('기한').fill('2026-12-28');
    await dialog.getByLabel('담당자').selectOption({ label: '한서진 · 경영진' });
    await dialog.getByLabel('연결 Incident ID').fill('INC-2050');
    await dialog.getByRole('button', { name: '저장' }).click();
    await dialog.waitFor({ state: 'detached' });
    const created = suite.page.getByRole('button', { name: /연말 워크숍 장소 예약/ });
    await created.waitFor();
    assert.match(await created.textContent(), /high.*2026-12-28/);
    await signOut();

    await signIn(suite.page, EMPLOYEE);
    await suite.page
      .getByRole('navigation', { name: '주 메뉴' })
      .getByRole('link', { name: '업무' })
      .click();
    await suite.page.getByRole('button', { name: /연말 워크숍 장소 예약/ }).click();
    const edit = suite.page.getByRole('dialog', { name: '업무 수정' });
    assert.equal(await edit.getByLabel('제목').inputValue(), '연말 워크숍 장소 예약');
    await edit.getByLabel('상태').selectOption({ label: '진행 중' });
    await edit.getByRole('button', { name: '저장' }).click();
    await edit.waitFor({ state: 'detached' });
    const doing = suite.page.getByRole('region', { name: '진행 중' });
    await doing.getByRole('button', { name: /연말 워크숍 장소 예약/ }).waitFor();

    const calls = await suite.server.calls();
    assert.equal(calls.filter((call) => call === 'POST /tasks').length, 1);
    assert.equal(calls.filter((call) => /^PATCH \/tasks\/\d+$/.test(call)).length, 1);
    const stored = (await tasksOnServer(await ceoToken())).find(
      (task) => task.title === '연말 워크숍 장소 예약',
    );
    // The employee's dialog could not offer the CEO as assignee; saving kept the stored one.
    assert.deepEqual(
      { ...stored, id: undefined },
      {
        id: undefined,
        title: '연말 워크숍 장소 예약',
        status: 'doing',
        priority: 'high',
        due: '2026-12-28',
        assignee_id: '1',
        incident_id: 'INC-2050',
      },
    );
  });

  it('shows the error block with retry when its chunk fails to load, then loads it on retry', async () => {
    // The connection drops for every fetch of the chunk (the preload and the import) until the
    // user retries.
    let offline = true;
    let refused = 0;
    await suite.context.route(/\/assets\/TasksScreen-[^/]*\.js$/, (route) => {
      if (!offline) return route.continue();
      refused += 1;
      return route.abort('connectionreset');
    });
    await signIn(suite.page, CEO);
    const menu = suite.page.getByRole('navigation', { name: '주 메뉴' });
    await menu.getByRole('link', { name: '업무' }).click();
    const alert = suite.page.locator('#main').getByRole('alert');
    await alert.getByText('화면을 표시하지 못했습니다. 다시 시도해 주세요.').waitFor();
    assert.ok(refused > 0);

    offline = false;
    await alert.getByRole('button', { name: '다시 시도' }).click();
    await suite.page.getByRole('heading', { level: 1, name: '집중할 일, 함께 할 일' }).waitFor();
    await menu.getByRole('link', { name: '통합 홈' }).click();
    await suite.page.getByRole('heading', { level: 1, name: HOME_TITLE }).waitFor();
  });

  it('looks finished, dark and light, wide and narrow', async () => {
    await signIn(suite.page, CEO);
    await suite.page
      .getByRole('navigation', { name: '주 메뉴' })
      .getByRole('link', { name: '업무' })
      .click();
    await suite.page.locator('.task-card').first().waitFor();
    await shots('tasks');
    await suite.page.setViewportSize({ width: 1440, height: 940 });
    await suite.page.locator('.task-card').first().click();
    await suite.page.getByRole('dialog', { name: '업무 수정' }).waitFor();
    await suite.page.waitForTimeout(400);
    assert.deepEqual(await cutOff(suite.page), [], 'task dialog');
    await screenshot(suite.page, 'task-dialog.png');
  });
});
