import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { describe, it } from 'node:test';
import PostalMime from 'postal-mime';
import { CEO, browserSuite, openPage, screenshot, signIn } from './harness.mjs';

const suite = browserSuite();
const ENGINEER = { email: 'junho.lee@tarnwick.kr', secret: 'FG2JZUHFKPLCEEDPHL2S2MBGRR4OFWOP' };
const QUEUE_SUMMARY = '내 발송 큐 · 예약 및 처리 상태';

async function openMail(page) {
  await page.goto(`${page.url().split('#')[0]}#/mail`);
  await page.getByRole('heading', { level: 1, name: '메일' }).waitFor();
  await page
    .getByRole('list', { name: '메일 목록' })
    .or(page.getByText('이 폴더는 비어 있습니다.'))
    .waitFor();
}

const dialog = (page) => page.getByRole('dialog');
const row = (page, subject) =>
  page.getByRole('list', { name: '메일 목록' }).getByRole('button', { name: subject });

async function fillCompose(page, { to, subject, body }) {
  const form = dialog(page);
  // The picker's identity is read before the form is used, so the send names the right sender.
  await form.getByLabel('보내는 사람 (From)').waitFor();
  if (to !== undefined) await form.getByLabel('받는 사람 (쉼표 구분)').fill(to);
  if (body !== undefined) await form.getByLabel('본문').fill(body);
  if (subject !== undefined) await form.getByLabel('제목').fill(subject);
}

/** The JSON body of the next POST /mail made while `action` runs. */
async function nextSend(page, action) {
  const [request] = await Promise.all([
    page.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/api/v1/mail')),
    action(),
  ]);
  const response = await request.response();
  return { sent: JSON.parse(request.postData() ?? '{}'), answer: await response?.json() };
}

async function folder(page, label) {
  await page
    .getByRole('navigation', { name: '메일 폴더' })
    .getByRole('button', { name: label })
    .click();
}

async function setTheme(page, theme) {
  const current = await page.evaluate(() => document.documentElement.dataset.theme);
  if (current !== theme) await page.getByRole('button', { name: '색상 테마 변경' }).click();
  await page.waitForTimeout(400);
}

async function signedInAs(account) {
  const { context, page } = await openPage(suite.browser, suite.server);
  await signIn(page, account);
  await openMail(page);
  return { context, page };
}

