// The fault matrix of the reads, against the reference server's fault injection and the browser's
// offline switch: every read × {failure after a good answer then a good one again, offline, a poll
// that fails while its screen stays}. A new row in READS gets every fault without anyone
// remembering to add it. Reading changes nothing, so each fault's rows share one signed-in page.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { afterEach, before, describe, it } from 'node:test';
import { CEO, accessToken, browserSuite, screenshot } from './harness.mjs';
import { CONNECTION, SIGNATURES_ROUTE, THEMES, go, setTheme } from './faultSteps.mjs';

const suite = browserSuite({ perTest: false });

/** Reset data and one signed-in page for the rows that follow; a row that fails says so in seconds. */
async function freshPage() {
  const page = await suite.signedIn(CEO);
  suite.context.setDefaultTimeout(10_000);
  ceoToken = undefined;
  return page;
}

/** Puts the page back for the next row: no fault, the network on, nothing open over the screen. */
async function recover() {
  await suite.server.api('DELETE', '/__test__/faults');
  await suite.context.setOffline(false);
  await suite.page.keyboard.press('Escape');
  // A row that failed half way may have lost the session: the next row starts signed in again.
  if (!(await suite.page.getByRole('navigation', { name: '주 메뉴' }).isVisible()))
    await freshPage();
}

