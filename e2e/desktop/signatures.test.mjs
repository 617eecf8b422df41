// Copying an e-mail signature from the my-signature page inside the real shell: the page hands the
// rendering to the shell's native command, and the X clipboard holds what the server rendered.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import {
  CEO_EMAIL as CEO,
  DEMO_PASSWORD as PASSWORD,
  startDevserver,
  waitForShellPort,
} from './devserver.mjs';
import { driverSession, program, waitFor } from '../../shell/tests/integration/desktop.mjs';

const PROGRAM = program('tarnwick-hq-automation');
const TOO_LARGE = 131072 + 1;

const run = promisify(execFile);
const paste = async (target) =>
  (await run('xclip', ['-selection', 'clipboard', '-o', '-t', target], { encoding: 'utf8' }))
    .stdout;

async function startSignatureServer() {
  const { request, stop } = await startDevserver();
  const api = async (method, path, body, token) => (await request(method, path, body, token)).json;
  return {
    api,
    code: async () => (await api('GET', `/__test__/otp?email=${encodeURIComponent(CEO)}`)).code,
    stop,
  };
}

// Fills a form field found by its label's text the way typing does, so React sees the change.
const SIGN_IN = `
  const [email, password, code] = arguments;
  const byLabel = (text) => {
    const label = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === text);
    return label && document.getElementById(label.htmlFor);
  };
  const fill = (text, value) => {
    const input = byLabel(text);
    if (!input) return false;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  };
  const button = [...document.querySelectorAll('button')].find(
    (b) => b.textContent.trim() === '업무 공간 열기');
  if (!button || !fill('회사 이메일', email) || !fill('비밀번호', password) ||
      !fill('인증 앱 코드 (등록된 경우)', code)) return false;
  button.click();
  return true;`;

const FORM_SHOWN = `return [...document.querySelectorAll('button')].some(
  (b) => b.textContent.trim() === '업무 공간 열기');`;

const SIGNED_IN = `return Boolean(document.querySelector('nav[aria-label="주 메뉴"]'));`;

// Clicks the enabled button of the detail panel with this text; false while there is none.
const CLICK = `
  const panel = document.querySelector('[aria-label="개인 서명 설정"]');
  const button = panel && [...panel.querySelectorAll('button')].find(
    (b) => b.textContent.trim() === arguments[0] && !b.disabled);
  button?.click();
  return Boolean(button);`;

// The panel's result and error lines, and the markup the preview frame shows.
const STATE = `
  const panel = document.querySelector('[aria-label="개인 서명 설정"]');
  const frame = panel?.querySelector('iframe[title="내 서명 상세 미리보기"]');
  const body = /<body>([^]*)<\\/body>/.exec(frame?.getAttribute('srcdoc') ?? '');
  return {
    status: panel?.querySelector('.signature-result')?.textContent ?? '',
    alert: panel?.querySelector('[role="alert"]')?.textContent ?? '',
    busy: Boolean(panel && [...panel.querySelectorAll('[role="status"]')].some(
      (line) => line.textContent === '미리보기 갱신 중…')),
    shown: body ? body[1] : '',
  };`;

describe('copying a signature from the page inside the shell', () => {
  const dataHome = mkdtempSync(join(tmpdir(), 'tarnwick-signature-'));
  let server;
  let session;

  before(async () => {
    assert.ok(
      statSync(PROGRAM, { throwIfNoEntry: false }),
      `${PROGRAM} is missing: run make build`,
    );
    await waitForShellPort();
    server = await startSignatureServer();
    session = await driverSession(PROGRAM, [], { XDG_DATA_HOME: dataHome });
    await waitFor(() => session.execute(FORM_SHOWN).catch(() => false), {
      what: 'the sign-in form',
    });
    assert.ok(await session.execute(SIGN_IN, [CEO, PASSWORD, await server.code()]));
    await waitFor(() => session.execute(SIGNED_IN), { what: 'the signed-in frame' });
    await session.execute(`location.hash = '#/settings/email/signatures'; return true;`);
  });
  after(async () => {
    await session?.close();
    await server?.stop();
    rmSync(dataHome, { recursive: true, force: true });
  });

  test('puts the wrapped rendering as HTML and the plain form as text on the clipboard', async () => {
    await waitFor(() => session.execute(CLICK, ['서식 있는 서명 복사']), {
      what: 'the rich copy button',
    });
    const state = await waitFor(
      async () => {
        const seen = await session.execute(STATE);
        return seen.status.startsWith('서식과 텍스트를 복사했습니다.') && seen;
      },
      { what: 'the copy to succeed' },
    );
    assert.equal(state.alert, '');
    const login = await server.api('POST', '/api/v1/auth/login', {
      email: CEO,
      password: PASSWORD,
      otp: await server.code(),
    });
    const rendered = await server.api(
      'POST',
      '/api/v1/email/signatures/preview',
      { identity_id: 'member-1', selection: 'default' },
      login.access_token,
    );
    assert.equal(state.shown, rendered.preview_html);
    const html = await paste('text/html');
    assert.match(html, /<meta http-equiv="content-type" content="text\/html; charset=utf-8">/i);
    assert.ok(html.includes(`<body>${rendered.preview_html}</body>`), html.slice(0, 400));
    assert.equal(await paste('UTF8_STRING'), rendered.plain);
  });

  test('shows "Signature too large" and no success line for an oversized signature', async () => {
    const huge = `<p>${'가'.repeat(Math.ceil(TOO_LARGE / 3))}</p>`;
    await server.api('POST', '/__test__/faults', {
      path: '/email/signatures/preview',
      method: 'POST',
      times: 20,
      body: JSON.stringify({ preview_html: huge, html: huge, plain: '큰 서명' }),
    });
    // Any edit reads the preview again, now through the fault.
    await session.execute(CLICK, ['선택 취소']);
    await session.execute(`
      const select = [...document.querySelectorAll('select')].find(
        (s) => s.closest('label')?.textContent.startsWith('표시 언어'));
      const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
      set.call(select, 'en');
      select.dispatchEvent(new Event('change', { bubbles: true }));
      return true;`);
    await waitFor(
      async () => {
        const seen = await session.execute(STATE);
        return seen.shown === huge && !seen.busy;
      },
      { what: 'the oversized preview' },
    );
    await waitFor(() => session.execute(CLICK, ['서식 있는 서명 복사']), {
      what: 'the rich copy button',
    });
    const state = await waitFor(
      async () => {
        const seen = await session.execute(STATE);
        return seen.alert && seen;
      },
      { what: 'the refusal' },
    );
    assert.equal(state.alert, 'Signature too large');
    assert.equal(state.status, '');
  });
});
