// Memory benchmark: the proportional set size (PSS) of a program's whole process tree, 10 s after
// it was started, for the shell and for two baselines showing the same client from the reference
// server: a bare WebKitGTK program and Chromium's app mode. The signed-in baselines load the client
// from the server's HTTPS origin, the one the shell's API calls go to, so all three pay for TLS. The
// bare program runs with WebKit's defaults and, as "bare/cpu", painting on the CPU the way the
// shell has it paint on a machine without a GPU, which shows the client's own cost either way. Each is measured on an empty page, on
// the sign-in screen and on the signed-in home screen, in rounds that alternate the programs; the
// medians and the ratios the budgets are written in are printed at the end.
//
// Runs inside scripts/with-desktop-session (a private display, bus and keyring): see ./run.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { createHash, X509Certificate } from 'node:crypto';
import { chromium } from 'playwright-core';

import { CEO, PASSWORD } from '../../e2e/browser/harness.mjs';
import { startDevserver, waitForShellPort } from '../../e2e/desktop/devserver.mjs';
import { program, repo } from '../../shell/tests/integration/desktop.mjs';
import { tree } from '../lib/processes.mjs';

const run = promisify(execFile);

const ROUNDS = Number(process.env.ROUNDS ?? 5);
const SETTLE_MS = 10_000;
const SHELL = program('tarnwick-hq');
const BARE = join(repo, 'build/bench/bare_webview');
const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';
const APP_ID = 'com.tarnwick.hq';
const WINDOW = { width: 1440, height: 940 };
const EMPTY_PAGE = 'data:text/html,<!doctype html><title></title>';
// The demo server's certificate (scripts/dev-cert), which the shell is built to trust.
const CERTIFICATE = join(repo, '.local/certs/devserver.crt');
const SITE = 'https://localhost:8443/';
const DIST = join(repo, 'dist');

/** Chromium's form of "trust this certificate": the SHA-256 of its public key, in Base64. */
function publicKeyPin(file) {
  const key = new X509Certificate(readFileSync(file)).publicKey.export({
    type: 'spki',
    format: 'der',
  });
  return createHash('sha256').update(key).digest('base64');
}

const BUDGET = { overBare: 1.05, overChromium: 0.9 };

const work = mkdtempSync(join(tmpdir(), 'tarnwick-memory-'));

/** Fills the real sign-in form once it is drawn and submits it, as a person would. */
function signInScript(code) {
  const values = JSON.stringify({ email: CEO.email, password: PASSWORD, otp: code });
  return `(() => {
    const values = ${values};
    const attempt = () => {
      const form = document.querySelector('.login-card form');
      if (!form) return void setTimeout(attempt, 50);
      for (const [name, value] of Object.entries(values)) form.elements.namedItem(name).value = value;
      form.requestSubmit();
    };
    attempt();
  })();`;
}

// --- process trees --------------------------------------------------------------------------------

/** The summed PSS of the tree in KiB, and the share of each program name in it. */
function treePss(root) {
  let total = 0;
  const byName = {};
  for (const pid of tree(root)) {
    let rollup;
    let name;
    try {
      rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      // Chromium's processes share one name; their role is in the command line.
      const role = /--type=([\w-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'utf8'));
      if (role) name = `${name} ${role[1]}`;
    } catch {
      continue; // ended between the listing and the read
    }
    const kib = Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    total += kib;
    byName[name] = (byName[name] ?? 0) + kib;
  }
  return { total, byName };
}

async function endTree(child) {
  const pids = tree(child.pid);
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
  const exited = child.exitCode !== null || child.signalCode !== null;
  if (!exited) {
    await Promise.race([once(child, 'exit'), sleep(5000)]);
  }
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  // The next measurement starts from a machine where nothing of this run is still being freed.
  await sleep(1000);
}

