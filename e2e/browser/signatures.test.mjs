import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CEO, EMPLOYEE, browserSuite, openPage, screenshot, signIn } from './harness.mjs';

const suite = browserSuite();
const PREVIEW = '/email/signatures/preview';

async function openSignatures(page) {
  await page.goto(`${suite.server.url}/#/settings/email/signatures`);
  await page.getByRole('heading', { level: 1, name: '이메일 서명' }).waitFor();
  await page.getByRole('region', { name: '서명 템플릿' }).waitFor();
  await detail(page).getByText('서버 저장됨').waitFor();
}

const detail = (page) => page.getByRole('region', { name: '개인 서명 설정' });
const DETAIL_FRAME = 'iframe[title="내 서명 상세 미리보기"]';
const detailFrame = (page) => page.frameLocator(DETAIL_FRAME);

/** The body of the next request to `path` made while `action` runs. */
async function bodyOfNext(page, method, path, action) {
  const [request] = await Promise.all([
    page.waitForRequest((r) => r.method() === method && r.url().endsWith(`/api/v1${path}`)),
    action(),
  ]);
  return JSON.parse(request.postData() ?? '{}');
}

/** Scrolls the element's top just below the sticky top bar. */
async function scrollBelowTopBar(page, selector) {
  await page.evaluate((wanted) => {
    const element = document.querySelector(wanted);
    window.scrollBy(0, element.getBoundingClientRect().top - 110);
  }, selector);
}

async function setTheme(page, theme) {
  const current = await page.evaluate(() => document.documentElement.dataset.theme);
  if (current !== theme) await page.getByRole('button', { name: '색상 테마 변경' }).click();
  // The colours fade over a moment.
  await page.waitForTimeout(400);
}

