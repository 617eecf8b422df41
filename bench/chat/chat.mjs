// A conversation of 5,000 messages in real Chromium against the test-mode devserver: how long the
// conversation takes to open, the time between frames while scrolling back through it, and the time
// per keystroke in the composer while it is open. Needs the client built (`make build`).
/* global document, requestAnimationFrame, HTMLTextAreaElement -- the callbacks of page.evaluate run in the page */
import {
  launchBrowser,
  openPage,
  signIn,
  startDevserver,
  totp,
} from '../../e2e/browser/harness.mjs';

const MESSAGES = Number(process.argv[2] ?? 5000);
const JUNHO = { email: 'junho.lee@tarnwick.kr', secret: 'FG2JZUHFKPLCEEDPHL2S2MBGRR4OFWOP' };

const server = await startDevserver();
const browser = await launchBrowser();
try {
  const login = await fetch(`${server.url}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      email: JUNHO.email,
      password: 'tarnwick-demo-2026',
      otp: totp(JUNHO.secret),
    }),
  }).then((answer) => answer.json());
  const post = (index) =>
    fetch(`${server.url}/api/v1/channels/platform-ops/messages`, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        Authorization: `Bearer ${login.access_token}`,
      },
      // Bodies of one to three lines' length, so rows differ in height.
      body: JSON.stringify({
        body: `메시지 ${index} — 긴 대화의 한 줄입니다. `.repeat(1 + (index % 3)),
        parent_id: null,
      }),
    });
  for (let index = 0; index < MESSAGES; index += 50)
    await Promise.all(Array.from({ length: 50 }, (_, step) => post(index + step)));

  const { page } = await openPage(browser, server);
  const code = (await server.api('GET', `/__test__/otp?email=${encodeURIComponent(JUNHO.email)}`))
    .code;
  await signIn(page, JUNHO, { code });
  await page.getByRole('link', { name: '사내 채팅' }).click();
  await page.getByRole('heading', { level: 2, name: '# 전체-공지' }).waitFor();

  const start = Date.now();
  await page
    .getByRole('navigation', { name: '대화 목록' })
    .getByRole('button', { name: '# 플랫폼-운영' })
    .click();
  await page
    .locator('.chat-message')
    .filter({ hasText: `메시지 ${MESSAGES - 1} ` })
    .first()
    .waitFor();
  const opened = Date.now() - start;

  const scrolling = await page.evaluate(async () => {
    const area = document.querySelector('.chat-messages');
    const gaps = [];
    let last = performance.now();
    for (let frame = 0; frame < 200; frame += 1) {
      area.scrollTop -= 400;
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const now = performance.now();
      gaps.push(now - last);
      last = now;
    }
    gaps.sort((a, b) => a - b);
    // The reader who scrolled back must stay where they went, not be pulled to the end again.
    const fromEnd = area.scrollHeight - area.scrollTop - area.clientHeight;
    return { median: gaps[100], p95: gaps[190], fromEnd };
  });

  if (scrolling.fromEnd < 40_000)
    throw new Error(`scrolling back ended ${scrolling.fromEnd} px from the end`);

  const keystroke = await page.evaluate(async () => {
    const box = document.querySelector('textarea');
    const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
    const start = performance.now();
    for (let key = 0; key < 20; key += 1) {
      setValue.call(box, `${box.value}가`);
      box.dispatchEvent(new Event('input', { bubbles: true }));
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    }
    return (performance.now() - start) / 20;
  });

  console.log(`opening ${MESSAGES} messages: ${opened} ms`);
  console.log(
    `scrolling: ${scrolling.median.toFixed(1)} ms between frames (median), ${scrolling.p95.toFixed(1)} ms (95th percentile)`,
  );
  console.log(`chat: ${keystroke.toFixed(1)} ms per keystroke with ${MESSAGES} messages open`);
} finally {
  await browser.close();
  await server.stop();
}
