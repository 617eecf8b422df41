// The two programs the interaction benchmarks compare, behind one face: the bare WebKitGTK program
// painting as the shell does on this machine (bench/lib/webkit.mjs) and Chromium's app mode, both
// in a visible 1440 × 940 window of the private desktop, both showing the client from the same
// test-mode devserver. `evaluate(fn, arg)` runs one of bench/lib/page.mjs's functions in the page.
/* global document -- the callbacks given to evaluate run in the page */
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';

import { PASSWORD } from '../../e2e/browser/harness.mjs';
import { signInInPage } from './page.mjs';
import { findProcess } from './processes.mjs';
import { startWebKit } from './webkit.mjs';

const run = promisify(execFile);
const WINDOW = { width: 1440, height: 940 };

/** Brings the program's window to the front: a covered window may be spared its frames. */
async function raise(windowClass) {
  const { stdout } = await run('xdotool', [
    'search',
    '--onlyvisible',
    '--class',
    windowClass,
  ]).catch(() => ({ stdout: '' }));
  for (const id of stdout.split('\n').filter(Boolean)) {
    await run('xdotool', ['windowactivate', '--sync', id]).catch(() => {});
    await run('xdotool', ['windowmove', id, '0', '0']).catch(() => {});
  }
  await sleep(300);
}

const WEBKIT_KINDS = {
  webkit: { painting: 'direct', name: 'WebKit' },
  'webkit-tiles': { painting: 'composited-cpu', name: 'WebKit tiles' },
  'webkit-gl': { painting: 'composited-gl', name: 'WebKit GL' },
};

export async function openWebKit(server, { kind = 'webkit', features = [] } = {}) {
  const { painting, name } = WEBKIT_KINDS[kind];
  const web = await startWebKit(`${server.url}/`, { painting, features });
  await web.waitFor(() => !!document.querySelector('.login-card form'), null, {
    what: 'the sign-in screen',
  });
  return {
    name: [name, ...features].join('+'),
    pid: web.pid,
    evaluate: web.evaluate,
    raise: () => raise('bare_webview'),
    close: web.close,
  };
}

export async function openChromium(server) {
  const profile = mkdtempSync(join(tmpdir(), 'tarnwick-bench-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: false,
    viewport: null,
    args: [
      `--app=${server.url}/`,
      `--window-size=${WINDOW.width},${WINDOW.height}`,
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      // This machine runs everything as root, where Chromium starts only without its sandbox.
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    ],
  });
  let page = context.pages().find((candidate) => candidate.url().startsWith(server.url));
  if (!page) page = await context.waitForEvent('page');
  await page.waitForSelector('.login-card form');
  return {
    name: 'Chromium',
    pid: findProcess([`--user-data-dir=${profile}`], ['--type=']),
    evaluate: (fn, arg) => page.evaluate(fn, arg ?? null),
    raise: () => raise('chromium'),
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** Signs `program` in as `account` through the real form, with a code the server hands out. */
export async function signInProgram(program, server, account) {
  let code;
  for (;;) {
    const answer = await fetch(
      `${server.url}/__test__/otp?email=${encodeURIComponent(account.email)}`,
    );
    if (answer.ok) {
      code = (await answer.json()).code;
      break;
    }
    await sleep(2000); // both of this step's codes used: the next comes within 30 s
  }
  await program.evaluate(signInInPage, { email: account.email, password: PASSWORD, otp: code });
}

/** The median and the 95th percentile of sorted `values`. */
export function spread(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (share) => sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
  return { median: at(0.5), p95: at(0.95) };
}

/**
 * The programs named in `PROGRAMS` (comma-separated; default "webkit,chromium"): "webkit" paints
 * as the shell does where there is no GPU (on the CPU, without compositing), "webkit-tiles" paints
 * tiles on the CPU and composites them through GL, "webkit-gl" takes WebKit's default GL path, a
 * "+Feature" suffix turns on one of WebKit's feature switches, "chromium" is Chromium's app mode.
 */
export async function openPrograms(server, fallback = 'webkit,chromium') {
  const programs = [];
  for (const spec of (process.env.PROGRAMS ?? fallback).split(',')) {
    const [kind, ...features] = spec.trim().split('+');
    if (kind === 'chromium') programs.push(await openChromium(server));
    else if (kind in WEBKIT_KINDS) programs.push(await openWebKit(server, { kind, features }));
    else throw new Error(`unknown program ${spec}`);
  }
  return programs;
}
