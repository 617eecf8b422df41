import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { browserSuite, screenshot, signIn } from './harness.mjs';

const suite = browserSuite({ opened: false });

// Both are members of "플랫폼-운영" and of their direct conversation.
const JUNHO = { email: 'junho.lee@tarnwick.kr', secret: 'FG2JZUHFKPLCEEDPHL2S2MBGRR4OFWOP' };
const MINJI = { email: 'minji.choi@tarnwick.kr', secret: '6ZEVSC3MJKDUMAZYO5XENGNBNAZR6TTM' };

const LIVE = '실시간 연결';
const RECONNECTING = '재연결 중 · REST 이력 동기화';

/**
 * A person at their own browser on the chat screen. The page's 10-second re-read is stretched to
 * `rereadMs` before the client starts, so a test can tell the stream's delivery from the re-read's.
 */
async function chatter(account, { rereadMs = 600_000 } = {}) {
  const context = await suite.browser.newContext({ viewport: { width: 1440, height: 940 } });
  await context.route(
    (url) => !['127.0.0.1', 'localhost'].includes(url.hostname),
    (route) => route.abort(),
  );
  await context.addInitScript((interval) => {
    const setInterval = window.setInterval.bind(window);
    window.setInterval = (handler, ms, ...rest) =>
      setInterval(handler, ms === 10_000 ? interval : ms, ...rest);
  }, rereadMs);
  const page = await context.newPage();
  await page.goto(`${suite.server.url}/`);
  await signIn(page, account);
  await page
    .getByRole('navigation', { name: '주 메뉴' })
    .getByRole('link', { name: '사내 채팅' })
    .click();
  await page.getByRole('heading', { level: 1, name: '함께 나누는 대화' }).waitFor();
  await page.getByRole('heading', { level: 2, name: '# 전체-공지' }).waitFor();
  return { page, close: () => context.close() };
}

const open = (page, name) =>
  page.getByRole('navigation', { name: '대화 목록' }).getByRole('button', { name }).click();
const composer = (page) => page.getByRole('textbox', { name: '메시지' });
const badge = (page, text) => page.locator('.chat-head .badge', { hasText: text });
const row = (page, text) => page.locator('.chat-message').filter({ hasText: text });

async function say(page, text) {
  await composer(page).fill(text);
  await composer(page).press('Control+Enter');
  await row(page, text).waitFor();
}

async function pair(options) {
  const [junho, minji] = [await chatter(JUNHO, options), await chatter(MINJI, options)];
  for (const person of [junho, minji]) await open(person.page, '# 플랫폼-운영');
  return { junho, minji, close: () => Promise.all([junho.close(), minji.close()]) };
}

const streamSettings = (settings) => suite.server.api('POST', '/__test__/events', settings);

