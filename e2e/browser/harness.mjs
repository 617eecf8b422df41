// Shared set-up for the browser end-to-end tests: the reference server in test mode on a free
// loopback port, Debian's Chromium through playwright-core, and authenticator codes computed here.
import { after, afterEach, before, beforeEach } from 'node:test';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { Secret, TOTP } from 'otpauth';
import { chromium } from 'playwright-core';

import { keepLog } from '../../scripts/test-logs.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const SCREENSHOTS = join(ROOT, 'build', 'screenshots');
export const PASSWORD = 'tarnwick-demo-2026';
export const CEO = { email: 'seojin.han@tarnwick.kr', secret: 'SME6NSDKBWM6JQNRHRRJFJL2NK7WM2I3' };
export const EMPLOYEE = {
  email: 'haneul.jung@tarnwick.kr',
  secret: 'HXYPFOK5JEU2NVFDL4Y4SKTYEVNHN55B',
};

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** The authenticator code (RFC 6238: SHA-1, 6 digits, 30 s) for a Base32 key at `time` ms. */
export function totp(secretBase32, time = Date.now()) {
  const generator = new TOTP({ secret: Secret.fromBase32(secretBase32), digits: 6, period: 30 });
  return generator.generate({ timestamp: time });
}

function ensureClientBuilt() {
  if (existsSync(join(ROOT, 'dist', 'index.html'))) return;
  const build = spawnSync('npm', ['run', 'build', '--workspace', 'client', '--silent'], {
    cwd: ROOT,
    stdio: 'inherit',
  });
  if (build.status !== 0) throw new Error('building the client failed');
}

/** Starts the devserver as a child in test mode; `stop()` ends it. */
export async function startDevserver() {
  ensureClientBuilt();
  const child = spawn(
    process.execPath,
    ['--import', 'tsx', 'devserver/src/main.ts', '--http-port', '0', '--no-https', '--test-mode'],
    { cwd: ROOT, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  keepLog('devserver', child);
  let errors = '';
  child.stderr.on('data', (chunk) => (errors += chunk));
  const exited = once(child, 'exit');
  let url = null;
  for await (const line of createInterface({ input: child.stdout })) {
    if (line.startsWith('DEVSERVER_READY ')) {
      url = JSON.parse(line.slice('DEVSERVER_READY '.length)).http;
      break;
    }
  }
  if (!url) throw new Error(`the devserver did not start:\n${errors}`);
  child.stdout.resume();
  const api = async (method, path, body) => {
    const response = await fetch(`${url}${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return response.json();
  };
  return {
    url,
    api,
    reset: () => api('POST', '/__test__/reset'),
    /** What the API received since the last reset, as "METHOD /path". */
    calls: async () =>
      (await api('GET', '/__test__/calls')).items.map((call) => `${call.method} ${call.path}`),
    async stop() {
      child.kill('SIGTERM');
      await exited;
    },
  };
}

/**
 * Registers a test file's hooks: one devserver and one browser for the file, reset data before
 * each test and, unless `opened` is false, a fresh page on the sign-in screen. The returned object
 * fills in as the hooks run; `open` gives a test its own page at another address.
 *
 * `perTest: false` leaves data and page to the file: tests that only read share one signed-in page
 * (`suite.signedIn`) instead of paying for a sign-in each.
 */
export function browserSuite({ opened = true, perTest = true } = {}) {
  const suite = {
    server: undefined,
    browser: undefined,
    context: undefined,
    page: undefined,
    async open(hash = '') {
      Object.assign(suite, await openPage(suite.browser, suite.server, hash));
      return suite.page;
    },
    /** Reset data and a fresh page signed in as `account`. */
    async signedIn(account) {
      await suite.context?.close();
      await suite.server.reset();
      await suite.open();
      await signIn(suite.page, account);
      return suite.page;
    },
  };
  before(async () => {
    [suite.server, suite.browser] = await Promise.all([startDevserver(), launchBrowser()]);
  });
  after(async () => {
    await suite.context?.close();
    await suite.browser?.close();
    await suite.server?.stop();
  });
  if (!perTest) return suite;
  beforeEach(async () => {
    await suite.server.reset();
    if (opened) await suite.open();
  });
  afterEach(async () => {
    await suite.context?.close();
    suite.context = undefined;
  });
  return suite;
}

/**
 * Headless Chromium hides its scrollbars, so they take no room, as overlaid ones do;
 * `classicScrollbars` shows them as a desktop browser on Linux does, taking room beside the page.
 */
export async function launchBrowser({ classicScrollbars = false } = {}) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: CHROMIUM_ARGS,
    ...(classicScrollbars ? { ignoreDefaultArgs: ['--hide-scrollbars'] } : {}),
  });
}

/**
 * A fresh context per test, so no storage carries over. Any request leaving the loopback
 * address is refused outright.
 */
export async function openPage(browser, server, hash = '') {
  const context = await browser.newContext({ viewport: { width: 1440, height: 940 } });
  await context.route(
    (url) => !['127.0.0.1', 'localhost'].includes(url.hostname),
    (route) => route.abort(),
  );
  const page = await context.newPage();
  await page.goto(`${server.url}/${hash}`);
  return { context, page };
}

/** Signs in through the sign-in screen with a code computed here (each test starts on reset data). */
export async function signIn(page, account, { password = PASSWORD, code } = {}) {
  await page.getByLabel('회사 이메일').fill(account.email);
  await page.getByLabel('비밀번호', { exact: true }).fill(password);
  await page.getByLabel('인증 앱 코드 (등록된 경우)').fill(code ?? totp(account.secret));
  await page.getByRole('button', { name: '업무 공간 열기' }).click();
  await page.getByRole('navigation', { name: '주 메뉴' }).waitFor();
}

/** A fresh access token through the API, with a code the server has not yet seen for the member. */
export async function accessToken(server, account) {
  const { code } = await server.api(
    'GET',
    `/__test__/otp?email=${encodeURIComponent(account.email)}`,
  );
  const answer = await server.api('POST', '/api/v1/auth/login', {
    email: account.email,
    password: PASSWORD,
    otp: code,
  });
  return answer.access_token;
}

export async function screenshot(page, name) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(SCREENSHOTS, name) });
}
