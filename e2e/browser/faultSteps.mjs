// What the fault files share: moving between screens without a reload, the theme switch, and the
// texts every fault ends in.

export const THEMES = ['dark', 'light'];
export const SIGNATURES_ROUTE = '/settings/email/signatures';
export const CONNECTION = /서버에 연결할 수 없습니다/;
export const UNKNOWN = /처리되었는지 알 수 없습니다/;

/**
 * Moves to a screen as the navigation does (no reload), and waits until it is drawn: the address
 * changes first, and the screen left stays in place while the next one's code loads. Every screen
 * has a heading of its own.
 */
export async function go(page, path) {
  const hash = `#${path}`;
  const left = await page.evaluate(() => ({
    hash: location.hash,
    heading: document.querySelector('main h1')?.textContent ?? null,
  }));
  await page.evaluate((next) => (location.hash = next), hash);
  await page.waitForFunction(
    ({ next, left }) => {
      const heading = document.querySelector('main h1')?.textContent;
      return (
        location.hash === next &&
        heading !== undefined &&
        (left.hash === next || heading !== left.heading)
      );
    },
    { next: hash, left },
  );
}

export async function setTheme(page, theme) {
  const current = await page.evaluate(() => document.documentElement.dataset.theme);
  if (current !== theme) await page.getByRole('button', { name: '색상 테마 변경' }).click();
}
