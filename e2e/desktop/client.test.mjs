// The real client inside the real shell (the automation build, which embeds dist/), against the
// reference server in test mode: the refresh token kept in the Secret Service across a restart,
// the content security policy on the client's own requests, the sign-in without a Secret Service,
// and the window operations the client's title bar uses, acting on the real X window.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import {
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, beforeEach, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { keepLog } from '../../scripts/test-logs.mjs';
import {
  CEO_EMAIL,
  DEMO_PASSWORD as PASSWORD,
  startDevserver,
  waitForShellPort,
} from './devserver.mjs';
import {
  driverSession,
  mainWindow,
  program,
  waitFor,
  windowInfo,
  x,
} from '../../shell/tests/integration/desktop.mjs';

const run = promisify(execFile);

const CLIENT = program('tarnwick-hq-automation');
const APP_ID = 'com.tarnwick.hq';
const CEO = { email: CEO_EMAIL, name: '한서진' };
const VAULT_TEXT = 'OS credential vault unavailable';

// Everything the page could have written to the web view's storage: keys, values and names.
const STORAGE = `
  const done = arguments[arguments.length - 1];
  const read = (take) => { try { return take(); } catch (error) { return 'unavailable: ' + error.name; } };
  const entries = (store) => Object.keys(store).map((key) => [key, store.getItem(key)]);
  const databases = typeof indexedDB?.databases === 'function'
    ? indexedDB.databases().then((list) => list.map((db) => db.name), (error) => 'unavailable: ' + error.name)
    : Promise.resolve([]);
  databases.then((names) => done({
    local: read(() => entries(localStorage)),
    session: read(() => entries(sessionStorage)),
    cookie: read(() => document.cookie),
    databases: names,
  }));`;

// Runs `invoke` in the page and reports the outcome as { ok, value } or { ok: false, error }.
const INVOKE = `
  const done = arguments[arguments.length - 1];
  window.__TARNWICK__.invoke(arguments[0], arguments[1]).then(
    (value) => done({ ok: true, value: value === undefined ? null : value }),
    (error) => done({ ok: false, error: String(error) }));`;

// A request from the page, answered as its status or the name of the error that stopped it.
const FETCH = `
  const done = arguments[arguments.length - 1];
  fetch(arguments[0], { cache: 'no-store' }).then(
    (response) => done({ status: response.status }),
    (error) => done({ error: error.name }));`;

const SIGNED_IN_NAME = `return document.querySelector('.profile-text strong')?.textContent ?? null;`;
const LOGIN_SHOWN = `return document.querySelector('.login-card form') !== null;`;
const LOGIN_FAILURE = `
  const card = document.querySelector('.login-card');
  return [...(card?.querySelectorAll('[role="alert"]') ?? [])].map((n) => n.textContent.trim())
    .filter(Boolean).join(' | ') || null;`;

async function startClientServer() {
  const { request, stop } = await startDevserver();
  const api = async (method, path) => (await request(method, path)).json;
  return {
    reset: () => api('POST', '/__test__/reset'),
    otp: async (email) => (await api('GET', `/__test__/otp?email=${email}`)).code,
    /** What the API received since the last reset, as "METHOD /path". */
    calls: async () =>
      (await api('GET', '/__test__/calls')).items.map((call) => `${call.method} ${call.path}`),
    stop,
  };
}

/** The kept refresh token as `secret-tool` finds it on the session bus, or null when none. */
async function keptToken() {
  try {
    const { stdout } = await run('secret-tool', [
      'lookup',
      'service',
      APP_ID,
      'account',
      'refresh-token',
    ]);
    return stdout;
  } catch (failure) {
    if (failure.code === 1) return null;
    throw failure;
  }
}

async function clearKeptToken() {
  await run('secret-tool', ['clear', 'service', APP_ID, 'account', 'refresh-token']).catch(
    () => {},
  );
}

/**
 * A session bus of its own with nothing on it and nothing it can start: no Secret Service, and
 * no service files through which gnome-keyring would be activated on the first call.
 */
async function emptyBus(folder) {
  const config = join(folder, 'bus.conf');
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  const daemon = spawn(
    'dbus-daemon',
    [`--config-file=${config}`, '--nofork', '--print-address=1'],
    {
      stdio: ['ignore', 'pipe', 'pipe'],
    },
  );
  keepLog('dbus-daemon', daemon);
  const [line] = await Promise.race([
    once(createInterface({ input: daemon.stdout }), 'line'),
    once(daemon, 'exit').then(() => {
      throw new Error('the private bus did not start');
    }),
  ]);
  return {
    address: line.trim(),
    async stop() {
      daemon.kill();
      await once(daemon, 'exit').catch(() => {});
    },
  };
}