describe('my signature page', () => {
  it('shows the page and the administration panel, dark and light, wide and narrow', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openSignatures(page);
    await detailFrame(page).getByText('한서진').waitFor();
    const frame = page.locator('iframe[title="내 서명 상세 미리보기"]');
    assert.equal(await frame.getAttribute('sandbox'), '');
    assert.equal(await frame.getAttribute('referrerpolicy'), 'no-referrer');
    const policy = await detailFrame(page)
      .locator('meta[http-equiv="Content-Security-Policy"]')
      .getAttribute('content');
    assert.equal(
      policy,
      "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'",
    );
    for (const theme of ['dark', 'light']) {
      await setTheme(page, theme);
      await page.setViewportSize({ width: 1440, height: 940 });
      await screenshot(page, `signatures-${theme}.png`);
      await page.setViewportSize({ width: 880, height: 940 });
      await screenshot(page, `signatures-narrow-${theme}.png`);
      // Narrow, the settings follow the cards: the preview and its options are their own view.
      await scrollBelowTopBar(page, '.signature-detail');
      await screenshot(page, `signatures-narrow-detail-${theme}.png`);
      await page.evaluate(() => window.scrollTo(0, 0));
    }
    await page.setViewportSize({ width: 1440, height: 940 });

    // The display options: a dark background, the phone width and blocked images.
    for (const option of ['어두운 메일 배경', '모바일 320px', '이미지 차단'])
      await detail(page).getByRole('checkbox', { name: option }).check();
    const box = await page.locator('.signature-detail .signature-preview').boundingBox();
    const frameBox = await frame.boundingBox();
    assert.ok(box.width <= 320, `${box.width}`);
    assert.equal(Math.round(frameBox.height), 475);
    const srcdoc = await frame.getAttribute('srcdoc');
    assert.match(srcdoc, /background:#18181b/);
    assert.ok(!srcdoc.includes('data:image/svg+xml'), 'the logo is still shown');
    assert.match(srcdoc, /<img src="data:," /);
    await scrollBelowTopBar(page, '.signature-detail');
    await screenshot(page, 'signatures-preview-modes.png');
    await page.evaluate(() => window.scrollTo(0, 0));

    await page.getByText('조직 서명 관리 · 별도 관리 권한').click();
    await scrollBelowTopBar(page, '.signature-admin');
    for (const theme of ['dark', 'light']) {
      await setTheme(page, theme);
      await screenshot(page, `signatures-admin-${theme}.png`);
    }
  });

  it('runs nothing and loads nothing that a signature carries', async () => {
    const { page, server } = suite;
    const probe = `${server.url}/api/v1/probe/remote-logo.png`;
    // Each probe leaves a mark that can be seen from outside the frame: a marker on the frame's
    // own body, and a message to this page (which even an opaque-origin frame can send).
    const ran = (what) => `document.body.dataset.ran='${what}';parent.postMessage('${what}','*')`;
    const hostile =
      `<script>${ran('script')}</script>` +
      `<img src="x" alt="깨진 이미지" onerror="${ran('image')}">` +
      `<img src="${probe}" alt="원격">` +
      `<a href="javascript:${ran('link')};void 0">링크</a><p>악성 서명</p>`;
    await server.api('POST', '/__test__/faults', {
      path: PREVIEW,
      method: 'POST',
      times: 50,
      body: JSON.stringify({ preview_html: hostile, html: hostile, plain: '악성 서명' }),
    });
    await signIn(page, CEO);
    await page.evaluate(() => {
      window.__signatureMessages = [];
      window.addEventListener('message', (event) => window.__signatureMessages.push(event.data));
    });
    await openSignatures(page);
    // The frame's document is replaced when the server's preview arrives; the driver reads it
    // once it holds the answer, not the empty document before it.
    await page.locator(`${DETAIL_FRAME}[srcdoc*="악성 서명"]`).waitFor({ state: 'attached' });
    const frame = detailFrame(page);
    await frame.getByText('악성 서명').waitFor();
    // The inline script would have run before the text after it was parsed; the broken image's
    // error handler has had its turn once the image is settled.
    await frame
      .getByRole('img', { name: '깨진 이미지' })
      .evaluate(
        (image) =>
          image.complete ||
          new Promise((settled) => image.addEventListener('error', settled, { once: true })),
      );
    await frame.getByRole('link', { name: '링크' }).click({ force: true });
    // The link's script would be a task queued behind the click; a task of this page queued after
    // it, and a read of the frame's document, come after it.
    await page.evaluate(() => new Promise((next) => setTimeout(next, 0)));
    assert.equal(await frame.locator('body').getAttribute('data-ran'), null);
    assert.deepEqual(await page.evaluate(() => window.__signatureMessages), []);
    assert.ok(!(await server.calls()).some((call) => call.includes('/probe/')));

    // A field value is text: the renderer escapes it and the frame shows it as typed.
    await server.api('DELETE', '/__test__/faults');
    const typed =
      '<img src=x onerror="top.__signatureField=1"><script>top.__signatureField=1</script>';
    await detail(page).getByRole('textbox', { name: '소개 문구' }).fill(typed);
    await detailFrame(page).getByText(typed).waitFor();
    assert.equal(await page.evaluate(() => window.__signatureField), undefined);
  });

  it('switches the identity with a card of the other brand and keeps required fields ticked', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openSignatures(page);
    const identity = page.getByLabel('서명 발신 계정');
    assert.equal(await identity.inputValue(), 'member-1');

    const sent = await bodyOfNext(page, 'POST', PREVIEW, () =>
      page.getByRole('button', { name: /Quenda 미니멀/ }).click(),
    );
    assert.equal(sent.identity_id, 'member-1-quenda');
    assert.equal(sent.selection, 'tpl-quenda-minimal');
    assert.equal(await identity.inputValue(), 'member-1-quenda');
    await detail(page).getByText('저장하지 않은 변경').waitFor();
    await page.getByRole('button', { name: /Quenda 미니멀/, pressed: true }).waitFor();
    // Quenda does not require a signature, Tarnwick does.
    await detail(page).getByRole('button', { name: '서명 없음' }).waitFor();
    await identity.selectOption('member-1');
    await detail(page).getByText('서버 저장됨').waitFor();
    assert.equal(await detail(page).getByRole('button', { name: '서명 없음' }).count(), 0);

    const name = detail(page).getByRole('checkbox', { name: '이름 · 필수' });
    assert.ok(await name.isChecked());
    assert.ok(await name.isDisabled());
  });

  it('moves the third field up, clears an override and saves what was sent', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openSignatures(page);
    const moved = await bodyOfNext(page, 'POST', PREVIEW, () =>
      detail(page).getByRole('button', { name: '부서 위로' }).click(),
    );
    assert.deepEqual(moved.field_order, [
      'display_name',
      'department',
      'job_title',
      'company_name',
      'work_email',
      'phone',
      'website_url',
      'custom_tagline',
      'social_links',
    ]);
    const cleared = await bodyOfNext(page, 'POST', PREVIEW, () =>
      detail(page).getByRole('textbox', { name: '업무 전화' }).fill(''),
    );
    assert.equal(cleared.overrides.phone, '');
    await detail(page).getByRole('button', { name: '기본 서명으로 설정' }).waitFor();
    await page.waitForFunction(
      () =>
        !document
          .querySelector('[aria-label="개인 서명 설정"] button.primary')
          ?.hasAttribute('disabled'),
    );
    const saved = await bodyOfNext(page, 'PUT', '/email/signatures/preferences', () =>
      detail(page).getByRole('button', { name: '기본 서명으로 설정' }).click(),
    );
    assert.equal(saved.overrides.phone, '');
    await detail(page).getByText('서버에 기본 서명을 저장했습니다.').waitFor();
    await detail(page).getByText('서버 저장됨').waitFor();
    assert.equal(await detail(page).getByRole('textbox', { name: '업무 전화' }).inputValue(), '');
  });

  it('copies the signature in the browser and sends a test mail to the sandbox outbox', async () => {
    const { page, context, server } = suite;
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], {
      origin: server.url,
    });
    await signIn(page, CEO);
    await openSignatures(page);
    await detailFrame(page).getByText('한서진').waitFor();
    await detail(page).getByRole('button', { name: '서식 있는 서명 복사' }).click();
    await detail(page).getByText('서식과 텍스트를 복사했습니다.', { exact: false }).waitFor();
    const copied = await page.evaluate(async () => {
      const [item] = await navigator.clipboard.read();
      return {
        types: item.types,
        html: await (await item.getType('text/html')).text(),
        plain: await (await item.getType('text/plain')).text(),
      };
    });
    assert.ok(copied.types.includes('text/html'));
    assert.match(copied.html, /data:image\/svg\+xml;base64,/);
    assert.match(copied.plain, /한서진/);

    await detail(page).getByRole('button', { name: 'HTML 소스 복사' }).click();
    await detail(page).getByText('HTML 소스를 복사했습니다.', { exact: false }).waitFor();
    const source = await page.evaluate(() => navigator.clipboard.readText());
    assert.match(source, /src="cid:logo-tarnwick@tarnwick\.kr"/);

    await detail(page).getByRole('button', { name: '미리보기 메일 보내기' }).click();
    await detail(page).getByLabel('본인 계정 이메일').fill(CEO.email);
    await detail(page).getByLabel('로컬 테스트 큐로 전송하는 데 동의합니다').check();
    await detail(page).getByRole('button', { name: '확인 후 테스트 발송' }).click();
    await detail(page).getByText('테스트 큐에 등록했습니다.', { exact: false }).waitFor();
    assert.equal(await detail(page).getByRole('heading', { name: '테스트 발송 확인' }).count(), 0);
    assert.ok((await server.calls()).includes('POST /email/signatures/test-send'));
    const outbox = (await server.api('GET', '/__test__/outbox')).items;
    assert.equal(outbox.length, 1);
    assert.equal(outbox[0].to, CEO.email);
    assert.match(outbox[0].html, /cid:logo-tarnwick/);
  });
});