let ceoToken;
/** The CEO's own call through the API, beside the page, to set up what a good answer shows. */
async function asCeo(method, path, body) {
  ceoToken ??= await accessToken(suite.server, CEO);
  const response = await fetch(`${suite.server.url}/api/v1${path}`, {
    method,
    headers: { Authorization: `Bearer ${ceoToken}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok)
    throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
  return response.json();
}

const firstMailbox = async () => (await asCeo('GET', '/mailboxes')).items[0].id;

/** A mail scheduled for tomorrow, so the send queue has something still to come. */
async function scheduleMail() {
  await asCeo('POST', '/mail', {
    mailbox_id: await firstMailbox(),
    to: ['guest@example.com'],
    subject: '예약 발송',
    body: '내일 보낼 메일입니다.',
    draft: false,
    in_reply_to: '',
    signature_id: 'default',
    request_id: randomUUID(),
    message_kind: 'new',
    quoted_body: '',
    draft_id: null,
    send_at: new Date(Date.now() + 24 * 3_600_000).toISOString(),
  });
}

async function draftCampaign() {
  await asCeo('POST', '/campaigns', {
    title: '분기 안내',
    subject: '분기 안내',
    body: '다음 분기 일정입니다.',
    purpose: 'operational',
    mailbox_id: await firstMailbox(),
    signature_id: 'default',
    recipients: [{ email: 'guest@example.com', consent: true }],
  });
}

const READ_DETAIL = '일시적으로 데이터를 불러올 수 없습니다.';

/**
 * Every read of the client: where it is read (`path`, and `open` for what must be shown first),
 * what only a good answer shows (`figure`, where the screen has one to check), and, when its screen
 * names a placeholder other than the failure's text, `placeholder`. `poll` is its repeat, for the
 * reads that repeat often enough to wait for. `prepare` sets up the server so that a good answer
 * shows something the failure does not. `frame` marks a read of the frame, which leaving a
 * screen does not read again: its next poll does. A fault meets every read under `read`, or with
 * `exact` that read alone.
 */
const MAIL_PENDING = '메일 제공자 확인 중';
const homeCard = (page, title) => page.locator(`main section.kpi[aria-label="${title}"]`);

const settingsRow = (page, label) => page.locator('main .list-row').filter({ hasText: label });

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
  // Home shows no error block: a failed read leaves its data absent, and the figure its placeholder.
  {
    name: 'home overview',
    path: '/',
    read: '/overview',
    figure: (page) => page.locator('main .panel-note').filter({ hasNotText: MAIL_PENDING }),
    placeholder: (page) => page.locator('main .panel-note').filter({ hasText: MAIL_PENDING }),
  },
  {
    name: 'home notices',
    path: '/',
    read: '/notices',
    figure: (page) => page.locator('main article.notice'),
    // An absent list leaves the panel's body empty, with no text of its own.
    placeholder: (page) =>
      page
        .locator('main section.panel')
        .filter({ hasText: '최근 공지' })
        .filter({ hasNot: page.locator('article.notice') }),
  },
  {
    name: 'home tasks',
    path: '/',
    read: '/tasks',
    figure: (page) => page.locator('main .focus-list .list-row'),
    placeholder: (page) => page.getByText('등록된 업무가 없습니다. 팀의 첫 업무를 만들어 보세요.'),
  },
  {
    name: 'home finance',
    path: '/',
    read: '/finance',
    figure: (page) => homeCard(page, '이번 달 순매출').filter({ hasNotText: '확정 불가' }),
    placeholder: (page) => homeCard(page, '이번 달 순매출').filter({ hasText: '확정 불가' }),
  },
  {
    name: 'finance',
    path: '/finance',
    read: '/finance',
    figure: (page) => page.locator('main .kpi-value').filter({ hasText: /\d/ }),
  },
  {
    name: 'tasks board',
    path: '/tasks',
    read: '/tasks',
    figure: (page) => page.locator('main .task-card'),
  },
  {
    name: 'team table',
    path: '/team',
    read: '/team',
    figure: (page) => page.getByRole('main').getByRole('cell', { name: /윤가은/ }),
  },
  {
    name: 'monitoring',
    path: '/monitoring',
    read: '/monitoring',
    figure: (page) => page.locator('main .kpi-value').filter({ hasText: /\d/ }),
  },
  { name: 'incidents', path: '/monitoring', read: '/incidents', poll: 15_000 },
  {
    name: 'documents list',
    path: '/documents',
    read: '/documents',
    figure: (page) =>
      page.getByRole('main').getByRole('button', { name: /2026 인사 평가 기준\.md/ }),
  },
  {
    name: 'document preview',
    path: '/documents',
    read: '/documents/',
    open: (page) =>
      page
        .getByRole('main')
        .getByRole('button', { name: /2026 인사 평가 기준\.md/ })
        .click(),
  },
  { name: 'activity', path: '/activity', read: '/activity' },
  {
    // A failed read shows no error, only the badges' "false" texts: the workspace is made to
    // require codes so that the good answer reads otherwise.
    name: 'settings',
    path: '/settings',
    read: '/settings',
    prepare: () => suite.server.api('POST', '/__test__/config', { mfa_required: true }),
    figure: (page) => settingsRow(page, 'MFA 필수 정책').filter({ hasText: '활성' }),
    placeholder: (page) =>
      settingsRow(page, 'MFA 필수 정책').filter({ hasText: '개발 환경 · 선택' }),
  },
  { name: 'sessions', path: '/settings', read: '/sessions' },
  // Mail and chat show no error line for a failed read: the area it fills shows its empty state.
  {
    name: 'mailboxes',
    path: '/mail',
    read: '/mailboxes',
    figure: (page) =>
      page.locator('main .mail-folders select').filter({ has: page.locator('option') }),
    placeholder: (page) =>
      page.locator('main .mail-folders select').filter({ hasNot: page.locator('option') }),
  },
  {
    name: 'mail folder',
    path: '/mail',
    read: '/mail',
    exact: true,
    poll: 10_000,
    figure: (page) => page.locator('main .mail-row'),
    placeholder: (page) => page.getByText('이 폴더는 비어 있습니다.'),
  },
  {
    // The panel lists only sends still to come: a scheduled one is made for the good answer.
    name: 'send queue',
    path: '/mail',
    read: '/mail/queue',
    poll: 5_000,
    prepare: () => scheduleMail(),
    figure: (page) => page.locator('main .mail-queue'),
    placeholder: (page) =>
      page.locator('main .mail').filter({ hasNot: page.locator('.mail-queue') }),
  },
  {
    name: 'campaigns',
    path: '/mail',
    read: '/campaigns',
    prepare: () => draftCampaign(),
    open: (page) =>
      page.getByRole('main').getByRole('button', { name: '캠페인', exact: true }).click(),
    figure: (page) => page.locator('main .mail-campaigns li'),
    placeholder: (page) => page.getByText('캠페인을 만들고 승인한 후 테스트 큐에 예약하세요.'),
  },
  {
    name: 'chat channels',
    path: '/chat',
    read: '/channels',
    exact: true,
    figure: (page) => page.locator('main .chat-list li'),
    placeholder: (page) => page.locator('main .chat-list').filter({ hasNot: page.locator('li') }),
  },
  {
    name: 'chat messages',
    path: '/chat',
    read: '/channels/',
    poll: 10_000,
    figure: (page) => page.locator('main .chat-message'),
    placeholder: (page) => page.getByText('첫 메시지로 대화를 시작해 보세요.'),
  },
  {
    name: 'notifications',
    path: '/',
    read: '/notifications',
    poll: 15_000,
    frame: true,
    open: (page) => page.locator('.notification-bell').click(),
  },
  {
    name: 'search',
    path: '/',
    read: '/search',
    open: async (page) => {
      await page.getByRole('button', { name: /워크스페이스 검색/ }).click();
      await page.getByLabel('메뉴·업무·메일·대화 검색').fill('보고');
    },
  },
  { name: 'signature context', path: SIGNATURES_ROUTE, read: '/email/signatures/context' },
  { name: 'signature templates', path: SIGNATURES_ROUTE, read: '/email/signatures/templates' },
  {
    name: 'signature preview',
    path: SIGNATURES_ROUTE,
    read: '/email/signatures/preview',
    // The preview is read with the whole preference as its body.
    method: 'POST',
  },
];

/** What the screen shows while the read fails: the placeholder it names, or the failure's text. */
const placeholderOf = (row, page, text = READ_DETAIL) =>
  row.placeholder ? row.placeholder(page) : page.getByText(text);

const failReads = (row) =>
  suite.server.api('POST', '/__test__/faults', {
    path: row.read,
    exact: row.exact ?? false,
    method: row.method ?? 'GET',
    times: 1_000,
    status: 503,
    detail: READ_DETAIL,
  });

/** Leaves the screen and comes back, so that it reads again. */
async function reread(page, path) {
  // A dialog the row opened (the bell, the palette) would cover the screen it goes back to.
  await page.keyboard.press('Escape');
  // Home draws its heading without any read, so it is the way out also while offline.
  const away = path === '/' ? '/settings' : '/';
  // Already there (the row before ended on it), `go` has nothing to wait for.
  await go(page, away);
  await go(page, path);
}

/** Opens the row's screen afresh (after what `prepare` made) and waits for a good answer. */
async function showRead(page, row) {
  await row.prepare?.();
  await reread(page, row.path);
  await row.open?.(page);
  if (row.figure) await row.figure(page).first().waitFor();
}

/** How long the read takes to be read again once its screen was left and shown again. */
const rereadWithin = (row) => (row.frame ? row.poll + 5_000 : undefined);

const readSince = async (row) =>
  (await suite.server.calls()).filter((call) =>
    call.startsWith(`${row.method ?? 'GET'} ${row.read}`),
  ).length;

describe('a read that fails after a good one, then succeeds again', () => {
  before(freshPage);
  afterEach(recover);
  for (const row of READS) {
    it(`${row.name}: its placeholder while it fails, no old figures, the figures again after`, async () => {
      const { page } = suite;
      await showRead(page, row);

      await failReads(row);
      await reread(page, row.path);
      await row.open?.(page);
      await placeholderOf(row, page)
        .first()
        .waitFor({ timeout: rereadWithin(row) });
      if (row.figure)
        assert.equal(await row.figure(page).count(), 0, 'old figures beside the failure');

      await suite.server.api('DELETE', '/__test__/faults');
      await reread(page, row.path);
      await row.open?.(page);
      if (row.figure) await row.figure(page).first().waitFor();
      else
        await placeholderOf(row, page)
          .first()
          .waitFor({ state: 'detached', timeout: rereadWithin(row) });
    });
  }
});

describe('a read while the machine is offline', () => {
  before(async () => {
    const page = await freshPage();
    // The screens left on the way back are loaded while online: offline, their chunks could not be.
    await go(page, '/settings');
    await go(page, '/');
  });
  afterEach(recover);
  for (const row of READS) {
    it(`${row.name}: the connection text, and a good read once the network returns`, async () => {
      const { page, context } = suite;
      await showRead(page, row);
      await context.setOffline(true);
      await reread(page, row.path);
      await row.open?.(page);
      await placeholderOf(row, page, CONNECTION)
        .first()
        .waitFor({ timeout: rereadWithin(row) });
      if (row.figure) assert.equal(await row.figure(page).count(), 0, 'old figures while offline');

      await suite.server.api('DELETE', '/__test__/calls');
      await context.setOffline(false);
      // The returning network reads again by itself: no navigation here.
      await page.waitForFunction(() => navigator.onLine);
      await new Promise((resolve) => setTimeout(resolve, 1_500));
      assert.ok((await readSince(row)) > 0, 'nothing was read again when the network returned');
      if (row.figure) await row.figure(page).first().waitFor();
    });
  }
});

describe('a poll that fails while the screen stays', () => {
  before(freshPage);
  afterEach(recover);
  for (const row of READS.filter((candidate) => candidate.poll)) {
    it(`${row.name}: the failure shows without leaving the screen, then the next good poll`, async () => {
      const { page } = suite;
      await showRead(page, row);
      await failReads(row);
      await placeholderOf(row, page)
        .first()
        .waitFor({ timeout: row.poll + 5_000 });
      if (row.figure)
        assert.equal(await row.figure(page).count(), 0, 'old figures beside the failure');
      await suite.server.api('DELETE', '/__test__/faults');
      await placeholderOf(row, page)
        .first()
        .waitFor({ state: 'detached', timeout: row.poll + 5_000 });
    });
  }
});

describe('failed reads, seen', () => {
  before(freshPage);
  afterEach(recover);
  it('shows the placeholders, dark and light, at 880 px', async () => {
    const { page } = suite;
    await page.setViewportSize({ width: 880, height: 900 });
    for (const theme of THEMES) {
      await setTheme(page, theme);
      for (const row of READS.filter((candidate) => candidate.figure)) {
        await failReads(row);
        // Taken once the failure has been answered: a placeholder that is only an absence (the
        // queue panel) shows before the screen has read anything.
        const failed = page.waitForResponse(
          (response) =>
            response.status() === 503 &&
            new URL(response.url()).pathname.startsWith(`/api/v1${row.read}`),
        );
        await reread(page, row.path);
        await row.open?.(page);
        await failed;
        await placeholderOf(row, page).first().waitFor();
        const name = row.name.replaceAll(' ', '-');
        await screenshot(page, `faults-failed-read-${name}-880-${theme}.png`);
        await suite.server.api('DELETE', '/__test__/faults');
      }
    }
  });
});