function clientPid() {
  const pids = readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .map(Number)
    .filter((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === CLIENT;
      } catch {
        return false;
      }
    });
  return pids.length === 1 ? pids[0] : null;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function endProgram(pid) {
  if (!alive(pid)) return;
  process.kill(pid, 'SIGTERM');
  await waitFor(() => !alive(pid), { what: 'the program to end' }).catch(() => {
    if (alive(pid)) process.kill(pid, 'SIGKILL');
  });
}

/** Types into the real sign-in form and submits it with the driver's own input events. */
async function signIn(session, email, code) {
  await waitFor(() => session.execute(LOGIN_SHOWN), { what: 'the sign-in screen' });
  await session.type('.login-card input[name="email"]', email);
  await session.type('.login-card input[name="password"]', PASSWORD);
  await session.type('.login-card input[name="otp"]', code);
  await session.click('.login-card button[type="submit"]');
}

/** Files under `folders` whose bytes hold `secret`: what the web view may have put on disk. */
function filesHolding(secret, folders) {
  const found = [];
  for (const folder of folders) {
    for (const entry of readdirSync(folder, { recursive: true, withFileTypes: true })) {
      if (!entry.isFile()) continue;
      const file = join(entry.parentPath, entry.name);
      if (readFileSync(file).includes(secret)) found.push(file);
    }
  }
  return found;
}

function assertNothingStored(storage, secret = null) {
  assert.deepEqual(storage, { local: [], session: [], cookie: '', databases: [] });
  if (secret) assert.ok(!JSON.stringify(storage).includes(secret));
}

