// Helpers for driving the real shell under the private desktop session: starting the program,
// finding its window with the X tools, and a minimal WebDriver client for automation builds.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { keepLog } from '../../../scripts/test-logs.mjs';

const run = promisify(execFile);
export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = process.env.TARNWICK_SHELL_BUILD ?? resolve(repo, 'build/shell');
export const program = (name = 'tarnwick-hq') => resolve(buildDir, name);

// The default wait is long enough for a loaded 2-core machine; the per-test limit of the test run
// still ends a wait that never ends.
export async function waitFor(check, { timeout = 60000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

export function start(args = [], options = {}) {
  const child = spawn(options.program ?? program(), args, {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ...options.env },
  });
  child.stderrText = '';
  child.stderr.on('data', (chunk) => (child.stderrText += chunk));
  keepLog(basename(options.program ?? program()), child);
  child.exited = once(child, 'exit').then(([code, signal]) => ({ code, signal }));
  return child;
}

export async function stop(child, signal = 'SIGTERM') {
  if (child.exitCode === null && child.signalCode === null) child.kill(signal);
  return child.exited;
}

export async function x(command, ...args) {
  const { stdout } = await run(command, args);
  return stdout.trim();
}

// The main window's X id, once the window manager manages it under the product's title and
// shows it. Without a process id, any program's on the display.
export async function mainWindow(pid) {
  return waitFor(
    async () => {
      const ids = await x(
        'xdotool',
        'search',
        '--all',
        ...(pid === undefined ? [] : ['--pid', String(pid)]),
        '--name',
        '^Tarnwick HQ$',
      ).catch(() => '');
      for (const id of ids.split('\n').filter(Boolean)) {
        const info = await windowInfo(id).catch(() => null);
        if (info && info.mapped && info.width > 100) return id;
      }
      return null;
    },
    { what: 'the main window' },
  );
}

const bus = (args, options) =>
  run('gdbus', ['call', '--session', ...args], options).then(({ stdout }) => stdout.trim());
const TRAY_ITEM = '/org/ayatana/NotificationItem/com_tarnwick_hq';

// Asks the program's tray item over the session bus; the answer of the first of the program's
// bus connections that has the item. Its main loop answers, so an answer shows the program
// running and done with everything it was sent before the question.
async function askTrayItem(pid, args) {
  const daemon = ['--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus'];
  const names = (await bus([...daemon, '--method', 'org.freedesktop.DBus.ListNames'])).match(
    /:\d+\.\d+/g,
  );
  const own = [];
  for (const name of names ?? []) {
    const owner = await bus([
      ...daemon,
      '--method',
      'org.freedesktop.DBus.GetConnectionUnixProcessID',
      name,
    ]).catch(() => '');
    if (owner === `(uint32 ${pid},)`) own.push(name);
  }
  const asked = new AbortController();
  try {
    return await Promise.any(
      own.map(async (name) => ({
        name,
        answer: await bus(['--dest', name, ...args], { signal: asked.signal }),
      })),
    );
  } catch (failure) {
    throw new Error(`no tray item on the bus connections of ${pid} (${own.join(', ')})`, {
      cause: failure.errors?.[0] ?? failure,
    });
  } finally {
    asked.abort();
  }
}

// The tray item's status. The program holds more than one bus connection; the item is on one.
export async function trayStatus(pid) {
  const { answer } = await askTrayItem(pid, [
    '--object-path',
    TRAY_ITEM,
    '--method',
    'org.freedesktop.DBus.Properties.Get',
    'org.kde.StatusNotifierItem',
    'Status',
  ]);
  return answer;
}

// Chooses the tray menu's entry `label` as a tray host does: through the item's exported menu.
export async function chooseTrayEntry(pid, label) {
  const { name, answer } = await askTrayItem(pid, [
    '--object-path',
    TRAY_ITEM,
    '--method',
    'org.freedesktop.DBus.Properties.Get',
    'org.kde.StatusNotifierItem',
    'Menu',
  ]);
  const menu = /objectpath '([^']+)'/.exec(answer)[1];
  const menuCall = (...args) => bus(['--dest', name, '--object-path', menu, '--method', ...args]);
  // After "--", so that gdbus does not take -1 for an option.
  const layout = await menuCall('com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]');
  const id = new RegExp(`\\((\\d+), \\{[^}]*'label': <'${label}'>`).exec(layout)?.[1];
  if (!id) throw new Error(`no tray entry ${label} in ${layout}`);
  await menuCall('com.canonical.dbusmenu.Event', id, 'clicked', '<int32 0>', '0');
}

export async function windowInfo(id) {
  const text = await x('xwininfo', '-id', id);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(text)?.[1]);
  return {
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    width: field('Width'),
    height: field('Height'),
    mapped: /Map State: IsViewable/.test(text),
  };
}

/**
 * Follows the window's ConfigureNotify events through xev: the X server's word on every change
 * of its size or place, so a test can wait for the answer to a request instead of sleeping.
 * `events` holds {synthetic, x, y, width, height} in order; `stop()` ends xev.
 */
