import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { describe, it } from 'node:test';
import { CEO, browserSuite, screenshot, signIn } from './harness.mjs';

const suite = browserSuite();

const won = new Intl.NumberFormat('ko-KR', {
  style: 'currency',
  currency: 'KRW',
  maximumFractionDigits: 0,
});

/** The third column's node colour of the diagram, per theme. */
const THIRD_COLUMN = { dark: [0xea, 0xd4, 0xb7], light: [0xbd, 0x73, 0x50] };

async function openFinance(page) {
  await page
    .getByRole('navigation', { name: '주 메뉴' })
    .getByRole('link', { name: '재무' })
    .click();
  await page.getByRole('heading', { level: 1, name: '숫자로 보는 비즈니스' }).waitFor();
  await page
    .getByRole('img', { name: '매출에서 환불과 비용, 손익으로 이어지는 재무 흐름' })
    .locator('canvas')
    .waitFor();
  // The diagram animates in; its pixels settle within a second.
  await page.waitForTimeout(1200);
}

/**
 * What the canvas shows: how many pixels are drawn at all, and the vertical runs of a colour in the
 * column where it is found most (the nodes of one diagram column, top to bottom), in page pixels.
 */
function canvasSurvey(page, rgb) {
  return page.locator('.sankey canvas').evaluate((canvas, [r, g, b]) => {
    const context = canvas.getContext('2d');
    const { width, height } = canvas;
    const { data } = context.getImageData(0, 0, width, height);
    const scale = width / canvas.getBoundingClientRect().width;
    let drawn = 0;
    const columns = new Map();
    for (let y = 0; y < height; y += 1)
      for (let x = 0; x < width; x += 1) {
        const at = (y * width + x) * 4;
        if (data[at + 3] > 0) drawn += 1;
        const near =
          data[at + 3] === 255 &&
          Math.abs(data[at] - r) <= 2 &&
          Math.abs(data[at + 1] - g) <= 2 &&
          Math.abs(data[at + 2] - b) <= 2;
        if (near) columns.set(x, [...(columns.get(x) ?? []), y]);
      }
    const [x, ys] = [...columns].sort((a, c) => c[1].length - a[1].length)[0] ?? [0, []];
    const runs = [];
    for (const y of ys) {
      const last = runs.at(-1);
      if (last && y === last.end + 1) last.end = y;
      else runs.push({ start: y, end: y });
    }
    const box = canvas.getBoundingClientRect();
    return {
      drawn,
      matching: ys.length,
      nodes: runs
        .filter((run) => run.end - run.start >= 2)
        .map((run) => ({
          x: box.left + x / scale,
          y: box.top + (run.start + run.end) / 2 / scale,
        })),
    };
  }, rgb);
}

/** Scrolls the screen so the element starts just below the floating top bar. */
function scrollToTop(locator) {
  return locator.evaluate((element) => {
    element.scrollIntoView({ block: 'start' });
    let scroller = element.parentElement;
    while (scroller && scroller.scrollHeight <= scroller.clientHeight)
      scroller = scroller.parentElement;
    scroller?.scrollBy(0, -100);
  });
}

/** The detail table's rows as [first cell, second cell, amount], costs first. */
async function detailRows(page) {
  const rows = page.getByRole('table', { name: '근거 내역' }).locator('tbody tr');
  return rows.evaluateAll((trs) =>
    trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent.trim())),
  );
}

const isPayment = (row) => row[1].startsWith('Quenda 결제 · ');
const cardValue = (page, title) =>
  page.getByRole('region', { name: title }).locator('.kpi-value').textContent();

/** RFC 4180 rows. */
function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let index = 0; index < text.length; index += 1) {
    const char = text[index];
    if (quoted) {
      if (char === '"' && text[index + 1] === '"') {
        field += '"';
        index += 1;
      } else if (char === '"') quoted = false;
      else field += char;
    } else if (char === '"') quoted = true;
    else if (char === ',') {
      row.push(field);
      field = '';
    } else if (char === '\r' && text[index + 1] === '\n') {
      rows.push([...row, field]);
      row = [];
      field = '';
      index += 1;
    } else field += char;
  }
  return rows;
}

