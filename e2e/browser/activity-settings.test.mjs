import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CEO, EMPLOYEE, browserSuite, screenshot, signIn, totp } from './harness.mjs';

const suite = browserSuite();

const HR = { email: 'gaeun.yoon@tarnwick.kr', secret: 'IM7OPV3TRIQSWJEKHXQ6J462GDCTRGX3' };
const EMPLOYEE_ID = '6';
const FIREFOX_WINDOWS =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:133.0) Gecko/20100101 Firefox/133.0';

/** A code the server still accepts for a member who already signed in during this test. */
const nextCode = async (account) =>
  (await suite.server.api('GET', `/__test__/otp?email=${encodeURIComponent(account.email)}`)).code;

/** Another client of the API, signed in as `account`, for the demo's own writes. */
async function apiAs(account, code = totp(account.secret)) {
  const base = `${suite.server.url}/api/v1`;
  const login = await fetch(`${base}/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: account.email, password: 'tarnwick-demo-2026', otp: code }),
  });
  assert.equal(login.status, 200);
  const { access_token } = await login.json();
  return async (method, path, body) => {
    const answer = await fetch(`${base}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${access_token}` },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return { status: answer.status, json: await answer.json() };
  };
}

const menu = (page) => page.getByRole('navigation', { name: '주 메뉴' });

async function openScreen(page, link, heading) {
  await menu(page).getByRole('link', { name: link }).click();
  await page.getByRole('heading', { level: 1, name: heading }).waitFor();
}

const overflow = (page) =>
  page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);

/** Screenshots in both themes (the page starts dark), each checked for sideways overflow. */
async function bothThemes(page, name) {
  for (const theme of ['dark', 'light']) {
    if (theme === 'light') {
      await page.getByRole('button', { name: '색상 테마 변경' }).click();
      await page.waitForTimeout(300);
    }
    assert.equal(await overflow(page), 0, `${name}-${theme} is wider than the window`);
    await screenshot(page, `${name}-${theme}.png`);
  }
  await page.getByRole('button', { name: '색상 테마 변경' }).click();
}

/** The open palette in both themes: its dialog hides the theme button, so close, switch, reopen. */
async function paletteInBothThemes(page, name) {
  const dialog = page.getByRole('dialog', { name: '통합 검색' });
  await screenshot(page, `${name}-dark.png`);
  for (const next of ['light', 'dark']) {
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: '색상 테마 변경' }).click();
    await page.keyboard.press('Control+k');
    await dialog.getByLabel('메뉴·업무·메일·대화 검색').waitFor();
    await page.waitForTimeout(300);
    if (next === 'light') await screenshot(page, `${name}-light.png`);
  }
}

describe('activity log', () => {
  it('exactly 100 events enable "다음"; the empty next page disables it', async () => {
    const { page } = suite;
    await signIn(page, CEO); // event 1
    const hr = await apiAs(HR); // event 2
    const task = (await hr('GET', '/tasks')).json.items[0];
    const { id, ...fields } = task;
    for (let n = 0; n < 97; n += 1)
      assert.equal((await hr('PATCH', `/tasks/${id}`, fields)).status, 200); // events 3 to 99
    await suite.server.api('POST', '/__test__/permissions', {
      email: HR.email,
      permissions: ['chat'],
    });
    assert.equal((await hr('PATCH', `/tasks/${id}`, fields)).status, 403); // event 100, refused

    await openScreen(page, '감사 기록', '모든 중요한 변화의 기록');
    const table = page.getByRole('table', { name: '감사 이벤트' });
    const rows = table.locator('tbody tr');
    await rows.first().waitFor();
    assert.equal(await rows.count(), 100);
    const pager = page.locator('.pagination');
    const next = pager.getByRole('button', { name: '다음' });
    const previous = pager.getByRole('button', { name: '이전' });
    assert.equal(await pager.getByText('1번째부터').count(), 1);
    assert.ok(await previous.isDisabled());
    assert.ok(await next.isEnabled());

    // The newest first: the refused write, its actor and target, shown amber.
    const newest = rows.first();
    assert.match(await newest.textContent(), /task\.update/);
    assert.equal(await newest.locator('code').first().textContent(), '2');
    assert.equal(await newest.locator('code').nth(1).textContent(), String(id));
    assert.equal(await newest.locator('.badge.amber').textContent(), 'denied');
    assert.equal(await rows.nth(1).locator('.badge.green').textContent(), 'success');
    await page.evaluate(() => window.scrollTo(0, 0));
    await bothThemes(page, 'activity');

    const emptyPage = page.waitForResponse((answer) =>
      answer.url().includes('/activity?offset=100'),
    );
    await next.click();
    await pager.getByText('101번째부터').waitFor();
    await emptyPage;
    // The button is turned off by the empty answer, which the rows show in the same render.
    await pager.getByRole('button', { name: '다음', disabled: true }).waitFor();
    assert.equal(await rows.count(), 0);
    assert.ok(await previous.isEnabled());

    await previous.click();
    await pager.getByText('1번째부터').waitFor();
    assert.equal(await rows.count(), 100);
    assert.ok(await next.isEnabled());
  });
});

describe('settings', () => {
  it("revoking the other device's session re-reads the list, and that device is signed out", async () => {
    const { page } = suite;
    await signIn(page, CEO);
    const laptopContext = await suite.browser.newContext({
      viewport: { width: 1280, height: 800 },
      userAgent: FIREFOX_WINDOWS,
    });
    try {
      const laptop = await laptopContext.newPage();
      await laptop.goto(`${suite.server.url}/`);
      await signIn(laptop, CEO, { code: await nextCode(CEO) });

      await openScreen(page, '설정', '안전하게 연결된 업무 공간');
      const devices = page.locator('.panel', {
        has: page.getByRole('heading', { name: '로그인된 기기' }),
      });
      const rows = devices.locator('.list-row');
      await rows.nth(1).waitFor();
      assert.equal(await rows.count(), 2);
      const other = rows.filter({ hasText: 'Firefox · Windows' });
      assert.match(await other.textContent(), / · 만료 /);

      await bothThemes(page, 'settings');

      await other.getByRole('button', { name: '세션 회수' }).click();
      await other.waitFor({ state: 'detached' });
      assert.equal(await rows.count(), 1);
      assert.match(await rows.first().textContent(), /Chrome · Linux/);

      // The laptop's next read meets the ended session; its refresh is refused and it is signed out.
      await menu(laptop).getByRole('link', { name: '업무' }).click();
      await laptop.getByRole('button', { name: '업무 공간 열기' }).waitFor();
      // The desk stays signed in.
      await openScreen(page, '업무', '집중할 일, 함께 할 일');
    } finally {
      await laptopContext.close();
    }
  });

  it('shows the integrations by permission and the fixed line for notifications in a browser', async () => {
    const { page } = suite;
    await signIn(page, EMPLOYEE);
    await openScreen(page, '설정', '안전하게 연결된 업무 공간');
    const integrations = page.locator('.panel', {
      has: page.getByRole('heading', { name: '서비스 연동' }),
    });
    assert.equal(await integrations.locator('.list-row').count(), 6);
    await integrations.getByRole('link', { name: '서명 관리 →' }).waitFor();
    assert.equal(await page.getByText('연동 대기').count(), 2);
    assert.equal(await page.getByText('개발 환경 · 선택').count(), 1);
    await page.getByRole('button', { name: 'OS 알림 허용 설정' }).click();
    await page
      .getByRole('alert')
      .getByText('OS 알림은 데스크톱 앱에서 사용할 수 있습니다.')
      .waitFor();

    await suite.server.api('POST', '/__test__/permissions', {
      email: EMPLOYEE.email,
      permissions: ['tasks'],
    });
    await page.reload();
    await signIn(page, EMPLOYEE, { code: await nextCode(EMPLOYEE) });
    await openScreen(page, '설정', '안전하게 연결된 업무 공간');
    await integrations.getByText('Quenda Agent').waitFor();
    assert.equal(await integrations.locator('.list-row').count(), 5);
  });

  it('looks finished at 880 px, dark and light', async () => {
    const { page } = suite;
    await page.setViewportSize({ width: 880, height: 940 });
    await signIn(page, CEO);
    await openScreen(page, '설정', '안전하게 연결된 업무 공간');
    await page.getByText('Chrome · Linux').waitFor();
    await bothThemes(page, 'settings-880');
    await openScreen(page, '감사 기록', '모든 중요한 변화의 기록');
    await page.locator('tbody tr').first().waitFor();
    await bothThemes(page, 'activity-880');
    await page.keyboard.press('Control+k');
    const searched = page.waitForResponse((answer) => answer.url().includes('/search?q='));
    await page.getByLabel('메뉴·업무·메일·대화 검색').fill('업무');
    await searched;
    await page.waitForTimeout(300);
    assert.equal(await overflow(page), 0);
    await paletteInBothThemes(page, 'search-palette-880');
  });
});

describe('search palette', () => {
  const palette = (page) => page.getByRole('dialog', { name: '통합 검색' });

  it('finds a task by a Korean word, opens the board, and keeps the text for the next opening', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await page.keyboard.press('Control+k');
    const dialog = palette(page);
    const field = dialog.getByLabel('메뉴·업무·메일·대화 검색');
    await field.waitFor();
    assert.ok(await field.evaluate((input) => document.activeElement === input));
    // With no text every menu entry is offered.
    assert.equal(await dialog.getByText('메뉴로 이동').count(), 10);

    await field.fill('재무');
    await dialog.getByRole('button', { name: /^재무/ }).waitFor();
    assert.equal(await dialog.getByText('메뉴로 이동').count(), 1);

    await field.fill('급여');
    const result = dialog.getByRole('button', { name: '업무 12월 급여 대장 검토 및 승인 요청' });
    await result.waitFor();
    await page.waitForTimeout(300);
    await paletteInBothThemes(page, 'search-palette');
    await result.waitFor();
    await result.click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByRole('heading', { level: 1, name: '집중할 일, 함께 할 일' }).waitFor();

    await page.getByRole('button', { name: /워크스페이스 검색/ }).click();
    assert.equal(await palette(page).getByLabel('메뉴·업무·메일·대화 검색').inputValue(), '급여');
    const calls = await suite.server.calls();
    assert.ok(!calls.some((call) => call.startsWith('GET /search?q=%EA%B8%89 ')));
    assert.ok(!calls.includes(`GET /search?q=${encodeURIComponent('급')}`));
  });

  it("finds a message of the member's own conversation, never one of a conversation they are not in, and opens the chat", async () => {
    const { page } = suite;
    await signIn(page, EMPLOYEE);
    await page.keyboard.press('Control+k');
    const dialog = palette(page);
    const answered = page.waitForResponse((answer) => answer.url().includes('/search?q='));
    // 회의 is said in the company-wide channel and in the leadership group, which 정하늘 is not in.
    await dialog.getByLabel('메뉴·업무·메일·대화 검색').fill('회의');
    const { items } = await (await answered).json();
    assert.deepEqual(
      items.filter((item) => item.type === '대화').map((item) => item.label),
      ['전체-공지 · 회고 장소는 3층 큰 회의실입니다. 원격 참여 링크는 캘린더에 넣어 두었어요.'],
    );
    const result = dialog.getByRole('button', { name: /^대화 전체-공지 · 회고 장소는/ });
    await result.waitFor();
    assert.equal(await dialog.locator('.search-result', { hasText: '경영-회의' }).count(), 0);
    await page.waitForTimeout(300);
    await paletteInBothThemes(page, 'search-palette-chat');
    await result.waitFor();
    await result.click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByRole('heading', { level: 1, name: '함께 나누는 대화' }).waitFor();
  });

  it('never offers what the member may not see', async () => {
    const { page } = suite;
    await suite.server.api('POST', '/__test__/permissions', {
      email: EMPLOYEE.email,
      permissions: ['chat'],
    });
    await signIn(page, EMPLOYEE);
    await page.keyboard.press('Control+k');
    const field = palette(page).getByLabel('메뉴·업무·메일·대화 검색');
    const answered = page.waitForResponse((answer) => answer.url().includes('/search?q='));
    await field.fill('급여');
    const body = await (await answered).json();
    assert.deepEqual(body, { items: [] });
    assert.equal(await palette(page).locator('.search-result').count(), 0);
    // No finance menu entry; the channel message about 재무팀 that this member may read is fine.
    await field.fill('재무');
    // The menu entries are matched as the field changes; the server's answer is shown after.
    await palette(page)
      .getByRole('button', { name: /^대화 .*재무팀/ })
      .waitFor();
    assert.equal(await palette(page).getByText('메뉴로 이동').count(), 0);
  });
});

describe('notification centre', () => {
  it('a task assigned by someone else shows a notification with the dot; marking it read clears the dot', async () => {
    const { page } = suite;
    await signIn(page, EMPLOYEE);
    const bell = page.getByRole('button', { name: '알림 센터' });
    await bell.waitFor();
    const dot = bell.locator('.notification-dot');
    await page.waitForResponse((answer) => answer.url().endsWith('/notifications'));
    assert.equal(await dot.count(), 0);

    const ceo = await apiAs(CEO);
    const created = await ceo('POST', '/tasks', {
      title: '브랜드 캠페인 시안 검토',
      status: 'todo',
      priority: 'high',
      due: '',
      assignee_id: EMPLOYEE_ID,
      incident_id: '',
    });
    assert.equal(created.status, 201);

    // The next poll (every 15 s) brings it.
    await dot.waitFor({ timeout: 20_000 });
    await bell.click();
    const dialog = page.getByRole('dialog', { name: '알림 센터' });
    const row = dialog.locator('.list-row').filter({
      hasText: '새 업무가 배정되었습니다: 브랜드 캠페인 시안 검토',
    });
    await row.waitFor();
    await page.waitForTimeout(300);
    await screenshot(page, 'notification-centre-dark.png');
    await row.getByRole('button', { name: '확인', exact: true }).click();
    await row.getByRole('button', { name: '확인됨' }).waitFor();
    await dialog.getByRole('button', { name: '닫기' }).click();
    await dot.waitFor({ state: 'detached' });
  });
});
