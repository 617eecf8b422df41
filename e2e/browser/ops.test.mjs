// The monitoring and documents screens against the real devserver in real Chromium.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CEO, EMPLOYEE, accessToken, browserSuite, screenshot, signIn } from './harness.mjs';

const suite = browserSuite();

const menu = () => suite.page.getByRole('navigation', { name: '주 메뉴' });

async function openMonitoring() {
  await menu().getByRole('link', { name: '운영 모니터링' }).click();
  await suite.page.getByRole('heading', { level: 1, name: '운영 모니터링' }).waitFor();
  await suite.page.getByText('Quenda API 정상').waitFor();
  await suite.page.getByRole('table', { name: '최근 24시간 관측 이력' }).waitFor();
}

async function openDocuments() {
  await menu().getByRole('link', { name: '문서' }).click();
  await suite.page.getByRole('heading', { level: 1, name: '팀의 지식, 안전한 공간' }).waitFor();
  await suite.page.locator('.document-row').first().waitFor();
}

const incidentRows = async () =>
  (
    await suite.page
      .locator('.panel', { hasText: 'Incident' })
      .locator('.list-row')
      .allTextContents()
  ).map((text) => text.trim());

const tokenOf = (account) => accessToken(suite.server, account);

/** Screenshots of the page as it stands: dark and light, at 1440×940 and 880 px wide. */
async function shots(name) {
  const { page } = suite;
  for (const width of [1440, 880]) {
    await page.setViewportSize({ width, height: 940 });
    for (const theme of ['dark', 'light']) {
      const current = await page.evaluate(() => document.documentElement.dataset.theme);
      if (current !== theme) await page.getByRole('button', { name: '색상 테마 변경' }).click();
      await page.waitForTimeout(300);
      assert.equal(
        await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth),
        0,
        `${name} overflows sideways at ${width} px`,
      );
      await screenshot(page, `${name}-${theme}-${width}.png`);
    }
  }
}

describe('monitoring', () => {
  it('acknowledges then resolves an incident, which moves to the resolved record', async () => {
    await signIn(suite.page, CEO);
    await openMonitoring();
    assert.deepEqual(await incidentRows(), [
      'GPU 0 메모리 사용률 90% 초과 경보open확인',
      '자막 합성 큐 처리 지연 (p95 12분 초과)open확인',
      '음성 인식 워커 재시작 반복 (OOM)acknowledged해결',
      'GPU 노드 드라이버 버전 불일치resolved해결',
    ]);
    const title = '자막 합성 큐 처리 지연 (p95 12분 초과)';
    await suite.page.getByRole('button', { name: `${title} 확인` }).click();
    await suite.page.getByRole('button', { name: `${title} 해결` }).click();
    await suite.page.locator('.list-row', { hasText: title }).getByText('resolved').waitFor();
    assert.deepEqual(await incidentRows(), [
      'GPU 0 메모리 사용률 90% 초과 경보open확인',
      '음성 인식 워커 재시작 반복 (OOM)acknowledged해결',
      `${title}resolved해결`,
      'GPU 노드 드라이버 버전 불일치resolved해결',
    ]);
    const calls = await suite.server.calls();
    assert.deepEqual(
      calls.filter((call) => call.startsWith('PATCH')),
      ['PATCH /incidents/INC-2041', 'PATCH /incidents/INC-2041'],
    );
    // Each change is followed by a read of the list, and the history is read once only.
    assert.ok(calls.filter((call) => call === 'GET /incidents').length >= 3, calls.join('\n'));
    assert.equal(calls.filter((call) => call === 'GET /monitoring/history?hours=24').length, 1);
  });

  it('polls the record every 30 s and incidents every 15 s, and stops both when left', async () => {
    const { page, server } = suite;
    await page.clock.install();
    await signIn(page, CEO);
    await openMonitoring();
    await page.getByText('GPU 0 메모리 사용률 90% 초과 경보').waitFor();
    const count = async (wanted) => (await server.calls()).filter((call) => call === wanted).length;
    const [monitoring, incidents] = [await count('GET /monitoring'), await count('GET /incidents')];

    // Time moves in 15 s steps, each read answered before the next is due; the record's read is
    // due with the second.
    let api;
    for (const due of [['/incidents'], ['/incidents', '/monitoring']]) {
      const answered = due.map((path) =>
        page.waitForResponse((response) => new URL(response.url()).pathname.endsWith(path)),
      );
      await page.clock.runFor(15_000);
      api = (await Promise.all(answered))[0].url().replace(/\/incidents$/, '');
    }
    assert.equal(await count('GET /monitoring'), monitoring + 1);
    assert.equal(await count('GET /incidents'), incidents + 2);
    assert.equal(await count('GET /monitoring/history?hours=24'), 1);

    await menu().getByRole('link', { name: '업무' }).click();
    await page.getByRole('heading', { level: 1, name: '집중할 일, 함께 할 일' }).waitFor();
    await page.clock.runFor(120_000);
    // A read the timers would have started is sent before the page's next request, and the
    // server has it once that one is answered.
    assert.equal(
      await page.evaluate((url) => fetch(url).then((r) => r.status), `${api}/me?after=left`),
      401,
    );
    assert.equal(await count('GET /monitoring'), monitoring + 1);
    assert.equal(await count('GET /incidents'), incidents + 2);
  });

  it('looks finished, dark and light, wide and narrow', async () => {
    await signIn(suite.page, CEO);
    await openMonitoring();
    await suite.page.getByText('GPU 0 메모리 사용률 90% 초과 경보').waitFor();
    await shots('monitoring');
    await suite.page.setViewportSize({ width: 1440, height: 940 });
    await suite.page.getByRole('table', { name: '최근 24시간 관측 이력' }).scrollIntoViewIfNeeded();
    await screenshot(suite.page, 'monitoring-history-light.png');
  });
});

