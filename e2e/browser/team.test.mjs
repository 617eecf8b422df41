import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { CEO, EMPLOYEE, browserSuite, openPage, screenshot, signIn } from './harness.mjs';

const suite = browserSuite();

/** A code the server still accepts for a member who already signed in during this step. */
const nextCode = async (account) =>
  (await suite.server.api('GET', `/__test__/otp?email=${encodeURIComponent(account.email)}`)).code;

async function openTeam(page) {
  await page.getByRole('navigation', { name: '주 메뉴' }).getByRole('link', { name: '팀' }).click();
  await page.getByRole('heading', { level: 1, name: '함께 만드는 Tarnwick' }).waitFor();
  await page.getByRole('cell', { name: /한서진/ }).waitFor();
}

// By element, not role: an open dialog hides the table from the accessibility tree.
const memberRow = (page, name) => page.locator('tr').filter({ hasText: name });

/** A second person at another browser, with nothing shared with the first page. */
async function secondPage() {
  const { context, page } = await openPage(suite.browser, suite.server);
  return { page, close: () => context.close() };
}

describe('team and access', () => {
  it('invites from the team screen; the sign-up dialog takes the token and the member is listed', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openTeam(page);
    await page.getByRole('button', { name: '팀원 초대' }).click();
    const dialog = page.getByRole('dialog', { name: '팀원 초대' });
    await dialog.getByLabel('회사 이메일').fill('sora.kang@tarnwick.kr');
    await dialog.getByLabel('역할').selectOption('ENGINEER');
    await dialog.getByRole('button', { name: '초대 토큰 생성' }).click();
    const token = (await dialog.locator('.token-output').textContent()).trim();
    assert.match(token, /^[\w-]{30,}$/);
    await memberRow(page, 'sora.kang@tarnwick.kr').getByText('invited').waitFor();
    await page.waitForTimeout(350);
    await screenshot(page, 'team-invite-token-dark.png');
    await dialog.getByRole('button', { name: '닫기' }).click();

    const newcomer = await secondPage();
    try {
      await newcomer.page.getByRole('button', { name: '초대 토큰으로 가입' }).click();
      const signup = newcomer.page.getByRole('dialog', { name: '초대받은 직원 가입' });
      await signup.getByLabel('일회성 초대 토큰').fill(token);
      await signup.getByLabel('표시 이름').fill('강소라');
      await signup.getByLabel('새 비밀번호 (12자 이상)').fill('sora-password-2026');
      await signup.getByRole('button', { name: '계정 만들기' }).click();
      await signup.getByRole('status').getByText('가입되었습니다.', { exact: false }).waitFor();
    } finally {
      await newcomer.close();
    }

    // Back on the team screen, which reads the list again when opened.
    await page.getByRole('link', { name: '통합 홈' }).click();
    await openTeam(page);
    const row = memberRow(page, '강소라');
    await row.getByText('active').waitFor();
    assert.match(await row.textContent(), /sora\.kang@tarnwick\.kr/);
    assert.match(await row.textContent(), /ENGINEER/);
    assert.match(await row.textContent(), /Quenda/);
  });

  it('changes a member access; that member is signed out and sees it after signing in again', async () => {
    const member = await secondPage();
    try {
      await signIn(member.page, EMPLOYEE);
      const menu = member.page.getByRole('navigation', { name: '주 메뉴' });
      assert.equal(await menu.getByRole('link', { name: '운영 모니터링' }).count(), 0);

      await signIn(suite.page, CEO);
      await openTeam(suite.page);
      await memberRow(suite.page, '정하늘').getByRole('button', { name: '접근권한' }).click();
      const dialog = suite.page.getByRole('dialog', { name: '직원 접근권한 변경' });
      assert.equal(await dialog.getByLabel('역할').inputValue(), 'EMPLOYEE');
      await dialog.getByLabel('역할').selectOption('ENGINEER');
      await dialog.getByRole('checkbox', { name: 'Quenda 프로젝트 접근' }).check();
      await dialog.getByRole('button', { name: '권한 적용 및 세션 회수' }).click();
      await dialog.waitFor({ state: 'detached' });
      await memberRow(suite.page, '정하늘').getByText('ENGINEER').waitFor();

      // The member's next read meets the ended session: the refresh is refused and they are out.
      await menu.getByRole('link', { name: '팀' }).click();
      await member.page.getByRole('button', { name: '업무 공간 열기' }).waitFor();
      await signIn(member.page, EMPLOYEE, { code: await nextCode(EMPLOYEE) });
      await menu.getByRole('link', { name: '운영 모니터링' }).waitFor();
    } finally {
      await member.close();
    }
  });

  it('refuses an invitation the server rejects, keeping what was typed', async () => {
    const { page } = suite;
    await signIn(page, CEO);
    await openTeam(page);
    await page.getByRole('button', { name: '팀원 초대' }).click();
    const dialog = page.getByRole('dialog', { name: '팀원 초대' });
    await dialog.getByLabel('회사 이메일').fill('junho.lee@tarnwick.kr');
    await dialog.getByRole('button', { name: '초대 토큰 생성' }).click();
    await dialog.getByRole('alert').getByText('이미 등록된 이메일입니다.').waitFor();
    assert.equal(await dialog.getByLabel('회사 이메일').inputValue(), 'junho.lee@tarnwick.kr');
  });

  for (const width of [1440, 880]) {
    it(`looks finished at ${width} px, dark and light, with and without a dialog`, async () => {
      const { page } = suite;
      await page.setViewportSize({ width, height: 940 });
      await signIn(page, CEO);
      await openTeam(page);
      const suffix = width === 1440 ? '' : `-${width}`;
      const overflow = () =>
        page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      for (const theme of ['dark', 'light']) {
        if (theme === 'light') {
          await page.getByRole('button', { name: '색상 테마 변경' }).click();
          await page.waitForTimeout(300);
        }
        assert.equal(await overflow(), 0);
        await screenshot(page, `team${suffix}-${theme}.png`);
        await memberRow(page, '윤가은').getByRole('button', { name: '인사 정보' }).click();
        const dialog = page.getByRole('dialog', { name: '인사 정보 · 접근 기록됨' });
        await dialog.waitFor();
        await page.waitForTimeout(350);
        await screenshot(page, `team-dialog${suffix}-${theme}.png`);
        await dialog.getByRole('button', { name: '닫기' }).click();
        await dialog.waitFor({ state: 'detached' });
      }
    });
  }
});