export async function watchConfigure(id) {
  const xev = spawn('xev', ['-id', id, '-event', 'structure'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  keepLog('xev', xev);
  let text = '';
  const watch = {
    events: [],
    stop() {
      xev.kill();
    },
  };
  xev.stdout.on('data', (chunk) => {
    text += chunk;
    watch.events = [
      ...text.matchAll(
        /ConfigureNotify event, serial \d+, synthetic (YES|NO),[^]*?\((-?\d+),(-?\d+)\), width (\d+), height (\d+),/g,
      ),
    ].map(([, synthetic, x, y, width, height]) => ({
      synthetic: synthetic === 'YES',
      x: Number(x),
      y: Number(y),
      width: Number(width),
      height: Number(height),
    }));
  });
  // xev says nothing once it listens: resize until it reports a change.
  let step = 0;
  await waitFor(
    async () => {
      step += 1;
      await x('xdotool', 'windowsize', id, String(1100 + (step % 2) * 10), '760');
      return watch.events.length > 0;
    },
    { interval: 200, what: 'xev to follow the window' },
  );
  return watch;
}

export async function freePort() {
  const server = createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// A WebDriver session on WebKitWebDriver, which starts the program itself.
export async function driverSession(binary, args = [], env = {}) {
  const port = await freePort();
  // The driver starts the program, which writes to the driver's output: one log for both.
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ...env },
  });
  keepLog(`WebKitWebDriver-${basename(binary)}`, driver);
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const response = await fetch(base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  };
  await waitFor(
    () =>
      fetch(`${base}/status`).then(
        (r) => r.ok,
        () => false,
      ),
    { what: 'WebKitWebDriver' },
  );
  const session = await call('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
  });
  const id = session.sessionId;
  const findElement = async (selector) => {
    const found = await call('POST', `/session/${id}/element`, {
      using: 'css selector',
      value: selector,
    });
    return Object.values(found)[0];
  };
  return {
    execute: (script, args = []) => call('POST', `/session/${id}/execute/sync`, { script, args }),
    executeAsync: (script, args = []) =>
      call('POST', `/session/${id}/execute/async`, { script, args }),
    url: () => call('GET', `/session/${id}/url`),
    // Typing and clicking as a user does, through the driver's own input events.
    async type(selector, text) {
      const element = await findElement(selector);
      await call('POST', `/session/${id}/element/${element}/value`, { text });
    },
    async click(selector) {
      await call('POST', `/session/${id}/element/${await findElement(selector)}/click`, {});
    },
    // The program hides its window instead of closing, so ending the session may leave it
    // running, holding the driver's output open and the test file alive: it goes with the driver.
    async close() {
      const started = await x('pgrep', '-P', String(driver.pid)).catch(() => '');
      await call('DELETE', `/session/${id}`).catch(() => {});
      driver.kill();
      await once(driver, 'exit').catch(() => {});
      for (const pid of started.split('\n').filter(Boolean)) {
        try {
          process.kill(Number(pid), 'SIGKILL');
        } catch {
          // already gone
        }
      }
    },
  };
}

/**
 * A screen of a given size, for a test that needs one other than the session's: an Xvfb with
 * openbox and, with `panel`, that many pixels kept free along the top edge, as a desktop panel
 * does, so the work area is smaller than the screen. The window manager keeps them free itself
 * (its margins): a panel window's strut reaches the work area only once the window manager has
 * read it, which on a loaded machine sometimes never happened. While `use` runs, DISPLAY names
 * this screen, so the helpers above act on it; `workArea` is the window manager's word.
 */
export async function onPrivateScreen({ width, height, panel = 0 }, use) {
  const started = [];
  const session = process.env.DISPLAY;
  const config = mkdtempSync(join(tmpdir(), 'tarnwick-openbox-'));
  try {
    const xvfb = spawn(
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] },
    );
    started.push(xvfb);
    keepLog('Xvfb', xvfb);
    let number = '';
    xvfb.stdio[3].on('data', (chunk) => (number += chunk));
    await waitFor(() => number.includes('\n') || xvfb.exitCode !== null, { what: 'Xvfb' });
    if (!number.includes('\n')) throw new Error('Xvfb did not start');
    process.env.DISPLAY = `:${number.trim()}`;

    const rc = join(config, 'rc.xml');
    writeFileSync(
      rc,
      `<openbox_config xmlns="http://openbox.org/3.4/rc"><margins><top>${panel}</top>` +
        '<bottom>0</bottom><left>0</left><right>0</right></margins></openbox_config>\n',
    );
    const wm = spawn('openbox', ['--sm-disable', '--config-file', rc], { stdio: 'ignore' });
    started.push(wm);
    const workArea = await waitFor(
      async () => {
        const [ax, ay, aw, ah] = (await x('xprop', '-root', '_NET_WORKAREA').catch(() => ''))
          .replace(/^[^=]*=/, '')
          .split(',')
          .map(Number);
        return ah === height - panel ? { x: ax, y: ay, width: aw, height: ah } : null;
      },
      { what: 'the window manager and its work area' },
    );
    return await use({ workArea });
  } finally {
    process.env.DISPLAY = session;
    for (const child of started.reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill();
        await once(child, 'exit');
      }
    }
    rmSync(config, { recursive: true, force: true });
  }
}

// What the window manager draws around a window: its left, right, top and bottom widths.
export async function frameExtents(id) {
  const text = await x('xprop', '-id', id, '_NET_FRAME_EXTENTS');
  const [left, right, top, bottom] = text
    .replace(/^[^=]*=/, '')
    .split(',')
    .map(Number);
  return { left, right, top, bottom };
}

/**
 * The window's geometry and frame once the window manager and the program are done with it: the
 * same on two reads a moment apart (the program fits the window again once it is framed).
 */
export async function settledWindow(id) {
  let last = null;
  return waitFor(
    async () => {
      const now = { ...(await windowInfo(id)), frame: await frameExtents(id) };
      const same = last !== null && JSON.stringify(last) === JSON.stringify(now);
      last = now;
      if (!same) await sleep(400);
      return same ? now : null;
    },
    { what: 'the window to settle' },
  );
}