describe('organisation signature templates', () => {
  it('sends nothing for invalid social-link JSON and shows the parser text', async () => {
    const { page, server } = suite;
    await signIn(page, CEO);
    await openSignatures(page);
    await page.getByText('조직 서명 관리 · 별도 관리 권한').click();
    await page.getByLabel('승인된 소셜 링크 JSON').fill('[{"label": "GitHub",');
    await page.getByRole('button', { name: '정책 저장' }).click();
    const alert = page.locator('.signature-admin').getByRole('alert');
    await alert.waitFor();
    assert.match(await alert.textContent(), /JSON/);
    assert.ok(
      !(await server.calls()).some((call) => call.startsWith('PUT /email/signatures/policies')),
    );
  });

  it('keeps a policy typed while its save ran, marked, dark and light at 880 px', async () => {
    const { page, server } = suite;
    await page.setViewportSize({ width: 880, height: 940 });
    await signIn(page, CEO);
    await openSignatures(page);
    await page.getByText('조직 서명 관리 · 별도 관리 권한').click();
    const form = page.locator('form.signature-policy');
    await server.api('POST', '/__test__/faults', {
      path: '/email/signatures/policies/',
      method: 'PUT',
      delay_ms: 2_500,
    });
    await form.getByLabel('회사명', { exact: true }).fill('  타른윅 랩스  ');
    await form.getByRole('button', { name: '정책 저장' }).click();
    await form.getByLabel('관리자 승인 고지문').fill('저장 중에 쓴 고지문');

    // The server trims the stored name; the form keeps what was typed beside it.
    await form.getByText('저장하지 않은 변경').waitFor();
    assert.equal(await form.getByLabel('회사명', { exact: true }).inputValue(), '  타른윅 랩스  ');
    assert.equal(await form.getByLabel('관리자 승인 고지문').inputValue(), '저장 중에 쓴 고지문');
    for (const theme of ['dark', 'light']) {
      await setTheme(page, theme);
      await scrollBelowTopBar(page, '.signature-policy');
      await screenshot(page, `signatures-policy-unsaved-880-${theme}.png`);
    }

    await form.getByRole('button', { name: '정책 저장' }).click();
    await form.getByText('저장하지 않은 변경').waitFor({ state: 'detached' });
    // Built afresh from the stored policy once the page has read it again.
    await page.waitForFunction(
      () =>
        document.querySelector('form.signature-policy input[name="company_name"]')?.value ===
        '타른윅 랩스',
    );
    assert.equal(await form.getByLabel('관리자 승인 고지문').inputValue(), '저장 중에 쓴 고지문');
    await page.setViewportSize({ width: 1440, height: 940 });
  });

  it('publishes a new template that then appears for an employee', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openSignatures(page);
    await page.getByText('조직 서명 관리 · 별도 관리 권한').click();
    const create = page.locator('form').filter({ hasText: '조직 템플릿 생성' });
    await create.getByLabel('이름', { exact: true }).fill('Tarnwick 채용 서명');
    await create.getByLabel('레이아웃').selectOption('tarnwick-banner');
    await create.getByLabel('설명').fill('채용 담당 안내용');
    await create.getByLabel('생성과 동시에 게시').check();
    await create.getByRole('button', { name: '템플릿 생성' }).click();
    // On the screen, not the announcement of it.
    await page.locator('#main').getByText('서버에 반영했습니다.').waitFor();
    await page.getByRole('button', { name: /Tarnwick 채용 서명/ }).waitFor();

    const { context, page: employee } = await openPage(suite.browser, suite.server);
    try {
      await signIn(employee, EMPLOYEE);
      await openSignatures(employee);
      await employee.getByRole('button', { name: /Tarnwick 채용 서명/ }).click();
      await detailFrame(employee).getByText('정하늘').waitFor();
      await detail(employee).getByRole('heading', { name: 'Tarnwick 채용 서명' }).waitFor();
      assert.equal(await employee.getByText('조직 서명 관리 · 별도 관리 권한').count(), 0);
    } finally {
      await context.close();
    }
  });
});
