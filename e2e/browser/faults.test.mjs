// Late, failed and lost answers against the reference server's fault injection: a write's answer
// belongs to the dialog opening that sent it, a failed read never leaves old figures on screen.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { DIALOGS, closeRow, openRow } from './dialogs.mjs';
import { CEO, browserSuite, screenshot, signIn } from './harness.mjs';

const suite = browserSuite();

/** Every dialog and form of the shared table that writes, with its write. */
const WRITES = DIALOGS.filter((row) => row.write).map((row) => ({ ...row, ...row.write }));

async function go(page, path) {
  await page.evaluate((hash) => (location.hash = hash), `#${path}`);
  await page.waitForFunction((hash) => location.hash === hash, `#${path}`);
  await page.locator('main h1').first().waitFor();
}

/** Waits until the server has received the row's write; the fault holds or refuses it. */
async function writeReceived(row) {
  const [method, path] = row.call;
  for (;;) {
    const calls = await suite.server.calls();
    if (calls.some((call) => call.startsWith(`${method} ${path}`))) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const fault = (row, spec) =>
  suite.server.api('POST', '/__test__/faults', {
    path: row.call[1],
    method: row.call[0],
    ...spec,
  });

const THEMES = ['dark', 'light'];

// By element, not role: the dialog left open hides the screen from the accessibility tree.
const doneNotice = (page, row) => page.locator('main').getByText(row.done, { exact: true }).first();

/**
 * Whether the page has had the answer to the row's write: set from the moment the answer reaches
 * the page, so that a test can tell the answer was still held while it did something else.
 */
function watchAnswer(page, row) {
  const [method, path] = row.call;
  const seen = { answered: false };
  page.on('response', (response) => {
    const request = response.request();
    if (request.method() !== method) return;
    if (new URL(request.url()).pathname.startsWith(`/api/v1${path}`)) seen.answered = true;
  });
  return seen;
}

/** The next opening: the row's own way to it, or its dialog closed and opened again. */
async function nextOpening(page, row, first) {
  if (!row.next) {
    await closeRow(page, row, first);
    return openRow(page, row);
  }
  await row.next(page);
  return row.form(page);
}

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
      await fault(row, { delay_ms: 6_000 });

      const first = await openRow(page, row);
      await row.fill?.(first);
      await row.field.enter(first, row.values[0]);
      await suite.server.api('DELETE', '/__test__/calls');
      const answer = watchAnswer(page, row);
      await first.getByRole('button', { name: row.submit, exact: true }).click();
      await writeReceived(row);

      const second = await nextOpening(page, row, first);
      await row.fill?.(second);
      await row.field.enter(second, row.values[1]);
      assert.equal(
        answer.answered,
        false,
        'the first answer came before the next opening was typed in',
      );

      await doneNotice(page, row).waitFor();
      assert.equal(answer.answered, true);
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
      const first = await openRow(page, row);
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
      const dialog = await openRow(page, row);
      await row.fill?.(dialog);
      await row.field.enter(dialog, row.values[0]);
      await dialog.getByRole('button', { name: row.submit, exact: true }).click();
      const shown = row.refusedIn ? row.refusedIn(page) : dialog;
      await shown.getByText(DETAIL).first().waitFor();
      assert.equal(await dialog.isVisible(), true);
      assert.equal(await row.field.read(dialog), row.values[0]);
    });
  }
});

describe('a mail send whose answer is lost after the server stored it', () => {
  it('stores the message once when the same opening sends again', async () => {
    const { page } = suite;
    // The one write that carries a request id for its retries.
    const [row, ...others] = WRITES.filter((candidate) => candidate.requestId);
    assert.equal(others.length, 0);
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
    const dialog = await openRow(page, row);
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
    for (const theme of THEMES) {
      await setTheme(page, theme);
      for (const row of READS) {
        await suite.server.api('POST', '/__test__/faults', {
          path: row.read,
          method: 'GET',
          times: 1_000,
          status: 503,
          detail: '일시적으로 데이터를 불러올 수 없습니다.',
        });
        await reread(page, row.path);
        await row.placeholder(page).first().waitFor();
        const name = row.path === '/' ? 'home' : row.path.slice(1);
        await screenshot(page, `faults-failed-read-${name}-880-${theme}.png`);
        await suite.server.api('DELETE', '/__test__/faults');
      }
    }
  });
});
