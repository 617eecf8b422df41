// The bare WebKitGTK program (bench/bare_webview) driven from Node: it shows a page in a visible
// window and runs the functions given here in that page, the way Playwright's page.evaluate does
// for Chromium, so one measuring function serves both programs. Needs a display (run inside
// scripts/with-desktop-session) and the program built (`cmake --build build/bench`).
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { ROOT } from '../../e2e/browser/harness.mjs';

export const BARE = join(ROOT, 'build/bench/bare_webview');

/**
 * How WebKit draws a page: `composited-cpu` paints tiles with Skia on the CPU and composites them
 * through GL, `composited-gl` is WebKit's default (tiles and compositing through GL), `direct`
 * turns compositing off (hardware acceleration policy "never"): Skia paints what changed straight
 * into the window's backing store.
 */
export const PAINTINGS = ['composited-cpu', 'composited-gl', 'direct'];

/**
 * Starts the program on `url`, drawing as `painting` says (one of PAINTINGS). `env` adds to the
 * program's environment; `features` names WebKit feature switches to turn on.
 */
export async function startWebKit(
  url,
  { painting = 'composited-cpu', env = {}, features = [] } = {},
) {
  if (!PAINTINGS.includes(painting)) throw new Error(`unknown painting ${painting}`);
  const switches = [
    ...features.flatMap((feature) => ['--feature', feature]),
    ...(painting === 'direct' ? ['--never-composite'] : []),
  ];
  const child = spawn(BARE, [...switches, '--drive', url], {
    env: {
      ...process.env,
      ...(painting === 'composited-gl' ? {} : { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' }),
      ...env,
    },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let errors = '';
  child.stderr.on('data', (chunk) => (errors = (errors + chunk).slice(-8000)));
  const exited = once(child, 'exit');
  const waiting = new Map();
  let next = 1;
  createInterface({ input: child.stdout }).on('line', (line) => {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      return;
    }
    const waiter = waiting.get(message.id);
    if (!waiter) return;
    waiting.delete(message.id);
    if ('error' in message) waiter.reject(new Error(`in WebKit: ${message.error}`));
    else waiter.resolve(message.value);
  });
  exited.then(() => {
    for (const waiter of waiting.values())
      waiter.reject(new Error(`the WebKit program ended:\n${errors}`));
  });

  /** Runs `fn(arg)` in the page and answers its (awaited) result, which must survive JSON. */
  const evaluate = (fn, arg) => {
    const id = next++;
    const source = `(async () => (${fn.toString()})(${JSON.stringify(arg ?? null)}))().then(
      (value) => ({ id: ${id}, value: value === undefined ? null : value }),
      (error) => ({ id: ${id}, error: String(error) + ' ' + ((error && error.stack) || '') }),
    ).then((message) => window.webkit.messageHandlers.bench.postMessage(JSON.stringify(message)));`;
    return new Promise((resolve, reject) => {
      waiting.set(id, { resolve, reject });
      child.stdin.write(`${Buffer.from(source).toString('base64')}\n`);
    });
  };

  /** Waits until `fn(arg)` is true in the page, asking every 50 ms. */
  const waitFor = async (fn, arg, { timeout = 30_000, what = 'the page' } = {}) => {
    const deadline = Date.now() + timeout;
    for (;;) {
      try {
        if (await evaluate(fn, arg)) return;
      } catch (error) {
        // The page may still be loading, with nothing to run in yet.
        if (child.exitCode !== null) throw error;
      }
      if (Date.now() > deadline) throw new Error(`WebKit: timed out waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };

  return {
    pid: child.pid,
    evaluate,
    waitFor,
    errors: () => errors,
    async close() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}
