// The operations screens' states around writes on their way and failed re-reads, drawn in both
// themes and at 880 px: a member's departure running and then refused, a task reopened while its
// save runs, and a document policy form beside its failed re-read.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CEO, browserSuite, screenshot, signIn } from './harness.mjs';

const suite = browserSuite();

const overflow = (page) =>
  page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);

async function shoot(page, name) {
  assert.equal(await overflow(page), 0, `${name} is wider than the window`);
  await page.waitForTimeout(300);
  await screenshot(page, `${name}.png`);
}

async function toggleTheme(page) {
  await page.getByRole('button', { name: '색상 테마 변경' }).click();
  await page.waitForTimeout(300);
}

async function openScreen(page, link, heading) {
  await page
    .getByRole('navigation', { name: '주 메뉴' })
    .getByRole('link', { name: link, exact: true })
    .click();
  await page.getByRole('heading', { level: 1, name: heading }).waitFor();
}

/** Holds every matching request until `release(status, body)` answers them all. */
async function holdRequests(page, method, pattern) {
  const held = [];
  await page.route(pattern, (route) =>
    route.request().method() === method ? held.push(route) : route.continue(),
  );
  return {
    waitForOne: async () => {
      while (held.length === 0) await page.waitForTimeout(50);
    },
    release: async (status, body) => {
      for (const route of held.splice(0))
        await (status === 'continue' ? route.continue() : route.fulfill({ status, json: body }));
      await page.unroute(pattern);
    },
  };
}

describe('operations screens: writes on their way and failed re-reads', () => {
  it('shows a departure running and refused on its row', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openScreen(page, '팀', '함께 만드는 Tarnwick');
    const row = page.locator('tr').filter({ hasText: '정하늘' });
    const departure = await holdRequests(page, 'PATCH', '**/api/v1/team/*');
    await row.getByRole('button', { name: '인사 정보' }).click();
    const dialog = page.getByRole('dialog', { name: '인사 정보 · 접근 기록됨' });
    await dialog.getByRole('button', { name: '퇴사 처리 및 세션 회수' }).click();
    await departure.waitForOne();
    await page.keyboard.press('Escape');
    await row.getByText('퇴사 처리 중…').waitFor();
    await shoot(page, 'team-departure-running-dark');
    await departure.release(403, { detail: '이 작업을 할 권한이 없습니다.' });
    await row.getByText('퇴사 처리 실패: 이 작업을 할 권한이 없습니다.').waitFor();
    assert.match(await row.textContent(), /active/);
    await shoot(page, 'team-departure-refused-dark');
    await toggleTheme(page);
    await shoot(page, 'team-departure-refused-light');
    await page.setViewportSize({ width: 880, height: 940 });
    await shoot(page, 'team-departure-refused-880-light');
    await toggleTheme(page);
    await shoot(page, 'team-departure-refused-880-dark');
  });

  it('reopens a task whose save is still on its way from what it sent', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openScreen(page, '업무', '집중할 일, 함께 할 일');
    for (const theme of ['dark', 'light']) {
      if (theme === 'light') await toggleTheme(page);
      const card = page.getByRole('button', { name: /고객 문의 응답 템플릿 정리/ });
      const save = await holdRequests(page, 'PATCH', '**/api/v1/tasks/*');
      await card.click();
      const dialog = page.getByRole('dialog', { name: '업무 수정' });
      await dialog.getByLabel('우선순위').selectOption('high');
      await dialog.getByRole('button', { name: '저장' }).click();
      await save.waitForOne();
      await page.keyboard.press('Escape');
      await card.click();
      await dialog.getByText('이전 저장이 아직 진행 중입니다.', { exact: false }).waitFor();
      assert.equal(await dialog.getByLabel('우선순위').inputValue(), 'high');
      await shoot(page, `tasks-earlier-save-${theme}`);
      if (theme === 'dark') {
        await page.setViewportSize({ width: 880, height: 940 });
        await shoot(page, 'tasks-earlier-save-880-dark');
        await page.setViewportSize({ width: 1440, height: 940 });
      }
      await page.keyboard.press('Escape');
      await save.release('continue');
      await page.getByText('업무를 저장했습니다.', { exact: true }).first().waitFor();
    }
  });

  it('keeps a policy form beside its failed re-read', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openScreen(page, '문서', '팀의 지식, 안전한 공간');
    for (const theme of ['dark', 'light']) {
      if (theme === 'light') await toggleTheme(page);
      await page.getByRole('button', { name: /2026 인사 평가 기준\.md/ }).click();
      await page.getByRole('button', { name: '문서 접근권한' }).click();
      const dialog = page.getByRole('dialog', { name: '문서 접근권한 · 단건 변경' });
      const roles = dialog.getByLabel('허용 역할 (쉼표 구분)');
      await roles.fill('HR, FINANCE');
      await page.route('**/api/v1/documents/*/policy', (route) =>
        route.fulfill({ status: 503, json: { detail: '잠시 후 다시 시도해 주세요.' } }),
      );
      // A returning network reads again what is shown.
      await page.context().setOffline(true);
      await page.context().setOffline(false);
      await dialog.getByRole('alert').getByText('잠시 후 다시 시도해 주세요.').waitFor();
      assert.equal(await roles.inputValue(), 'HR, FINANCE');
      await shoot(page, `documents-policy-failed-reread-${theme}`);
      if (theme === 'dark') {
        await page.setViewportSize({ width: 880, height: 940 });
        await shoot(page, 'documents-policy-failed-reread-880-dark');
        await page.setViewportSize({ width: 1440, height: 940 });
      }
      await page.unroute('**/api/v1/documents/*/policy');
      await page.keyboard.press('Escape');
    }
  });
});
