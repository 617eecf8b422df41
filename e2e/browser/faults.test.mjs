// Late, failed and lost answers against the reference server's fault injection: a write's answer
// belongs to the dialog opening that sent it, a failed read never leaves old figures on screen.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CEO, browserSuite, screenshot, signIn } from './harness.mjs';

const suite = browserSuite();

const button = (name) => (scope) => scope.getByRole('button', { name, exact: true }).first();
// By element, not role: an open dialog hides the table from the accessibility tree.
const memberButton = (member, name) => (scope) =>
  scope.locator('tr').filter({ hasText: member }).getByRole('button', { name, exact: true });

/** A field filled with the text of one opening; `read` gives back what the field holds. */
const textField = (label) => ({
  enter: (dialog, text) => dialog.getByLabel(label, { exact: true }).fill(text),
  read: (dialog) => dialog.getByLabel(label, { exact: true }).inputValue(),
});

// A select's name takes in its options' text too, so its label is matched as a prefix.
const selectField = (label) => ({
  enter: (dialog, value) => dialog.getByLabel(label).selectOption(value),
  read: (dialog) => dialog.getByLabel(label).inputValue(),
});

/**
 * Every dialog that writes: how to reach it from its screen (the last step opens it), the field
 * that tells one opening from another with a value for each, what else a valid form needs, its
 * submit button, its write as the server logs it, and what the screen says when a write whose
 * dialog was closed succeeds.
 */
const WRITES = [
  {
    name: 'new task',
    path: '/tasks',
    open: [button('새 업무')],
    field: textField('제목'),
    values: ['늦게 저장될 업무', '두 번째로 연 업무'],
    submit: '저장',
    write: ['POST', '/tasks'],
    done: '업무를 저장했습니다.',
  },
  {
    name: 'team invitation',
    path: '/team',
    open: [button('팀원 초대')],
    field: textField('회사 이메일'),
    values: ['late.invite@tarnwick.kr', 'second.invite@tarnwick.kr'],
    submit: '초대 토큰 생성',
    write: ['POST', '/invitations'],
    done: '초대 토큰을 만들었습니다.',
  },
  {
    name: 'HR record',
    path: '/team',
    open: [memberButton('윤가은', '인사 정보')],
    field: textField('인사 평가'),
    values: ['늦게 저장될 평가', '두 번째 평가'],
    submit: '저장',
    write: ['PATCH', '/team/'],
    done: '인사 정보를 저장했습니다.',
  },
  {
    name: 'member access',
    path: '/team',
    open: [memberButton('정하늘', '접근권한')],
    field: selectField('역할'),
    values: ['ENGINEER', 'FINANCE'],
    submit: '권한 적용 및 세션 회수',
    write: ['PATCH', '/team/'],
    done: '접근권한을 변경했습니다.',
  },
  {
    name: 'finance cost',
    path: '/finance',
    open: [button('비용 등록')],
    field: textField('내역'),
    values: ['늦게 등록될 비용', '두 번째 비용'],
    fill: async (dialog) => {
      await dialog.getByLabel('금액 (KRW)').fill('120000');
      await dialog.getByLabel('증빙 참조').fill('영수증 2026-1216');
    },
    submit: '등록',
    write: ['POST', '/finance/costs'],
    done: '비용을 등록했습니다.',
  },
  {
    name: 'document policy',
    path: '/documents',
    open: [
      (scope) => scope.getByRole('button', { name: /2026 인사 평가 기준\.md/ }),
      button('문서 접근권한'),
    ],
    field: textField('허용 역할 (쉼표 구분)'),
    values: ['HR', 'HR, FINANCE'],
    submit: '정책 저장',
    write: ['PUT', '/documents/'],
    done: '문서 정책을 저장했습니다.',
    // This dialog leaves its refusals to the screen's message line and stays open as it was.
    refusalOnScreen: true,
  },
  {
    name: 'mail compose',
    path: '/mail',
    open: [button('메일 작성')],
    field: textField('제목'),
    values: ['늦게 보내질 메일', '두 번째 메일'],
    fill: async (dialog) => {
      await dialog.getByLabel('보내는 사람 (From)').waitFor();
      await dialog.getByLabel('받는 사람 (쉼표 구분)').fill('junho.lee@tarnwick.kr');
      await dialog.getByLabel('본문').fill('본문');
    },
    submit: '테스트 큐로 보내기',
    write: ['POST', '/mail'],
    done: '메일 요청이 처리되었습니다.',
  },
  {
    name: 'mail campaign',
    path: '/mail',
    open: [button('캠페인'), button('새 캠페인')],
    field: textField('캠페인 이름'),
    values: ['늦게 만들어질 캠페인', '두 번째 캠페인'],
    fill: async (dialog) => {
      await dialog.getByLabel('보내는 사람 (From)').waitFor();
      await dialog.getByLabel('제목', { exact: true }).fill('점검 안내');
      await dialog.getByLabel('수신자 이메일 (줄 또는 쉼표 구분)').fill('junho.lee@tarnwick.kr');
      await dialog.getByLabel('본문').fill('점검 일정을 안내드립니다.');
    },
    submit: '초안 만들기',
    write: ['POST', '/campaigns'],
    done: '캠페인을 만들었습니다.',
  },
  {
    name: 'chat conversation',
    path: '/chat',
    open: [button('채널 / DM 만들기')],
    field: textField('이름'),
    values: ['늦게-만들어질-채널', '두-번째-채널'],
    fill: async (dialog) => {
      await dialog.getByLabel('대화 유형').selectOption('group');
      await dialog.getByLabel('참여자 (여러 명 선택 가능)').selectOption('4');
    },
    submit: '만들기',
    write: ['POST', '/channels'],
    done: '대화 공간을 만들었습니다.',
  },
];

