// The fault matrix of the writes, against the reference server's fault injection and the browser's
// offline switch: every writing dialog or form × {late success, late refusal, lost answer then
// reopened, offline}, and the writes that have no dialog (departure, suspension, month close, chat
// send) × a refusal after leaving the screen. The reads have their own file (read-faults).
// A new row in DIALOGS gets every fault without anyone remembering to add it.
import assert from 'node:assert/strict';
import { beforeEach, describe, it } from 'node:test';
import { DIALOGS, closeRow, openRow } from './dialogs.mjs';
import { CEO, browserSuite, screenshot, signIn } from './harness.mjs';
import { CONNECTION, THEMES, UNKNOWN, go, setTheme } from './faultSteps.mjs';

const suite = browserSuite();
// A row whose screen still fails it should say so in seconds, not hold the suite for half a minute.
beforeEach(() => suite.context.setDefaultTimeout(10_000));

/** Every dialog and form of the shared table that writes, with its write. */
const WRITES = DIALOGS.filter((row) => row.write).map((row) => ({ ...row, ...row.write }));

/** Waits until the server has received the row's write; the fault holds or refuses it. */
async function writeReceived(row) {
  const [method, path] = row.call;
  const limit = Date.now() + 10_000;
  for (;;) {
    if (Date.now() > limit) throw new Error(`the server never received ${method} ${path}`);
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

const DETAIL = '잠시 후 다시 시도해 주세요. 서버가 요청을 처리하지 못했습니다.';
/** Dialog rows: closed with Escape and opened again for the same subject. */
const DIALOG_WRITES = WRITES.filter((row) => !row.form);

/** Where the screen says what became of a write whose opening is gone. */
const screenLine = (page, text) => page.locator('main').getByText(text).first();

describe('a write refused after its opening was left', () => {
  for (const row of WRITES) {
    it(`${row.name}: the refusal on the screen's line, none in the next opening, kept values after`, async () => {
      const { page } = suite;
      await signIn(page, CEO);
      await go(page, row.path);
      await fault(row, { delay_ms: 3_000, status: 409, detail: DETAIL });

      const first = await openRow(page, row);
      await row.fill?.(first);
      await row.field.enter(first, row.values[0]);
      await suite.server.api('DELETE', '/__test__/calls');
      await first.getByRole('button', { name: row.submit, exact: true }).click();
      await writeReceived(row);

      const second = await nextOpening(page, row, first);
      await row.fill?.(second);
      await row.field.enter(second, row.values[1]);
      await screenLine(page, DETAIL).waitFor();
      assert.equal(
        await second.getByRole('alert').count(),
        0,
        'the refusal reached the next opening',
      );
      assert.equal(await row.field.read(second), row.values[1]);

      if (row.form) return;
      // The next opening of the same subject starts from what the refused one sent.
      const third = await nextOpening(page, row, second);
      assert.equal(await row.field.read(third), row.values[0]);
    });
  }
});

describe('a write whose answer is lost after its dialog was closed', () => {
  for (const row of DIALOG_WRITES) {
    it(`${row.name}: said as unknown, reopened from the kept values, stored once`, async () => {
      const { page } = suite;
      await signIn(page, CEO);
      await go(page, row.path);
      const [method, path] = row.call;
      let release = () => {};
      const closed = new Promise((resolve) => (release = resolve));
      const sent = [];
      // The server gets and stores the first send; its answer is then cut off before the page.
      await page.route(
        (url) => url.pathname.startsWith(`/api/v1${path}`),
        async (route) => {
          const request = route.request();
          if (request.method() !== method) return route.continue();
          sent.push({
            key: request.headers()['idempotency-key'],
            requestId: JSON.parse(request.postData() ?? '{}').request_id,
          });
          if (sent.length > 1) return route.continue();
          await closed;
          await route.fetch();
          await route.abort('connectionreset');
        },
      );

      const first = await openRow(page, row);
      await row.fill?.(first);
      await row.field.enter(first, row.values[0]);
      await first.getByRole('button', { name: row.submit, exact: true }).click();
      while (sent.length === 0) await new Promise((resolve) => setTimeout(resolve, 50));
      await closeRow(page, row, first);
      release();
      await screenLine(page, UNKNOWN).waitFor();

      const again = await openRow(page, row);
      assert.equal(await row.field.read(again), row.values[0], 'the kept values are gone');
      await row.fill?.(again);
      // Answered, not closed: an invitation's dialog stays open to show its token.
      const answered = page.waitForResponse(
        (response) =>
          response.request().method() === method &&
          new URL(response.url()).pathname.startsWith(`/api/v1${path}`),
      );
      await again.getByRole('button', { name: row.submit, exact: true }).click();
      await answered;
      assert.equal(sent.length, 2);
      if (method === 'POST') {
        const [one, two] = sent;
        const same =
          (one.key && one.key === two.key) || (one.requestId && one.requestId === two.requestId);
        assert.ok(same, 'the retry is not the same request: it would be stored twice');
      }
    });
  }
});

describe('a write pressed offline', () => {
  for (const row of WRITES) {
    it(`${row.name}: the connection text at once, the typing kept, nothing sent later`, async () => {
      const { page, context } = suite;
      await signIn(page, CEO);
      await go(page, row.path);
      const form = await openRow(page, row);
      await row.fill?.(form);
      await row.field.enter(form, row.values[0]);
      // A button that waits for a read of what was typed (a preview) is pressed once it is ready.
      const submit = form.getByRole('button', { name: row.submit, exact: true });
      await page.waitForFunction((button) => !button.disabled, await submit.elementHandle());
      await suite.server.api('DELETE', '/__test__/calls');
      await context.setOffline(true);
      await submit.click();
      const shown = row.refusedIn ? row.refusedIn(page) : form;
      await shown.getByText(CONNECTION).first().waitFor({ timeout: 3_000 });
      assert.equal(await row.field.read(form), row.values[0]);

      await context.setOffline(false);
      // Long enough for a paused write to go out on its own once the network is back.
      await page.waitForTimeout(1_500);
      const [method, path] = row.call;
      const calls = await suite.server.calls();
      assert.deepEqual(
        calls.filter((call) => call.startsWith(`${method} ${path}`)),
        [],
        'the write went out by itself when the network returned',
      );
    });
  }
});

const memberRow = (page, name) => page.locator('main tr').filter({ hasText: name });

/**
 * Writes that no dialog row covers: each is refused late, after the person has left the screen,
 * and the refusal must still reach them (the frame says it wherever they are).
 */
const LONE_WRITES = [
  {
    name: 'departure',
    path: '/team',
    call: ['PATCH', '/team/'],
    act: async (page) => {
      await memberRow(page, '정하늘')
        .getByRole('button', { name: '인사 정보', exact: true })
        .click();
      page.once('dialog', (prompt) => void prompt.accept());
      await page
        .getByRole('dialog')
        .getByRole('button', { name: '퇴사 처리 및 세션 회수' })
        .click();
    },
  },
  {
    name: 'suspension',
    path: '/team',
    call: ['PATCH', '/team/'],
    act: (page) =>
      memberRow(page, '정하늘').getByRole('button', { name: '일시중지', exact: true }).click(),
  },
  {
    name: 'month close',
    path: '/finance',
    call: ['POST', '/finance/close'],
    act: (page) => page.getByRole('button', { name: '기간 비용 입력 완료 확인' }).click(),
  },
  {
    name: 'chat send',
    path: '/chat',
    call: ['POST', '/channels/'],
    act: async (page) => {
      // A message is sent to the open conversation: the first one opens once the list arrives.
      await page.locator('main .chat-list button[aria-current="true"]').waitFor();
      await page.getByRole('textbox', { name: '메시지' }).fill('늦게 거절될 메시지');
      await page.keyboard.press('Control+Enter');
    },
  },
];

describe('a write refused after its screen was left', () => {
  for (const row of LONE_WRITES) {
    it(`${row.name}: the refusal reaches the person on the next screen`, async () => {
      const { page } = suite;
      await signIn(page, CEO);
      await go(page, row.path);
      await fault(row, { delay_ms: 2_000, status: 409, detail: DETAIL });
      await suite.server.api('DELETE', '/__test__/calls');
      await row.act(page);
      await writeReceived(row);
      await page.keyboard.press('Escape');
      await go(page, '/');
      await page.getByText(DETAIL).first().waitFor();
    });
  }
});

describe('the new fault states, seen', () => {
  it('shows offline, an unknown outcome and a frame report, dark and light, at 880 px', async () => {
    const { page, context } = suite;
    const row = WRITES.find((candidate) => candidate.name === 'new task');
    await page.setViewportSize({ width: 880, height: 900 });
    await signIn(page, CEO);
    let cut = false;
    // While `cut` holds, a save reaches the server and its answer is lost on the way back.
    await page.route(
      (url) => url.pathname === '/api/v1/tasks',
      async (route) => {
        if (route.request().method() !== 'POST' || !cut) return route.continue();
        await route.fetch();
        await route.abort('connectionreset');
      },
    );
    for (const theme of THEMES) {
      await setTheme(page, theme);
      await go(page, row.path);

      const offline = await openRow(page, row);
      await row.field.enter(offline, `오프라인 ${theme}`);
      await context.setOffline(true);
      await offline.getByRole('button', { name: row.submit, exact: true }).click();
      await offline.getByText(CONNECTION).waitFor();
      await screenshot(page, `faults-offline-880-${theme}.png`);
      await context.setOffline(false);
      await closeRow(page, row, offline);

      cut = true;
      const lost = await openRow(page, row);
      await row.field.enter(lost, `응답 유실 ${theme}`);
      await lost.getByRole('button', { name: row.submit, exact: true }).click();
      await lost.getByText(UNKNOWN).waitFor();
      await screenshot(page, `faults-unknown-880-${theme}.png`);
      cut = false;
      await closeRow(page, row, lost);

      await fault(row, { delay_ms: 1_500, status: 409, detail: DETAIL });
      const left = await openRow(page, row);
      await row.field.enter(left, `떠난 뒤 거절 ${theme}`);
      await left.getByRole('button', { name: row.submit, exact: true }).click();
      await closeRow(page, row, left);
      await go(page, '/');
      const report = page.getByRole('region', { name: '작업 결과' });
      await report.getByText(DETAIL).waitFor();
      await screenshot(page, `faults-frame-report-880-${theme}.png`);
      await report.getByRole('button', { name: /알림 닫기/ }).click();
    }
  });
});
