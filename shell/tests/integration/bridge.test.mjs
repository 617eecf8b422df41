// The bridge as the page sees it, in the real client: what the injected object offers, and what
// the shell refuses before anything runs.
import assert from 'node:assert/strict';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
} from 'node:fs';
import { execFile } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { driverSession, mainWindow, program, waitFor, x } from './desktop.mjs';

// Runs `invoke` in the page and reports the outcome as { ok, value } or { ok: false, error }.
const INVOKE = `
  const done = arguments[arguments.length - 1];
  window.__TARNWICK__.invoke(arguments[0], arguments[1]).then(
    (value) => done({ ok: true, value: value === undefined ? null : value }),
    (error) => done({ ok: false, error: typeof error === 'string' ? error : 'not a string: ' + String(error) }));`;

describe('the bridge in the real web view', () => {
  let session;
  const dataHome = mkdtempSync(join(tmpdir(), 'tarnwick-bridge-'));
  const invoke = (command, args) => session.executeAsync(INVOKE, [command, args]);

  before(async () => {
    session = await driverSession(program('tarnwick-hq-automation'), [], {
      XDG_DATA_HOME: dataHome,
    });
  });
  after(async () => {
    await session?.close();
    rmSync(dataHome, { recursive: true, force: true });
  });

  test('the injected object is frozen, keyless, names the API origin and the sandbox state', async () => {
    const shape = await session.execute(`
      const bridge = window.__TARNWICK__;
      const before = bridge.invoke;
      try { bridge.invoke = () => 'replaced'; } catch {}
      try { window.__TARNWICK__ = {}; } catch {}
      return { frozen: Object.isFrozen(bridge), same: window.__TARNWICK__ === bridge && bridge.invoke === before,
               keys: Object.keys(bridge).sort(), origin: bridge.apiOrigin, sandbox: bridge.webSandbox,
               leaks: JSON.stringify(bridge).length };`);
    assert.equal(shape.frozen, true);
    assert.equal(shape.same, true);
    assert.deepEqual(shape.keys, ['apiOrigin', 'channel', 'closeChannel', 'invoke', 'webSandbox']);
    assert.match(shape.origin, /^https:\/\//);
    // What --version says for this machine, where the shell runs sandboxed when it can.
    const { stdout } = await promisify(execFile)(program('tarnwick-hq-automation'), ['--version']);
    assert.equal(shape.sandbox, /^Web content sandbox: on/m.test(stdout));
  });

  test('text assets are declared UTF-8', async () => {
    const answer = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      fetch('/fonts/Pretendard-LICENSE.txt').then(
        (r) => done([r.status, r.headers.get('content-type')]), (e) => done(String(e)));`);
    assert.deepEqual(answer, [200, 'text/plain; charset=utf-8']);
  });

  test('application information', async () => {
    assert.deepEqual(await invoke('app.version'), { ok: true, value: '1.0.0' });
    assert.deepEqual(await invoke('app.name'), { ok: true, value: 'Tarnwick HQ' });
    assert.deepEqual(await invoke('app.identifier'), { ok: true, value: 'com.tarnwick.hq' });
    const framework = await invoke('app.framework_version');
    assert.match(framework.value, /^WebKitGTK \d+\.\d+\.\d+$/);
  });

  test('window queries answer and operations outside the grant are refused', async () => {
    assert.deepEqual(await invoke('window.is_maximized'), { ok: true, value: false });
    // The content area is the configured 1440×940, below the menu bar.
    assert.deepEqual(await invoke('window.inner_size'), {
      ok: true,
      value: { width: 1440, height: 940 },
    });
    assert.deepEqual(
      await session.execute('return [window.innerWidth, window.innerHeight]'),
      [1440, 940],
    );
    for (const command of [
      'window.hide',
      'window.set_size',
      'window.create',
      'process.exit',
      'fs.read_file',
    ]) {
      assert.deepEqual(await invoke(command, {}), {
        ok: false,
        error: `Bridge request refused: '${command}' is not allowed`,
      });
    }
    assert.deepEqual(await invoke('tray.set_title', { title: 'x' }), {
      ok: false,
      error: "'tray.set_title' is not supported on this platform",
    });
    assert.deepEqual(await invoke('store_refresh_token', { value: 5 }), {
      ok: false,
      error: "Bridge request refused: argument 'value' must be a string",
    });
  });

  test('a null optional argument is refused and the shell keeps answering', async () => {
    assert.deepEqual(await invoke('notification.request_permission'), {
      ok: true,
      value: 'granted',
    });
    assert.deepEqual(await invoke('notification.notify', { title: 'Tarnwick', body: null }), {
      ok: false,
      error: "Bridge request refused: argument 'body' must be a string",
    });
    assert.deepEqual(await invoke('updater.check', { timeoutMs: null }), {
      ok: false,
      error: "Bridge request refused: argument 'timeoutMs' must be a number",
    });
    assert.deepEqual(await invoke('app.version'), { ok: true, value: '1.0.0' });
  });

  test('a message without the launch key is refused, also from an inner frame', async () => {
    const outcome = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const frame = document.createElement('iframe');
      frame.srcdoc = '<p>inner</p>';
      frame.onload = async () => {
        const inner = frame.contentWindow;
        const settle = (p) => p.then((v) => 'answered ' + JSON.stringify(v), (e) => String(e?.message ?? e));
        done({
          innerBridge: typeof inner.__TARNWICK__,
          forgedTop: await settle(window.webkit.messageHandlers.tarnwick.postMessage(JSON.stringify({ command: 'app.version', args: {} }))),
          forgedInner: await settle(inner.webkit.messageHandlers.tarnwick.postMessage(JSON.stringify({ key: 'guess', command: 'app.version', args: {} }))),
        });
      };
      document.body.appendChild(frame);`);
    assert.equal(outcome.innerBridge, 'undefined');
    assert.match(outcome.forgedTop, /invalid key/);
    assert.match(outcome.forgedInner, /invalid key/);
  });

  // The shell measures a message before it reads it, and reads only text: a page posting a huge
  // value directly must not make the shell's process hold a copy of it.
  test('a message is measured before it is read, and only text is read', async () => {
    const outcome = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const post = (value) => window.webkit.messageHandlers.tarnwick.postMessage(value)
        .then((v) => 'answered ' + JSON.stringify(v), (e) => String(e?.message ?? e));
      (async () => done({
        hugeText: await post('x'.repeat(64 * 1024 * 1024)),
        justOverLimit: await post('"' + 'x'.repeat(512 * 1024 - 1) + '"'),
        hugeValue: await post({ key: 'guess', filler: 'x'.repeat(64 * 1024 * 1024) }),
        object: await post({ command: 'app.version', args: {} }),
      }))();`);
    assert.deepEqual(outcome, {
      hugeText: 'Bridge request refused: the message is too large',
      justOverLimit: 'Bridge request refused: the message is too large',
      hugeValue: 'Bridge request refused: malformed message',
      object: 'Bridge request refused: malformed message',
    });
    assert.deepEqual(await invoke('app.version'), { ok: true, value: '1.0.0' });
  });

  test('window resizes reach a page channel', async () => {
    await session.execute(`
      window.resizes = [];
      const channel = window.__TARNWICK__.channel((size) => window.resizes.push(size));
      window.__TARNWICK__.invoke('event.listen', { event: 'window-resized', handler: channel });`);
    const id = (await x('xdotool', 'search', '--onlyvisible', '--name', '^Tarnwick HQ$'))
      .split('\n')
      .at(-1);
    await x('xdotool', 'windowsize', id, '1300', '820');
    const resizes = await waitFor(
      async () => {
        const seen = await session.execute('return window.resizes');
        return seen.some((s) => s.width === 1300) ? seen : null;
      },
      { what: 'a window-resized event' },
    );
    assert.deepEqual(resizes.at(-1), { width: 1300, height: 820 });
  });
  test('a reload drops the listeners of the page it replaces', async () => {
    await session.execute(`
      const channel = window.__TARNWICK__.channel(() => {});
      window.__TARNWICK__.invoke('event.listen', { event: 'window-resized', handler: channel });
      window.beforeReload = true;
      setTimeout(() => location.reload(), 0);`);
    await waitFor(
      async () =>
        (await session
          .execute('return window.beforeReload === undefined && document.readyState')
          .catch(() => false)) === 'complete',
      { what: 'the reloaded page' },
    );
    // The new page's channel ids start again where the old page's did.
    await session.execute(`
      window.stray = [];
      for (let i = 0; i < 20; i += 1) window.__TARNWICK__.channel((size) => window.stray.push(size));`);
    const id = (await x('xdotool', 'search', '--onlyvisible', '--name', '^Tarnwick HQ$'))
      .split('\n')
      .at(-1);
    await x('xdotool', 'windowsize', id, '1250', '800');
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.deepEqual(await session.execute('return window.stray'), []);

    await session.execute(`
      window.resizes = [];
      const channel = window.__TARNWICK__.channel((size) => window.resizes.push(size));
      window.__TARNWICK__.invoke('event.listen', { event: 'window-resized', handler: channel });`);
    await x('xdotool', 'windowsize', id, '1280', '810');
    await waitFor(async () => (await session.execute('return window.resizes.length')) > 0, {
      what: 'a window-resized event on the new page',
    });
    assert.deepEqual(await session.execute('return window.stray'), []);
  });
});

describe('a restart', () => {
  test('starts the program again with the arguments it was given, GTK’s own included', async () => {
    const dataHome = mkdtempSync(join(tmpdir(), 'tarnwick-restart-'));
    // An option GTK takes out of argv for itself.
    const marker = `--name=tarnwick-restart-${process.pid}`;
    const session = await driverSession(program('tarnwick-hq-automation'), [marker], {
      XDG_DATA_HOME: dataHome,
    });
    let pid = '';
    try {
      assert.deepEqual(await session.executeAsync(INVOKE, ['app.version', {}]), {
        ok: true,
        value: '1.0.0',
      });
      pid = (await x('pgrep', '-f', '--', marker)).split('\n')[0];
      const stateFile = join(dataHome, 'com.tarnwick.hq', '.window-state.json');
      assert.equal(existsSync(stateFile), false);
      // Never answered: the process saves its state and is replaced by the restarted program,
      // under the same process id.
      session.executeAsync(INVOKE, ['process.restart', {}]).catch(() => {});
      await waitFor(async () => existsSync(stateFile), { what: 'the state saved on the way out' });
      await mainWindow(Number(pid));
      const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
      assert.ok(args.includes(marker), args.join(' '));
    } finally {
      if (pid) process.kill(Number(pid), 'SIGKILL');
      await session.close();
      rmSync(dataHome, { recursive: true, force: true });
    }
  });
});

describe('a restart that cannot happen', () => {
  test('says why, and the program keeps running', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tarnwick-restart-'));
    // Not at the top of the data folder, where WebKit keeps a folder named after the program.
    mkdirSync(join(dir, 'bin'));
    const copy = join(dir, 'bin', 'tarnwick-hq-automation');
    copyFileSync(program('tarnwick-hq-automation'), copy);
    chmodSync(copy, 0o755);
    const session = await driverSession(copy, [], { XDG_DATA_HOME: dir });
    try {
      assert.deepEqual(await session.executeAsync(INVOKE, ['app.version', {}]), {
        ok: true,
        value: '1.0.0',
      });
      rmSync(copy);
      const outcome = await session.executeAsync(INVOKE, ['process.restart', {}]);
      assert.equal(outcome.ok, false);
      assert.match(
        outcome.error,
        /^Tarnwick HQ cannot restart: \/.*tarnwick-hq-automation.* cannot be started \(No such file or directory\)$/,
      );
      assert.deepEqual(await session.executeAsync(INVOKE, ['app.version', {}]), {
        ok: true,
        value: '1.0.0',
      });
    } finally {
      await session.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