async function go(page, path) {
  await page.evaluate((hash) => (location.hash = hash), `#${path}`);
  await page.waitForFunction((hash) => location.hash === hash, `#${path}`);
  await page.locator('main h1').first().waitFor();
}

async function openDialog(page, row) {
  for (const step of row.open) await step(page.getByRole('main')).click();
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  return dialog;
}

/** Waits until the server has received the row's write; the fault holds or refuses it. */
async function writeReceived(row) {
  const [method, path] = row.write;
  for (;;) {
    const calls = await suite.server.calls();
    if (calls.some((call) => call.startsWith(`${method} ${path}`))) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const fault = (row, spec) =>
  suite.server.api('POST', '/__test__/faults', {
    path: row.write[1],
    method: row.write[0],
    ...spec,
  });

const THEMES = ['dark', 'light'];

// By element, not role: the dialog left open hides the screen from the accessibility tree.
const doneNotice = (page, row) => page.locator('main .done-notice').filter({ hasText: row.done });

async function setTheme(page, theme) {
  const current = await page.evaluate(() => document.documentElement.dataset.theme);
  if (current !== theme) await page.getByRole('button', { name: '색상 테마 변경' }).click();
}

describe('a write answered after its dialog was closed', () => {
  for (const row of WRITES) {
    it(`${row.name}: reported on the screen, the next opening and its text untouched`, async () => {
      const { page } = suite;
      await signIn(page, CEO);
      await go(page, row.path);
      // Long enough that the next opening is typed in before the answer, short enough to wait out.
      await fault(row, { delay_ms: 4_000 });

      const first = await openDialog(page, row);
      await row.fill?.(first);
      await row.field.enter(first, row.values[0]);
      await suite.server.api('DELETE', '/__test__/calls');
      await first.getByRole('button', { name: row.submit, exact: true }).click();
      await writeReceived(row);
      await page.keyboard.press('Escape');
      await first.waitFor({ state: 'detached' });

      const second = await openDialog(page, row);
      await row.fill?.(second);
      await row.field.enter(second, row.values[1]);

      await doneNotice(page, row).waitFor();
      assert.equal(await second.isVisible(), true, 'the late answer closed the next opening');
      assert.equal(await row.field.read(second), row.values[1]);
      assert.equal(await second.getByRole('alert').count(), 0);
    });
  }

  it('shows its notice on the screen, dark and light, at 880 px', async () => {
    const { page } = suite;
    const row = WRITES[0];
    await page.setViewportSize({ width: 880, height: 900 });
    await signIn(page, CEO);
    for (const theme of THEMES) {
      await setTheme(page, theme);
      await go(page, row.path);
      await fault(row, { delay_ms: 1_500 });
      const first = await openDialog(page, row);
      await row.field.enter(first, `${row.values[0]} ${theme}`);
      await first.getByRole('button', { name: row.submit, exact: true }).click();
      await page.keyboard.press('Escape');
      await first.waitFor({ state: 'detached' });
      await doneNotice(page, row).waitFor();
      await screenshot(page, `faults-late-notice-880-${theme}.png`);
      // The next theme starts from a fresh screen, without the notice.
      await go(page, '/');
    }
  });
});

describe('a refused write', () => {
  const DETAIL = '잠시 후 다시 시도해 주세요. 서버가 요청을 처리하지 못했습니다.';

  for (const row of WRITES) {
    it(`${row.name}: the refusal shows in the dialog that sent it, its text kept`, async () => {
      const { page } = suite;
      await signIn(page, CEO);
      await go(page, row.path);
      await fault(row, { status: 409, detail: DETAIL });
      const dialog = await openDialog(page, row);
      await row.fill?.(dialog);
      await row.field.enter(dialog, row.values[0]);
      await dialog.getByRole('button', { name: row.submit, exact: true }).click();
      const shown = row.refusalOnScreen ? page.locator('main .error') : dialog;
      await shown.getByText(DETAIL).first().waitFor();
      assert.equal(await dialog.isVisible(), true);
      assert.equal(await row.field.read(dialog), row.values[0]);
    });
  }
});

describe('a mail send whose answer is lost after the server stored it', () => {
  it('stores the message once when the same opening sends again', async () => {
    const { page } = suite;
    const row = WRITES.find((candidate) => candidate.name === 'mail compose');
    await signIn(page, CEO);
    await go(page, row.path);
    // The injected faults answer instead of the server, never after it: the browser itself lets
    // the first send through and then cuts the connection before the answer reaches the page.
    const ids = [];
    await page.route('**/api/v1/mail', async (route) => {
      const request = route.request();
      if (request.method() !== 'POST') return route.continue();
      ids.push(JSON.parse(request.postData() ?? '{}').request_id);
      if (ids.length > 1) return route.continue();
      await route.fetch();
      await route.abort('connectionreset');
    });
    const dialog = await openDialog(page, row);
    await row.fill(dialog);
    await row.field.enter(dialog, '한 번만 저장될 메일');
    await dialog.getByRole('button', { name: row.submit, exact: true }).click();
    await dialog.getByRole('alert').waitFor();
    assert.equal(await row.field.read(dialog), '한 번만 저장될 메일');

    await dialog.getByRole('button', { name: row.submit, exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(ids.length, 2);
    assert.equal(ids[1], ids[0], 'the retry carries the first request id');
    await page
      .getByRole('navigation', { name: '메일 폴더' })
      .getByRole('button', { name: /보낸 편지함/ })
      .click();
    const sent = page
      .getByRole('list', { name: '메일 목록' })
      .getByRole('button', { name: /한 번만 저장될 메일/ });
    await sent.first().waitFor();
    assert.equal(await sent.count(), 1);
  });
});

/**
 * Each screen's read: where it is read, what only a good answer shows, and what the screen shows
 * in its place while the read fails.
 */
const READS = [
  {
    name: 'home service card',
    path: '/',
    read: '/monitoring',
    figure: (page) =>
      page
        .locator('section.kpi[aria-label="Quenda 서비스"]')
        .filter({ hasNotText: '최근 수집 기록 없음' }),
    placeholder: (page) =>
      page
        .locator('section.kpi[aria-label="Quenda 서비스"]')
        .filter({ hasText: '최근 수집 기록 없음' }),
  },
  {
    name: 'finance',
    path: '/finance',
    read: '/finance',
    figure: (page) => page.locator('main .kpi-value').filter({ hasText: /\d/ }),
    placeholder: (page) => page.getByRole('main').getByRole('alert'),
  },
  {
    name: 'tasks board',
    path: '/tasks',
    read: '/tasks',
    figure: (page) => page.locator('main .task-card'),
    placeholder: (page) => page.getByRole('main').getByRole('alert'),
  },
  {
    name: 'team table',
    path: '/team',
    read: '/team',
    figure: (page) => page.getByRole('main').getByRole('cell', { name: /윤가은/ }),
    placeholder: (page) => page.getByRole('main').getByRole('alert'),
  },
  {
    name: 'monitoring',
    path: '/monitoring',
    read: '/monitoring',
    figure: (page) => page.locator('main .kpi-value').filter({ hasText: /\d/ }),
    placeholder: (page) => page.getByRole('main').getByRole('alert'),
  },
];

/** Leaves the screen and comes back, so that it reads again. */
async function reread(page, path) {
  const heading = await page.locator('main h1').first().textContent();
  await go(page, path === '/settings' ? '/' : '/settings');
  // The address changes before the next screen has drawn: wait until the screen itself is gone.
  await page.waitForFunction(
    (before) => document.querySelector('main h1')?.textContent !== before,
    heading,
  );
  await go(page, path);
}

describe('a screen whose read fails after a good one', () => {
  for (const row of READS) {
    it(`${row.name}: placeholders while it fails, the figures again after a good read`, async () => {
      const { page } = suite;
      await signIn(page, CEO);
      await go(page, row.path);
      await row.figure(page).first().waitFor();

      await suite.server.api('POST', '/__test__/faults', {
        path: row.read,
        method: 'GET',
        times: 1_000,
        status: 503,
        detail: '일시적으로 데이터를 불러올 수 없습니다.',
      });
      await reread(page, row.path);
      await row.placeholder(page).first().waitFor();
      assert.equal(await row.figure(page).count(), 0, 'old figures beside the failure');

      await suite.server.api('DELETE', '/__test__/faults');
      await reread(page, row.path);
      await row.figure(page).first().waitFor();
    });
  }

  it('shows the placeholders, dark and light, at 880 px', async () => {
    const { page } = suite;
    await page.setViewportSize({ width: 880, height: 900 });
    await signIn(page, CEO);
    await suite.server.api('POST', '/__test__/faults', {
      path: '/monitoring',
      method: 'GET',
      times: 1_000,
      status: 503,
      detail: '일시적으로 데이터를 불러올 수 없습니다.',
    });
    for (const theme of THEMES) {
      await setTheme(page, theme);
      for (const row of READS.filter((candidate) => candidate.read === '/monitoring')) {
        await reread(page, row.path);
        await row.placeholder(page).first().waitFor();
        const name = row.path === '/' ? 'home' : row.path.slice(1);
        await screenshot(page, `faults-failed-read-${name}-880-${theme}.png`);
      }
    }
  });
});