describe('documents', () => {
  it('offers downloads only where allowed, and the server refuses the others', async () => {
    const { page, server } = suite;
    await signIn(page, EMPLOYEE);
    await openDocuments();
    const rows = await page.locator('.document-row strong').allTextContents();
    assert.deepEqual(rows, [
      '2026 운영 보안 정책.md',
      '신규 입사자 안내서.md',
      '브랜드 가이드 2.0 초안.md',
    ]);
    const preview = page.locator('.panel', { hasText: '읽기 전용 미리보기' });

    await page.getByRole('button', { name: /브랜드 가이드 2\.0 초안\.md/ }).click();
    await preview.locator('.watermark').getByText('정하늘').waitFor();
    assert.equal(await preview.getByRole('button', { name: '다운로드' }).count(), 0);
    assert.equal(await preview.getByRole('button', { name: '문서 접근권한' }).count(), 0);

    await page.getByRole('button', { name: /2026 운영 보안 정책\.md/ }).click();
    const downloading = page.waitForEvent('download');
    await preview.getByRole('button', { name: '다운로드' }).click();
    const download = await downloading;
    assert.equal(download.suggestedFilename(), '2026 운영 보안 정책.md');
    const saved = await download.path();
    const { readFile } = await import('node:fs/promises');
    assert.match(await readFile(saved, 'utf8'), /^# 2026 운영 보안 정책\n/);

    const token = await tokenOf(EMPLOYEE);
    for (const [id, detail] of [
      ['doc-brand-draft', '이 문서는 다운로드가 허용되지 않습니다.'],
      ['doc-investment', '이 문서를 열람할 권한이 없습니다.'],
      ['doc-budget-2027', '이 문서를 열람할 권한이 없습니다.'],
    ]) {
      const response = await fetch(`${server.url}/api/v1/documents/${id}/download`, {
        headers: { Authorization: `Bearer ${token}` },
      });
      assert.equal(response.status, 403, id);
      assert.deepEqual(await response.json(), { detail });
    }
    const preview403 = await fetch(`${server.url}/api/v1/documents/doc-investment/preview`, {
      headers: { Authorization: `Bearer ${token}` },
    });
    assert.equal(preview403.status, 403);
  });

  it('puts nothing of the document on the clipboard, cancels its menu and leaves it out of print', async () => {
    const { page, context, server } = suite;
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    await signIn(page, CEO);
    await openDocuments();
    await page.getByRole('button', { name: /시리즈 A 투자 계약 요약\.txt/ }).click();
    const body = page.locator('.document-preview pre');
    await body.getByText('투자 금액').waitFor();
    const panel = page.locator('.panel', { hasText: '읽기 전용 미리보기' });
    // CEO-only and not downloadable: no download, even for the CEO.
    assert.equal(await panel.getByRole('button', { name: '다운로드' }).count(), 0);

    await page.evaluate(() => navigator.clipboard.writeText('클립보드 원래 내용'));
    await body.click({ clickCount: 3 });
    await page.keyboard.press('Control+C');
    await body.dblclick();
    await page.keyboard.press('Control+C');
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Control+C');
    const clipboard = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(clipboard, '클립보드 원래 내용');
    assert.doesNotMatch(await page.evaluate(() => String(document.getSelection())), /투자 금액/);

    const menuPrevented = await body.evaluate((element) => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      return !element.dispatchEvent(event);
    });
    assert.equal(menuPrevented, true);

    await page.emulateMedia({ media: 'print' });
    assert.equal(await page.locator('.document-preview').isVisible(), false);
    await page.emulateMedia({ media: 'screen' });
    assert.equal(await page.locator('.document-preview').isVisible(), true);
  });

  it('lets a "docs:admin" holder replace a policy with cleaned lists', async () => {
    const { page, server } = suite;
    await signIn(page, {
      email: 'gaeun.yoon@tarnwick.kr',
      secret: 'IM7OPV3TRIQSWJEKHXQ6J462GDCTRGX3',
    });
    await openDocuments();
    await page.getByLabel('문서 검색').fill('인사');
    await page.getByRole('button', { name: /2026 인사 평가 기준\.md/ }).click();
    await page.getByRole('button', { name: '문서 접근권한' }).click();
    const dialog = page.getByRole('dialog', { name: '문서 접근권한 · 단건 변경' });
    const roles = dialog.getByLabel('허용 역할 (쉼표 구분)');
    await roles.waitFor();
    assert.equal(await roles.inputValue(), 'HR');
    await roles.fill('HR, , FINANCE,');
    await dialog.getByLabel('허용 직원 ID (쉼표 구분)').fill(' , ,');
    await dialog.getByRole('checkbox', { name: '허용된 직원의 다운로드 승인' }).check();
    await dialog.getByRole('button', { name: '정책 저장' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: '다운로드' }).waitFor();

    const token = await tokenOf(CEO);
    const stored = await (
      await fetch(`${server.url}/api/v1/documents/doc-review-2026/policy`, {
        headers: { Authorization: `Bearer ${token}` },
      })
    ).json();
    assert.deepEqual(stored, {
      classification: '기밀',
      roles: ['HR', 'FINANCE'],
      users: [],
      download: true,
    });
  });

  it('looks finished, dark and light, wide and narrow, with and without the dialog', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openDocuments();
    await shots('documents-empty');
    await page.getByRole('button', { name: /Quenda 장애 대응 런북\.md/ }).click();
    await page.locator('.document-preview pre').waitFor();
    await shots('documents');
    await page.setViewportSize({ width: 1440, height: 940 });
    await page.getByRole('button', { name: '문서 접근권한' }).click();
    const dialog = page.getByRole('dialog', { name: '문서 접근권한 · 단건 변경' });
    await dialog.getByLabel('허용 역할 (쉼표 구분)').waitFor();
    await page.waitForTimeout(350);
    await screenshot(page, 'documents-policy-dialog.png');

    // Narrowed by a search, the list keeps its height beside the preview.
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    const panel = page.locator('.documents-list');
    const { height } = await panel.boundingBox();
    await page.getByLabel('문서 검색').fill('브랜드');
    await page.waitForFunction(() => document.querySelectorAll('.document-row').length === 1);
    assert.equal((await panel.boundingBox()).height, height);
    await shots('documents-search');
  });
});