describe('the real client in the real shell', () => {
  const work = mkdtempSync(join(tmpdir(), 'tarnwick-client-'));
  let server;
  let foreign;
  let foreignHits = [];

  before(async () => {
    await waitForShellPort();
    server = await startClientServer();
    foreign = createHttpServer((request, response) => {
      foreignHits.push(`${request.method} ${request.url}`);
      response.writeHead(200, { 'Access-Control-Allow-Origin': '*' });
      response.end('reached');
    });
    foreign.listen(0, '127.0.0.1');
    await once(foreign, 'listening');
  });
  after(async () => {
    await server?.stop();
    foreign?.close();
    rmSync(work, { recursive: true, force: true });
  });
  beforeEach(async () => {
    await server.reset();
    await clearKeptToken();
    foreignHits = [];
  });

  // One run of the program under the driver with its own data folder; whatever is still running
  // afterwards is ended here.
  async function withClient(name, env, body) {
    const dataHome = join(work, name);
    mkdirSync(dataHome, { recursive: true });
    const session = await driverSession(CLIENT, [], { XDG_DATA_HOME: dataHome, ...env });
    const pid = await waitFor(() => clientPid(), { what: 'the program' });
    try {
      await body({ session, pid, invoke: (c, a) => session.executeAsync(INVOKE, [c, a]) });
    } finally {
      await session.close();
      await endProgram(pid);
    }
  }

  test('keeps the sign-in in the Secret Service only, across SIGTERM and a new start, until sign-out', async () => {
    let first;
    await withClient('kept', {}, async ({ session, pid }) => {
      await signIn(session, CEO.email, await server.otp(CEO.email));
      assert.equal(
        await waitFor(() => session.execute(SIGNED_IN_NAME), { what: 'the signed-in frame' }),
        CEO.name,
      );
      first = await waitFor(() => keptToken(), { what: 'the kept refresh token' });
      assert.ok(first.length > 0 && Buffer.byteLength(first) <= 200, first);
      assertNothingStored(await session.executeAsync(STORAGE), first);

      process.kill(pid, 'SIGTERM');
      await waitFor(() => !alive(pid), { what: 'the program to end on SIGTERM' });
    });
    assert.equal(await keptToken(), first);
    // Nor did the web view write it anywhere on disk the program uses (data, cache, settings).
    const folders = [join(work, 'kept'), process.env.XDG_CACHE_HOME, process.env.XDG_CONFIG_HOME];
    assert.deepEqual(filesHolding(first, folders.filter(Boolean)), []);

    // A reset would forget the sign-in sessions, so the restart's calls are told apart by count.
    const seen = (await server.calls()).length;
    await withClient('kept', {}, async ({ session }) => {
      assert.equal(
        await waitFor(() => session.execute(SIGNED_IN_NAME), {
          what: 'the restored sign-in',
        }),
        CEO.name,
      );
      const calls = (await server.calls()).slice(seen);
      assert.ok(
        calls.some((call) => /^POST \S*\/auth\/refresh$/.test(call)),
        calls.join('\n'),
      );
      assert.ok(!calls.some((call) => /\/auth\/login$/.test(call)), calls.join('\n'));
      // The restore spent the kept token and kept the one that replaced it.
      const renewed = await keptToken();
      assert.ok(renewed && renewed !== first);
      assertNothingStored(await session.executeAsync(STORAGE), renewed);

      await session.click('button[aria-label="로그아웃"]');
      await waitFor(() => session.execute(LOGIN_SHOWN), { what: 'the sign-in screen' });
      await waitFor(async () => (await keptToken()) === null, { what: 'the item to go' });
    });
  });

  test('blocks a request to an origin the policy does not list before it leaves', async () => {
    await withClient('policy', {}, async ({ session }) => {
      await waitFor(() => session.execute(LOGIN_SHOWN), { what: 'the sign-in screen' });
      // The listed workspace origin answers, so a refusal below is the policy, not the network.
      const apiOrigin = await session.execute('return window.__TARNWICK__.apiOrigin;');
      assert.deepEqual(await session.executeAsync(FETCH, [`${apiOrigin}/hq-api/api/v1/me`]), {
        status: 401,
      });
      const port = foreign.address().port;
      for (const address of [`http://127.0.0.1:${port}/probe`, `http://localhost:${port}/probe`]) {
        assert.deepEqual(await session.executeAsync(FETCH, [address]), { error: 'TypeError' });
      }
      // Nothing of it trickles in later either: a request sent from outside the page after the
      // refusals is answered, and the server saw it alone.
      const marker = `http://127.0.0.1:${port}/after-the-page`;
      assert.equal((await fetch(marker)).status, 200);
      assert.deepEqual(foreignHits, ['GET /after-the-page']);
    });
  });

  test('without a Secret Service on the bus, signing in shows the vault text and keeps nothing', async () => {
    const folder = mkdtempSync(join(work, 'bus-'));
    const bus = await emptyBus(folder);
    try {
      await withClient(
        'no-vault',
        { DBUS_SESSION_BUS_ADDRESS: bus.address, NO_AT_BRIDGE: '1' },
        async ({ session }) => {
          await signIn(session, CEO.email, await server.otp(CEO.email));
          const failure = await waitFor(() => session.execute(LOGIN_FAILURE), {
            what: 'the failure on the sign-in card',
          });
          assert.equal(failure, VAULT_TEXT);
          assert.equal(await session.execute(SIGNED_IN_NAME), null);
          assert.equal(await session.execute(LOGIN_SHOWN), true);
          assertNothingStored(await session.executeAsync(STORAGE));
          // The server did sign in; only the keeping failed.
          assert.ok((await server.calls()).some((call) => /\/auth\/login$/.test(call)));
        },
      );
      assert.equal(await keptToken(), null);
    } finally {
      await bus.stop();
    }
  });

  test('the window operations of the client’s title bar act on the real window', async () => {
    await withClient('window', {}, async ({ session, pid, invoke }) => {
      const id = await mainWindow(pid);
      await waitFor(() => session.execute(LOGIN_SHOWN), { what: 'the sign-in screen' });
      // Here the system draws the title bar; the client's own appears only where the shell has none.
      assert.equal(await session.execute(`return document.querySelector('.window-frame');`), null);
      const state = async () => x('xprop', '-id', id, '_NET_WM_STATE');
      // The program learns of a change from the display server a moment after xprop sees it.
      const answers = (command, value) => async () =>
        JSON.stringify(await invoke(command)) === JSON.stringify({ ok: true, value });

      assert.deepEqual(await invoke('window.minimize'), { ok: true, value: null });
      await waitFor(async () => (await state()).includes('_NET_WM_STATE_HIDDEN'), {
        what: 'the window to be minimised',
      });
      await waitFor(answers('window.is_minimized', true), { what: 'is_minimized to say so' });
      await x('wmctrl', '-i', '-a', id);
      await waitFor(async () => (await windowInfo(id)).mapped, { what: 'the window back' });

      const normalWidth = (await windowInfo(id)).width;
      assert.deepEqual(await invoke('window.toggle_maximize'), { ok: true, value: null });
      await waitFor(
        async () =>
          (await windowInfo(id)).width > normalWidth &&
          (await state()).includes('_NET_WM_STATE_MAXIMIZED_HORZ'),
        { what: 'the window to be maximised' },
      );
      await waitFor(answers('window.is_maximized', true), { what: 'is_maximized to say so' });
      assert.deepEqual(await invoke('window.toggle_maximize'), { ok: true, value: null });
      await waitFor(async () => (await windowInfo(id)).width === normalWidth, {
        what: 'the window back at its size',
      });
      await waitFor(answers('window.is_maximized', false), { what: 'is_maximized to say no' });

      // This desktop shows no tray, so closing minimises the window instead of hiding it.
      assert.deepEqual(await invoke('window.close'), { ok: true, value: null });
      await waitFor(async () => !(await windowInfo(id)).mapped, { what: 'the window to go' });
      // A call answered after the close was handled by the program the close left running.
      await waitFor(answers('window.is_minimized', true), { what: 'is_minimized to say so' });
      assert.ok(alive(pid), 'closing leaves the program running');
    });
  });
});