describe('chat between two people', () => {
  it('a message from one appears for the other through the stream, not the re-read', async () => {
    const { junho, minji, close } = await pair();
    try {
      await say(junho.page, '배포 끝났습니다. 확인 부탁드려요 🙏');
      await row(minji.page, '배포 끝났습니다. 확인 부탁드려요 🙏').waitFor({ timeout: 15_000 });
      await badge(minji.page, LIVE).waitFor();
      // The one from the other side too, in pieces of 3 bytes that split Hangul and emoji.
      await streamSettings({ chunk_bytes: [3] });
      await say(minji.page, '확인했어요 👍 문제없습니다');
      await row(junho.page, '확인했어요 👍 문제없습니다').waitFor({ timeout: 15_000 });
    } finally {
      await close();
    }
  });

  it('sends nothing while an input method is composing, and keeps drafts across conversations', async () => {
    const { page, close } = await chatter(JUNHO);
    try {
      await composer(page).fill('조합 중인 글');
      // Chromium's own input method path: a Hangul syllable is being formed while the shortcut is
      // pressed, so the keydowns carry isComposing as they would from a Korean keyboard.
      const ime = await page.context().newCDPSession(page);
      await ime.send('Input.imeSetComposition', { text: '한', selectionStart: 1, selectionEnd: 1 });
      await composer(page).press('Control+Enter');
      await composer(page).press('Meta+Enter');
      const posts = async () =>
        (await suite.server.calls()).filter((call) => call.startsWith('POST /channels/'));
      await ime.send('Input.insertText', { text: '한' });
      assert.equal(await composer(page).inputValue(), '조합 중인 글한');
      // The syllable is done: now the same shortcut sends. Its message is shown once the server
      // has answered it, and a send from the shortcuts above would have gone out before it.
      await composer(page).press('Control+Enter');
      await row(page, '조합 중인 글한').waitFor();
      assert.equal((await posts()).length, 1);
      assert.equal(await composer(page).inputValue(), '');
      await composer(page).fill('전체 채널 초안');

      await open(page, '# 플랫폼-운영');
      assert.equal(await composer(page).inputValue(), '');
      await composer(page).fill('플랫폼 채널 초안');
      await open(page, '@ 이준호, 최민지');
      assert.equal(await composer(page).inputValue(), '');
      await open(page, '# 전체-공지');
      assert.equal(await composer(page).inputValue(), '전체 채널 초안');
      await open(page, '# 플랫폼-운영');
      assert.equal(await composer(page).inputValue(), '플랫폼 채널 초안');
    } finally {
      await close();
    }
  });

  it('a thread reply, a reaction, a pin and a delete are seen by the other', async () => {
    const { junho, minji, close } = await pair();
    try {
      const first = 'Quenda 자막 파이프라인 지연이 다시 보입니다.';
      await row(junho.page, first).first().getByRole('button', { name: '답글' }).click();
      await junho.page.getByText('스레드에 답글 작성 중').waitFor();
      await say(junho.page, '원인은 워커 큐 적체였습니다');
      assert.match(
        await row(junho.page, '원인은 워커 큐 적체였습니다').getAttribute('class'),
        /reply/,
      );
      const reply = row(minji.page, '원인은 워커 큐 적체였습니다');
      await reply.waitFor();
      assert.match(await reply.getAttribute('class'), /reply/);

      const mine = row(junho.page, '원인은 워커 큐 적체였습니다');
      await mine.getByRole('button', { name: '👍' }).click();
      await reply.getByRole('button', { name: '👍 1' }).waitFor();
      await mine.getByRole('button', { name: '고정', exact: true }).click();
      await reply.getByRole('button', { name: '고정 해제' }).waitFor();
      await reply.getByText('고정', { exact: true }).waitFor();
      // Only one's own messages can be deleted.
      assert.equal(await reply.getByRole('button', { name: '삭제' }).count(), 0);
      await minji.page.waitForTimeout(100);
      await screenshot(minji.page, 'chat-thread-dark.png');
      await mine.getByRole('button', { name: '삭제' }).click();
      await reply.waitFor({ state: 'detached' });
    } finally {
      await close();
    }
  });

  it('with the stream refused the badge says so, and messages still arrive by the re-read', async () => {
    await streamSettings({ refuse: true });
    const { junho, minji, close } = await pair({ rereadMs: 1500 });
    try {
      await badge(minji.page, RECONNECTING).waitFor();
      await say(junho.page, '스트림 없이도 보이나요?');
      await row(minji.page, '스트림 없이도 보이나요?').waitFor({ timeout: 15_000 });
      await badge(minji.page, RECONNECTING).waitFor();
    } finally {
      await close();
    }
  });

  it('reconnects after the stream drops and goes live again with the next event', async () => {
    await streamSettings({ drop_after: 1 });
    const { junho, minji, close } = await pair();
    try {
      await say(junho.page, '첫 번째 실시간 메시지');
      await row(minji.page, '첫 번째 실시간 메시지').waitFor({ timeout: 15_000 });
      // The stream ended after that event: reconnecting until the next one arrives.
      await badge(minji.page, RECONNECTING).waitFor();
      // Both pages come back (the first retry after a connection with an event is 1 s away).
      for (let waited = 0; (await streamSettings({ drop_after: null })).open_streams < 2;) {
        assert.ok((waited += 100) < 15_000, 'the pages did not reconnect');
        await minji.page.waitForTimeout(100);
      }
      await say(junho.page, '다시 연결된 뒤의 메시지');
      await row(minji.page, '다시 연결된 뒤의 메시지').waitFor({ timeout: 15_000 });
      await badge(minji.page, LIVE).waitFor();
      const streams = (await suite.server.calls()).filter((call) => call === 'POST /events');
      assert.ok(streams.length >= 4, `${streams.length} stream requests`);
    } finally {
      await close();
    }
  });

  it('looks finished, dark and light, wide and narrow, with the new conversation dialog', async () => {
    const { minji, close } = await pair();
    try {
      const { page } = minji;
      for (const width of [1440, 880]) {
        await page.setViewportSize({ width, height: 940 });
        for (const theme of ['dark', 'light']) {
          const current = await page.evaluate(() => document.documentElement.dataset.theme);
          if (current !== theme) await page.getByRole('button', { name: '색상 테마 변경' }).click();
          await page.waitForTimeout(300);
          await screenshot(page, `chat-${theme}-${width}.png`);
        }
      }
      await page.setViewportSize({ width: 1440, height: 940 });
      await page.getByRole('button', { name: '채널 / DM 만들기' }).click();
      const dialog = page.getByRole('dialog', { name: '새 대화 공간' });
      await dialog.getByRole('option', { name: '이준호 · 플랫폼팀' }).waitFor();
      await page.waitForTimeout(350);
      await screenshot(page, 'chat-dialog-light.png');
      await dialog.getByLabel('이름').fill('릴리스-준비');
      await dialog.getByLabel('대화 유형').selectOption('group');
      await dialog.getByLabel('참여자 (여러 명 선택 가능)').selectOption('4');
      await dialog.getByRole('button', { name: '만들기' }).click();
      await dialog.waitFor({ state: 'detached' });
      await page
        .getByRole('navigation', { name: '대화 목록' })
        .getByRole('button', { name: '@ 릴리스-준비' })
        .waitFor();
    } finally {
      await close();
    }
  });
});