describe('mail', () => {
  it('carries a mail to the other account and threads its reply', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openMail(page);
    await page.getByRole('button', { name: '메일 작성' }).click();
    await fillCompose(page, {
      to: 'junho.lee@tarnwick.kr',
      subject: '주간 배포 점검',
      body: '금요일 배포 전에 점검표를 확인해 주세요.',
    });
    const first = await nextSend(page, () =>
      dialog(page).getByRole('button', { name: '테스트 큐로 보내기' }).click(),
    );
    assert.equal(first.sent.message_kind, 'new');
    await dialog(page).waitFor({ state: 'detached' });
    // The queue shows the send until it is done, then the panel goes.
    await page.getByText(QUEUE_SUMMARY).waitFor();
    await page.getByText(QUEUE_SUMMARY).waitFor({ state: 'detached', timeout: 30_000 });

    const engineer = await signedInAs(ENGINEER);
    try {
      await row(engineer.page, /주간 배포 점검/).click();
      await engineer.page.getByText('seojin.han@tarnwick.kr → junho.lee@tarnwick.kr').waitFor();
      await engineer.page.getByRole('button', { name: '답장' }).click();
      const form = dialog(engineer.page);
      assert.equal(await form.getByLabel('제목').inputValue(), 'Re: 주간 배포 점검');
      assert.equal(
        await form.getByLabel('받는 사람 (쉼표 구분)').inputValue(),
        'seojin.han@tarnwick.kr',
      );
      await fillCompose(engineer.page, { body: '점검표 확인했습니다.' });
      const reply = await nextSend(engineer.page, () =>
        form.getByRole('button', { name: '테스트 큐로 보내기' }).click(),
      );
      assert.equal(reply.sent.in_reply_to, first.answer.message_id);
      assert.equal(reply.sent.quoted_body, '금요일 배포 전에 점검표를 확인해 주세요.');
    } finally {
      await engineer.context.close();
    }
    // The folder is read again every ten seconds.
    await row(page, /Re: 주간 배포 점검/).waitFor({ timeout: 30_000 });
    await row(page, /Re: 주간 배포 점검/).click();
    await page.getByText('junho.lee@tarnwick.kr → seojin.han@tarnwick.kr').waitFor();
    const html = page.frameLocator('iframe[title="보낸 메일 HTML"]');
    await html.getByText('점검표 확인했습니다.').waitFor();
    await html.getByText('금요일 배포 전에 점검표를 확인해 주세요.').waitFor();
    for (const theme of ['dark', 'light']) {
      await setTheme(page, theme);
      await page.setViewportSize({ width: 1440, height: 940 });
      await screenshot(page, `mail-${theme}.png`);
      await page.setViewportSize({ width: 880, height: 940 });
      await screenshot(page, `mail-narrow-${theme}.png`);
    }
  });

  it('composes from a shared mailbox, signed under its brand’s policy', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openMail(page);
    await page
      .getByRole('navigation', { name: '메일 폴더' })
      .getByLabel('메일함')
      .selectOption({ label: '공용 · 피플팀 (people@tarnwick.kr)' });
    const form = dialog(page);
    await page.setViewportSize({ width: 880, height: 940 });
    for (const theme of ['dark', 'light']) {
      await setTheme(page, theme);
      await page.getByRole('button', { name: '메일 작성' }).click();
      await fillCompose(page, {
        to: 'junho.lee@tarnwick.kr',
        subject: '피플팀 공지',
        body: '다음 주 워크숍 안내입니다.',
      });
      assert.equal(await form.getByLabel('보내는 사람 (From)').inputValue(), 'mbx-shared-people');
      // Tarnwick's policy requires a signature, so "none" is not offered for its shared mailbox.
      const none = form.getByLabel('이메일 서명').locator('option[value="none"]');
      assert.equal(await none.count(), 0);
      await screenshot(page, `mail-shared-compose-${theme}.png`);
      if (theme === 'dark') {
        await page.keyboard.press('Escape');
        await form.waitFor({ state: 'detached' });
      }
    }
    const { sent, answer } = await nextSend(page, () =>
      form.getByRole('button', { name: '테스트 큐로 보내기' }).click(),
    );
    assert.equal(sent.mailbox_id, 'mbx-shared-people');
    assert.equal(answer.from, 'people@tarnwick.kr');
    assert.equal(answer.html.match(/class="tw-signature"/g)?.length, 1);
    assert.match(answer.html, /people@tarnwick\.kr/);
    await form.waitFor({ state: 'detached' });
  });

  it('saves a draft on Enter in the subject and resumes it intact', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openMail(page);
    await page.getByRole('button', { name: '메일 작성' }).click();
    await fillCompose(page, {
      to: 'minji.choi@tarnwick.kr, partner@example.com',
      body: '초안 본문\n둘째 줄',
    });
    const subject = dialog(page).getByLabel('제목');
    await subject.fill('견적 회신 초안');
    const saved = await nextSend(page, () => subject.press('Enter'));
    assert.equal(saved.sent.draft, true);
    await dialog(page).waitFor({ state: 'detached' });

    await folder(page, '임시 보관함');
    await row(page, /견적 회신 초안/).click();
    const form = dialog(page);
    // Resumed twice, once per theme: the second opening starts from the draft again.
    for (const theme of ['dark', 'light']) {
      await setTheme(page, theme);
      await page.getByRole('button', { name: '임시 저장 이어쓰기' }).click();
      assert.equal(
        await form.getByLabel('받는 사람 (쉼표 구분)').inputValue(),
        'minji.choi@tarnwick.kr, partner@example.com',
      );
      assert.equal(await form.getByLabel('제목').inputValue(), '견적 회신 초안');
      assert.equal(await form.getByLabel('본문').inputValue(), '초안 본문\n둘째 줄');
      await screenshot(page, `mail-compose-${theme}.png`);
      if (theme === 'dark') {
        await form.getByLabel('본문').fill('버려질 수정');
        await page.keyboard.press('Escape');
        await form.waitFor({ state: 'detached' });
      }
    }
    const sent = await nextSend(page, () =>
      form.getByRole('button', { name: '테스트 큐로 보내기' }).click(),
    );
    assert.equal(sent.sent.draft_id, saved.answer.id);
    assert.equal(sent.sent.request_id === saved.sent.request_id, false);
    await dialog(page).waitFor({ state: 'detached' });
    await page.getByText('이 폴더는 비어 있습니다.').waitFor();
  });

  it('refuses a compose without a valid recipient and keeps what was typed', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openMail(page);
    await page.getByRole('button', { name: '메일 작성' }).click();
    await fillCompose(page, { to: 'junho.lee', subject: '제목', body: '본문' });
    await dialog(page).getByRole('button', { name: '테스트 큐로 보내기' }).click();
    await dialog(page).getByText('올바른 이메일 주소가 아닙니다: junho.lee').waitFor();
    assert.equal(await dialog(page).getByLabel('본문').inputValue(), '본문');
    assert.deepEqual(
      (await suite.server.calls()).filter((call) => call === 'POST /mail'),
      [],
    );
  });

  it('shows a scheduled send in the queue until it is due and done', async () => {
    const { page, server } = suite;
    await signIn(page, CEO);
    await openMail(page);
    await page.getByRole('button', { name: '메일 작성' }).click();
    await fillCompose(page, {
      to: 'junho.lee@tarnwick.kr',
      subject: '예약 발송',
      body: '내일 봬요.',
    });
    const local = await page.evaluate(() => {
      const later = new Date(Date.now() + 3 * 3600_000);
      const pad = (value) => String(value).padStart(2, '0');
      return `${later.getFullYear()}-${pad(later.getMonth() + 1)}-${pad(later.getDate())}T${pad(later.getHours())}:${pad(later.getMinutes())}`;
    });
    await dialog(page).getByLabel('예약 시간 (선택 · 기기 현지 시간)').fill(local);
    const { sent } = await nextSend(page, () =>
      dialog(page).getByRole('button', { name: '테스트 큐로 보내기' }).click(),
    );
    assert.match(sent.send_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:00\.000Z$/);
    assert.equal(new Date(sent.send_at).getTime() - Date.now() > 2 * 3600_000, true);
    await page.getByText(QUEUE_SUMMARY).click();
    await page.locator('.mail-queue').getByText('대기 / 예약').waitFor();
    // Two more reads of the queue answered: the server had its chance to send early in between.
    for (let poll = 0; poll < 2; poll += 1) {
      await page.waitForResponse((response) => response.url().endsWith('/api/v1/mail/queue'));
    }
    await page.locator('.mail-queue').getByText('대기 / 예약').waitFor();

    await server.api('POST', '/__test__/mail-due');
    await page.getByText(QUEUE_SUMMARY).waitFor({ state: 'detached', timeout: 30_000 });
    await folder(page, '보낸 편지함');
    await row(page, /예약 발송/)
      .getByText('sent')
      .waitFor({ timeout: 15_000 });
  });

  it('never runs a script from a message and loads none of its remote images', async () => {
    const { page } = suite;
    // Only what reaches the network counts: Chromium also reports an attempt its content security
    // policy blocked as a request, which never leaves the page and never reaches a route.
    const remote = [];
    const leaving = (url) => !url.href.startsWith(suite.server.url) && url.protocol !== 'data:';
    const record = (route) => {
      remote.push(route.request().url());
      return route.abort();
    };
    await page.route(leaving, record);
    await signIn(page, CEO);
    await page.evaluate(() => {
      window.__mailMessages = [];
      window.addEventListener('message', (event) => window.__mailMessages.push(event.data));
    });
    await openMail(page);
    await row(page, /CloudBill/).click();
    const frame = page.locator('iframe[title="보낸 메일 HTML"]');
    assert.equal(await frame.getAttribute('sandbox'), '');
    const html = page.frameLocator('iframe[title="보낸 메일 HTML"]');
    await html.getByText('이번 달 사용량 요약을 보내 드립니다.').waitFor();
    // The frame's load waits for its images and comes after its scripts would have run.
    await (await (await frame.elementHandle()).contentFrame()).waitForLoadState('load');
    assert.equal(await html.locator('body').getAttribute('data-ran'), null);
    assert.deepEqual(await page.evaluate(() => window.__mailMessages), []);
    assert.equal(await page.locator('.mail script, .mail [onclick]').count(), 0);
    assert.deepEqual(remote, []);
    await page.unroute(leaving, record);

    // A plain-text message shows its markup removed, as text.
    await row(page, /비용 정산/).click();
    await page.locator('.mail-view-text').getByText('검토 기한은 금요일입니다.').waitFor();
  });

  it('downloads a sent message as a MIME file carrying the signature once', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openMail(page);
    await page.getByRole('button', { name: '메일 작성' }).click();
    await fillCompose(page, {
      to: 'partner@example.com',
      subject: '제휴 제안서 송부',
      body: '제안서를 보내 드립니다.',
    });
    await nextSend(page, () =>
      dialog(page).getByRole('button', { name: '테스트 큐로 보내기' }).click(),
    );
    await folder(page, '보낸 편지함');
    await row(page, /제휴 제안서 송부/).click();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'MIME 다운로드' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), 'Tarnwick-HQ-message.eml');
    const parsed = await PostalMime.parse(await readFile(await download.path()));
    assert.equal(parsed.subject, '제휴 제안서 송부');
    assert.equal(parsed.to?.[0]?.address, 'partner@example.com');
    assert.equal(parsed.html.match(/class="tw-signature"/g)?.length, 1);
    assert.equal(parsed.text.match(/^-- $/gm)?.length, 1);
    assert.match(parsed.text, /^제안서를 보내 드립니다\./);
    assert.equal(parsed.attachments[0]?.contentId, '<logo-tarnwick@tarnwick.kr>');
  });

  it('stores a submission once when its answer was lost and it is sent again', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openMail(page);
    // The server takes the first send, but the page is told it failed.
    let lost = false;
    await page.route('**/api/v1/mail', async (route) => {
      if (route.request().method() !== 'POST' || lost) return route.fallback();
      lost = true;
      await route.fetch();
      await route.fulfill({
        status: 500,
        contentType: 'application/json',
        body: JSON.stringify({
          detail: '서버에서 오류가 발생했습니다. 잠시 후 다시 시도해 주세요.',
        }),
      });
    });
    await page.getByRole('button', { name: '메일 작성' }).click();
    await fillCompose(page, {
      to: 'junho.lee@tarnwick.kr',
      subject: '한 번만',
      body: '두 번 가면 안 됩니다.',
    });
    const first = await nextSend(page, () =>
      dialog(page).getByRole('button', { name: '테스트 큐로 보내기' }).click(),
    );
    await dialog(page)
      .getByText('서버에서 오류가 발생했습니다. 잠시 후 다시 시도해 주세요.')
      .waitFor();
    assert.equal(await dialog(page).getByLabel('제목').inputValue(), '한 번만');
    const second = await nextSend(page, () =>
      dialog(page).getByRole('button', { name: '테스트 큐로 보내기' }).click(),
    );
    assert.equal(second.sent.request_id, first.sent.request_id);
    await dialog(page).waitFor({ state: 'detached' });
    await folder(page, '보낸 편지함');
    await row(page, /한 번만/).waitFor();
    assert.equal(await row(page, /한 번만/).count(), 1);
  });

  it('keeps a folder of 5,000 messages to the rows in view', async () => {
    const { page, server } = suite;
    await server.api('POST', '/__test__/mail-fill', { mailbox_id: 'member-1', count: 5000 });
    await signIn(page, CEO);
    await openMail(page);
    await row(page, /주간 리포트 #1\b/).waitFor();
    assert.equal((await page.locator('.mail-row').count()) < 40, true);
    await page.locator('.mail-list').evaluate((list) => list.scrollTo(0, list.scrollHeight));
    await row(page, /주간 리포트 #5000/).waitFor();
    assert.equal((await page.locator('.mail-row').count()) < 40, true);
  });

  it('steps a campaign from draft to scheduled', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openMail(page);
    await page.getByRole('button', { name: '캠페인', exact: true }).click();
    await page.getByText('캠페인을 만들고 승인한 후 테스트 큐에 예약하세요.').waitFor();
    await page.getByRole('button', { name: '새 캠페인' }).click();
    const form = dialog(page);
    await form.getByLabel('보내는 사람 (From)').waitFor();
    await form.getByLabel('캠페인 이름').fill('연말 점검 안내');
    await form.getByLabel('제목').fill('12월 서비스 점검');
    await form.getByLabel('목적').selectOption('marketing');
    await form
      .getByLabel('수신자 이메일 (줄 또는 쉼표 구분)')
      .fill('a@example.com,\nb@example.com\n\n');
    await form.getByLabel('본문').fill('점검 일정을 안내드립니다.');
    await form.getByRole('button', { name: '초안 만들기' }).click();
    await form.getByText('광고성 캠페인은 모든 수신자의 수신동의 증빙이 필요합니다.').waitFor();
    await form.getByLabel('수신동의 증빙을 확인했습니다').check();
    await form.getByRole('button', { name: '초안 만들기' }).click();
    await form.waitFor({ state: 'detached' });
    await page.getByText('2명 · 테스트 전용 · 처리 0').waitFor();
    await page.getByRole('button', { name: '승인', exact: true }).click();
    await page.getByRole('button', { name: '테스트 예약' }).waitFor();
    for (const theme of ['dark', 'light']) {
      await setTheme(page, theme);
      await screenshot(page, `mail-campaigns-${theme}.png`);
    }
    await page.getByRole('button', { name: '테스트 예약' }).click();
    await page.getByText('2명 · 테스트 전용 · 처리 2').waitFor({ timeout: 15_000 });
  });
});