/** Starts `command`, lets `after` act on it, and measures the tree `SETTLE_MS` after the start. */
async function measure(command, args, { env = {}, after } = {}) {
  const started = Date.now();
  const child = spawn(command, args, {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout.resume();
  let errors = '';
  child.stderr.on('data', (chunk) => (errors = (errors + chunk).slice(-4000)));
  try {
    if (after) await after(child);
    await sleep(Math.max(0, started + SETTLE_MS - Date.now()));
    if (child.exitCode !== null) {
      throw new Error(`${command} ended early (${child.exitCode}):\n${errors}`);
    }
    return treePss(child.pid);
  } finally {
    await endTree(child);
  }
}

// --- the reference server's side ------------------------------------------------------------------

async function signInByApi(server) {
  const answer = await server.request('POST', '/api/v1/auth/login', {
    email: CEO.email,
    password: PASSWORD,
    otp: await freshCode(server),
  });
  if (answer.status !== 200) throw new Error(`sign-in refused: ${JSON.stringify(answer.json)}`);
  return answer.json.refresh_token;
}

async function freshCode(server) {
  await server.request('POST', '/__test__/reset');
  return (await server.request('GET', `/__test__/otp?email=${CEO.email}`)).json.code;
}

async function keepToken(token) {
  const store = execFile('secret-tool', [
    'store',
    '--label=Tarnwick HQ',
    'service',
    APP_ID,
    'account',
    'refresh-token',
  ]);
  store.stdin.end(token);
  await once(store, 'exit');
}

async function clearToken() {
  await run('secret-tool', ['clear', 'service', APP_ID, 'account', 'refresh-token']).catch(
    () => {},
  );
}

/**
 * A measurement counts only if the program showed what it was meant to: the home screen reads the
 * overview, the sign-in screen never gets that far, and an empty page asks the server for nothing.
 */
async function checkScreen(server, name) {
  const calls = (await server.request('GET', '/__test__/calls')).json.items.map(
    (call) => `${call.method} ${call.path}`,
  );
  const home = calls.includes('GET /overview');
  const expected = name.endsWith('home') ? home : !home;
  if (process.env.SHOW_CALLS) process.stderr.write(`${name}: ${calls.join(', ')}\n`);
  if (!expected) {
    throw new Error(
      `${name} did not show its screen; the server saw: ${calls.join(', ') || 'nothing'}`,
    );
  }
}

// --- the programs ---------------------------------------------------------------------------------

function shell(state, server) {
  return async (round) => {
    await clearToken();
    if (state === 'home') await keepToken(await signInByApi(server));
    // A data folder of its own each time, so no run starts from another's window state or caches.
    return measure(SHELL, [], { env: { XDG_DATA_HOME: join(work, `shell-${state}-${round}`) } });
  };
}

// `cpu`: painting with Skia on the CPU without compositing, as the shell has WebKit do on a
// machine without a GPU.
function bare(state, server, { cpu = false } = {}) {
  const env = cpu ? { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' } : {};
  const stay = cpu ? ['--stay', '--never-composite'] : ['--stay'];
  return async () => {
    if (state === 'empty') {
      return measure(BARE, [...stay, 'bench://localhost/empty.html'], { env });
    }
    // The sign-in screen needs no server: it is shown from the same files on disk through a
    // custom scheme, as the shell shows its embedded copy, so what it costs is the client's alone.
    if (state === 'sign-in') {
      return measure(BARE, [...stay, '--dist', DIST, 'bench://localhost/index.html'], { env });
    }
    const script = join(work, 'sign-in.js');
    writeFileSync(script, signInScript(await freshCode(server)));
    return measure(BARE, [...stay, '--trust', CERTIFICATE, '--script', script, SITE], { env });
  };
}

function browser(state, server) {
  return async (round) => {
    const page = state === 'empty' ? EMPTY_PAGE : SITE;
    const code = state === 'home' ? await freshCode(server) : null;
    const args = [
      `--user-data-dir=${join(work, `chromium-${state}-${round}`)}`,
      `--app=${page}`,
      `--window-size=${WINDOW.width},${WINDOW.height}`,
      '--no-first-run',
      '--no-default-browser-check',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--password-store=basic',
      `--ignore-certificate-errors-spki-list=${publicKeyPin(CERTIFICATE)}`,
      // This machine runs everything as root, where Chromium starts only without its sandbox.
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    ];
    if (code) args.push('--remote-debugging-port=0');
    return measure(CHROMIUM, args, {
      // The sign-in is typed through the DevTools protocol, which is then let go so that it costs
      // the page nothing while it is measured.
      after: code ? (child) => signInThroughDevTools(child, code) : undefined,
    });
  };
}

async function signInThroughDevTools(child, code) {
  let endpoint = null;
  for await (const line of createInterface({ input: child.stderr })) {
    const found = /DevTools listening on (ws:\/\/\S+)/.exec(line);
    if (found) {
      endpoint = found[1];
      break;
    }
  }
  if (!endpoint) throw new Error('Chromium did not open its DevTools port');
  child.stderr.resume();
  const connection = await chromium.connectOverCDP(endpoint);
  const deadline = Date.now() + 5000;
  let page = null;
  while (!page && Date.now() < deadline) {
    page =
      connection
        .contexts()[0]
        ?.pages()
        .find((p) => p.url().startsWith(SITE)) ?? null;
    if (!page) await sleep(50);
  }
  if (!page) throw new Error('the app window did not open');
  await page.evaluate(signInScript(code));
  await page.waitForSelector('.profile-text strong', { timeout: 8000 });
  await connection.close();
}

// --- the run --------------------------------------------------------------------------------------

const mib = (kib) => kib / 1024;
const median = (samples) =>
  [...samples].sort((a, b) => a.total - b.total)[Math.floor((samples.length - 1) / 2)];

async function main() {
  await waitForShellPort();
  const server = await startDevserver();
  const all = {
    'shell sign-in': shell('sign-in', server),
    'shell home': shell('home', server),
    'bare empty': bare('empty', server),
    'bare sign-in': bare('sign-in', server),
    'bare home': bare('home', server),
    'bare/cpu empty': bare('empty', server, { cpu: true }),
    'bare/cpu sign-in': bare('sign-in', server, { cpu: true }),
    'chromium empty': browser('empty', server),
    'chromium sign-in': browser('sign-in', server),
    'chromium home': browser('home', server),
  };
  // ONLY=regex measures a part of the set, when looking into one program.
  const only = process.env.ONLY ? new RegExp(process.env.ONLY) : null;
  const programs = Object.fromEntries(
    Object.entries(all).filter(([name]) => !only || only.test(name)),
  );
  const samples = Object.fromEntries(Object.keys(programs).map((name) => [name, []]));
  try {
    for (let round = 1; round <= ROUNDS; round++) {
      for (const [name, measureOnce] of Object.entries(programs)) {
        await server.request('DELETE', '/__test__/calls');
        const sample = await measureOnce(round);
        await checkScreen(server, name);
        samples[name].push(sample);
        process.stderr.write(`round ${round}: ${name} ${mib(sample.total).toFixed(1)} MiB\n`);
      }
    }
  } finally {
    await clearToken();
    await server.stop();
    rmSync(work, { recursive: true, force: true });
  }

  // The median round of each program, shown with how its tree divides between processes.
  const middle = Object.fromEntries(
    Object.entries(samples).map(([name, values]) => [name, median(values)]),
  );
  const at = Object.fromEntries(
    Object.entries(middle).map(([name, sample]) => [name, mib(sample.total)]),
  );
  console.log(`rounds: ${ROUNDS}; PSS of the whole process tree ${SETTLE_MS / 1000} s after start`);
  console.log('');
  for (const [name, value] of Object.entries(at)) {
    const parts = Object.entries(middle[name].byName)
      .sort((a, b) => b[1] - a[1])
      .map(([process, kib]) => `${process} ${mib(kib).toFixed(1)}`)
      .join(', ');
    console.log(`${name.padEnd(17)} ${value.toFixed(1).padStart(6)} MiB   (${parts})`);
  }
  const line = (label, value, goal, unit) =>
    console.log(
      `${label.padEnd(44)} ${value.toFixed(unit === 'MiB' ? 1 : 2).padStart(6)}${unit === 'MiB' ? ' MiB' : '×'}` +
        `  (goal ${unit === 'MiB' ? '≤ ' + goal + ' MiB' : '≤ ' + goal.toFixed(2) + '×'})`,
    );
  if (only) return;
  console.log('');
  // The client's own cost is judged painting as the shell does here, against Chromium's own.
  const chromiumCost = at['chromium sign-in'] - at['chromium empty'];
  console.log(
    `${'client cost in WebKitGTK (sign-in − empty)'.padEnd(44)} ${(at['bare sign-in'] - at['bare empty']).toFixed(1).padStart(6)} MiB`,
  );
  line(
    '  the same, painting on the CPU (bare/cpu)',
    at['bare/cpu sign-in'] - at['bare/cpu empty'],
    Number(chromiumCost.toFixed(1)),
    'MiB',
  );
  console.log(
    `${'client cost in Chromium (sign-in − empty)'.padEnd(44)} ${chromiumCost.toFixed(1).padStart(6)} MiB`,
  );
  line(
    'shell / bare painting the same way, sign-in',
    at['shell sign-in'] / at['bare/cpu sign-in'],
    BUDGET.overBare,
    '×',
  );
  for (const state of ['sign-in', 'home']) {
    line(
      `shell / bare, ${state}`,
      at[`shell ${state}`] / at[`bare ${state}`],
      BUDGET.overBare,
      '×',
    );
    line(
      `shell / Chromium app mode, ${state}`,
      at[`shell ${state}`] / at[`chromium ${state}`],
      BUDGET.overChromium,
      '×',
    );
  }
}

await main();