describe('finance', () => {
  it('draws the flow, and a node filters the cost lines while every payment stays', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openFinance(page);
    const survey = await canvasSurvey(page, THIRD_COLUMN.dark);
    assert.ok(survey.drawn > 20_000, `only ${survey.drawn} pixels drawn`);
    assert.ok(survey.nodes.length >= 3, `${survey.nodes.length} nodes in the third column`);

    const before = await detailRows(page);
    const payments = before.filter(isPayment);
    const costs = before.filter((row) => !isPayment(row));
    assert.ok(payments.length > 5 && costs.length >= 3);

    // The third column holds the cost categories and the operating profit; try them in turn.
    const categories = new Set(costs.map((row) => row[1]));
    let checked = 0;
    for (const node of survey.nodes) {
      await page.mouse.click(node.x, node.y);
      const title = await page.locator('.detail-panel h2').textContent();
      const name = title.replace('근거 내역 · ', '');
      const after = await detailRows(page);
      assert.deepEqual(after.filter(isPayment), payments, `payments changed for ${name}`);
      const shown = after.filter((row) => !isPayment(row));
      if (categories.has(name)) {
        assert.deepEqual(
          shown,
          costs.filter((row) => row[1] === name),
        );
        assert.ok(shown.length < costs.length);
        checked += 1;
      } else {
        assert.ok(['영업손익', '환불'].includes(name), name);
        assert.deepEqual(shown, []);
      }
    }
    assert.ok(checked >= 2, `${checked} category nodes clicked`);
  });

  it("shows on the home dashboard the same month's net revenue as the finance screen", async () => {
    const { page } = suite;
    await signIn(page, CEO);
    const home = page.getByRole('region', { name: '이번 달 순매출' });
    await home.locator('.kpi-value', { hasText: '₩' }).waitFor();
    const value = await home.locator('.kpi-value').textContent();
    assert.match(value, /^₩[\d,]+$/);
    assert.match(await home.locator('.kpi-note').textContent(), /^Quenda 결제 원장/);
    await openFinance(page);
    assert.equal(await cardValue(page, '순매출'), value);
  });

  it('builds the diagram anew in the other theme', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openFinance(page);
    assert.ok((await canvasSurvey(page, THIRD_COLUMN.dark)).matching > 100);
    await page.locator('.sankey canvas').evaluate((canvas) => (canvas.dataset.before = 'dark'));
    await page.getByRole('button', { name: '색상 테마 변경' }).click();
    await page.waitForTimeout(1200);
    assert.equal(await page.locator('.sankey canvas[data-before]').count(), 0);
    assert.equal((await canvasSurvey(page, THIRD_COLUMN.dark)).matching, 0);
    assert.ok((await canvasSurvey(page, THIRD_COLUMN.light)).matching > 100);
    assert.equal(await page.locator('.sankey canvas').count(), 1);
  });

  it('keeps the diagram drawn when a re-read answers the same flow', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openFinance(page);
    await page.getByRole('link', { name: '메일', exact: true }).click();
    await page.getByRole('heading', { level: 1 }).filter({ hasNotText: '숫자로' }).waitFor();
    // Back on the screen, the diagram is drawn from what was read before while the re-read is
    // held back; its answer, the same flow, must not draw (and animate) it a second time.
    await suite.server.api('POST', '/__test__/faults', {
      path: '/finance',
      method: 'GET',
      times: 1,
      delay_ms: 800,
    });
    await suite.server.api('DELETE', '/__test__/calls');
    try {
      await page.getByRole('link', { name: '재무', exact: true }).click();
      const canvas = page.locator('.sankey canvas');
      await canvas.waitFor();
      await canvas.evaluate((element) => (element.dataset.before = 'kept'));
      await page.waitForTimeout(1500);
      assert.ok((await suite.server.calls()).some((call) => call.startsWith('GET /finance?')));
      assert.equal(await page.locator('.sankey canvas[data-before="kept"]').count(), 1);
    } finally {
      await suite.server.api('DELETE', '/__test__/faults');
    }
  });

  it('exports the period as Tarnwick-HQ-finance.csv with the figures of the cards', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openFinance(page);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'CSV 내보내기' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), 'Tarnwick-HQ-finance.csv');
    const bytes = await readFile(await download.path());
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const rows = parseCsv(bytes.subarray(3).toString('utf8'));
    assert.equal(rows[0].join(','), '구분,내역,분류,기준일,통화,금액,환율,원화 금액,비고');
    const summary = Object.fromEntries(
      rows.filter((row) => row[0] === '요약').map((row) => [row[1], won.format(Number(row[7]))]),
    );
    for (const title of ['순매출', '등록된 비용', '영업손익', 'MRR'])
      assert.equal(summary[title], await cardValue(page, title), title);

    const table = await detailRows(page);
    assert.deepEqual(
      rows.filter((row) => row[0] === '결제').map((row) => [row[1], won.format(Number(row[7]))]),
      table.filter(isPayment).map((row) => [row[0], row[3]]),
    );
    assert.equal(
      rows.filter((row) => row[0] === '비용').length,
      table.filter((r) => !isPayment(r)).length,
    );
  });

  it('registers a cost: the period is read again and the new line is listed and counted', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openFinance(page);
    const expense = await cardValue(page, '등록된 비용');
    await page.getByRole('button', { name: '비용 등록' }).click();
    const dialog = page.getByRole('dialog', { name: '비용 등록' });
    await dialog.getByLabel('내역').fill('연말 고객 행사 대관료');
    await dialog.getByLabel('분류').selectOption('마케팅');
    await dialog.getByLabel('금액 (KRW)').fill('1500000');
    await dialog.getByLabel('증빙 참조').fill('세금계산서 2026-1215');
    await page.waitForTimeout(350);
    await screenshot(page, 'finance-dialog-dark.png');
    await suite.server.api('DELETE', '/__test__/calls');
    await dialog.getByRole('button', { name: '등록' }).click();
    await dialog.waitFor({ state: 'detached' });
    const row = page.getByRole('table', { name: '근거 내역' }).locator('tr', {
      hasText: '연말 고객 행사 대관료',
    });
    await row.waitFor();
    assert.match(
      await row.textContent(),
      /세금계산서 2026-1215 · KRW \/ 원화 직접 입력마케팅.*₩1,500,000$/,
    );
    const toNumber = (text) => Number(text.replace(/[^\d-]/g, ''));
    await page.waitForFunction(
      (old) => document.querySelector('[aria-label="등록된 비용"] .kpi-value')?.textContent !== old,
      expense,
    );
    assert.equal(toNumber(await cardValue(page, '등록된 비용')), toNumber(expense) + 1_500_000);
    const calls = await suite.server.calls();
    const posted = calls.indexOf('POST /finance/costs');
    assert.ok(posted >= 0);
    assert.ok(calls.slice(posted).some((call) => /^GET \/finance\?start=.*&basis=pnl$/.test(call)));
  });

  it('shows a failed export and a refused period as the error, and saves nothing', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openFinance(page);
    const downloads = [];
    page.on('download', (download) => downloads.push(download));
    await suite.server.api('POST', '/__test__/faults', {
      path: '/finance/export',
      status: 503,
      detail: '내보내기 서버 점검 중',
    });
    await page.getByRole('button', { name: 'CSV 내보내기' }).click();
    await page.getByRole('alert').getByText('CSV 내보내기 실패').waitFor();
    // The fault answered once: the next export saves the file, and the failed one saved nothing
    // before it.
    const saved = page.waitForEvent('download');
    await page.getByRole('button', { name: 'CSV 내보내기' }).click();
    const download = await saved;
    assert.deepEqual(downloads, [download]);
    assert.match(await readFile(await download.path(), 'utf8'), /^\uFEFF구분,내역,/);
  });

  it('shows the server refusing a period whose start is after its end', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openFinance(page);
    const end = await page.getByLabel('조회 종료일').inputValue();
    await page.getByLabel('조회 시작일').fill('2099-01-01');
    await page.getByRole('alert').getByText('조회 시작일이 종료일보다 늦습니다.').waitFor();
    assert.equal(await cardValue(page, '순매출'), '확정 불가');
    assert.ok(end < '2099-01-01');
  });

  for (const width of [1440, 880]) {
    it(`looks finished at ${width} px, dark and light`, async () => {
      const { page } = suite;
      await page.setViewportSize({ width, height: 940 });
      await signIn(page, CEO);
      await openFinance(page);
      await page.getByRole('checkbox', { name: '지난달 비교' }).check();
      await page
        .locator('.status-strip')
        .getByText(/지난달 순매출: ₩/)
        .waitFor();
      const suffix = width === 1440 ? '' : `-${width}`;
      for (const theme of ['dark', 'light']) {
        if (theme === 'light') {
          await page.getByRole('button', { name: '색상 테마 변경' }).click();
          await page.waitForTimeout(1200);
        }
        assert.equal(
          await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth),
          0,
        );
        await screenshot(page, `finance${suffix}-${theme}.png`);
        await scrollToTop(page.locator('.flow-panel'));
        await screenshot(page, `finance-flow${suffix}-${theme}.png`);
        await scrollToTop(page.locator('.detail-panel'));
        await screenshot(page, `finance-lines${suffix}-${theme}.png`);
        await scrollToTop(page.locator('.page-heading'));
      }
    });
  }
});
